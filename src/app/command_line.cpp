/*
 * Decides from the arguments whether the program runs or only answers, and builds the Portuguese
 * texts of those answers. It prints nothing and ends nothing: answer_command_line takes the
 * action, fetches the names from the context, writes the text and picks the exit code.
 */
#include "app/command_line.h"

namespace kestrova::app {

CommandLine parse_command_line(const std::vector<std::string_view>& args) {
    // The first pass always returns, so only the first argument counts: "--version --bad" gives
    // Version, while "--bad --version" gives Unknown with "--bad". The match is exact, so an empty
    // argument is Unknown too.
    for (std::string_view a : args) {
        if (a == "--version" || a == "-V") return {CommandAction::Version, {}};
        if (a == "--help" || a == "-h") return {CommandAction::Help, {}};
        return {CommandAction::Unknown, std::string(a)};
    }
    return {};
}

std::string version_text(std::string_view product, std::string_view version) {
    return std::string(product) + " " + std::string(version) + "\n";
}

// The option lines repeat by hand what parse_command_line accepts, and the 2 repeats kUsageExit; a
// change there needs one here. $XDG_DATA_HOME is printed literally, not expanded.
std::string help_text(std::string_view program, std::string_view product, std::string_view identifier) {
    const std::string p(program);
    const std::string id(identifier);
    return "Uso: " + p + " [OPÇÃO]\n" + "Abre o " + std::string(product) +
           ", o sistema de vendas e gestão da loja, numa janela.\n"
           "\n"
           "Opções:\n"
           "  -h, --help     mostra esta ajuda e sai\n"
           "  -V, --version  mostra a versão do programa e sai\n"
           "\n"
           "Os dados da loja ficam em $XDG_DATA_HOME/" +
           id + "\n(em geral ~/.local/share/" + id +
           "); o registro do programa fica\n"
           "na pasta logs dentro dela. Cada conta do Linux tem a sua própria loja.\n"
           "\n"
           "O programa precisa de uma sessão gráfica; sem ela, avisa e termina sem\n"
           "criar nada. Os sinais TERM e INT (fim da sessão, Ctrl+C) fecham a janela\n"
           "e, em seguida, o banco de dados da loja, sem perguntar pelo backup.\n"
           "\n"
           "Saída: 0 quando tudo correu bem, 2 para uma opção desconhecida, 101 quando\n"
           "o programa não pôde abrir.\n";
}

std::string unknown_option_text(std::string_view program, std::string_view option) {
    const std::string p(program);
    return p + ": opção desconhecida: '" + std::string(option) + "'\nUse '" + p +
           " --help' para ver as opções.\n";
}

}  // namespace kestrova::app
