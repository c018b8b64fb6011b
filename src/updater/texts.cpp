/*
 * Builds the update messages that carry a value, such as a folder, a version or a size, around
 * fixed wording. The functions keep no state and return new strings, so the views passed in need
 * to live only for the call. Size texts share one helper, which turns bytes into whole units.
 */
#include "updater/texts.h"

namespace kestrova::updater::texts {

std::string invalid_endpoint(std::string_view entry) {
    return std::string(kInvalidEndpointPrefix) + std::string(entry);
}

std::string target_not_found(std::string_view target) {
    return "the platform `" + std::string(target) + "` was not found in the response `platforms` object";
}

std::string fallback_targets_not_found(std::string_view first, std::string_view second) {
    return "None of the fallback platforms `[\"" + std::string(first) + "\", \"" + std::string(second) +
           "\"]` were found in the response `platforms` object";
}

std::string version_not_confirmed(std::string_view version) {
    return "A assinatura não confirma a versão " + std::string(version) + ".";
}

std::string no_permission(std::string_view folder) {
    return "Sem permissão para instalar a atualização em " + std::string(folder) + ".";
}

std::string cannot_write(std::string_view folder, std::string_view system_text) {
    return "Não foi possível gravar a atualização em " + std::string(folder) + ": " +
           std::string(system_text);
}

std::string other_file_system(std::string_view program) {
    return "O programa " + std::string(program) +
           " está em outro sistema de arquivos que a sua pasta; a atualização não pode substituí-lo.";
}

namespace {
// Counts in units of 1048576 bytes, adding one for a remainder when round_up is set: 10485761
// bytes give "11 MB" rounded up and "10 MB" rounded down.
std::string megabytes(std::uint64_t bytes, bool round_up) {
    constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
    return std::to_string(bytes / kMiB + (round_up && bytes % kMiB ? 1 : 0)) + " MB";
}
}  // namespace

// The opposite roundings keep the message consistent: whenever free is below needed, the printed
// need is the larger number, even if the two differ by one byte.
std::string not_enough_space(std::string_view folder, std::uint64_t needed, std::uint64_t free) {
    return "Espaço insuficiente em " + std::string(folder) + " para a atualização: são necessários " +
           megabytes(needed, true) + " e há " + megabytes(free, false) + " livres.";
}

std::string larger_than_declared(std::uint64_t declared) {
    return "Atualização maior que o tamanho anunciado pelo servidor (" + std::to_string(declared) +
           " bytes).";
}

std::string stalled(long seconds) {
    return "Download da atualização parado por mais de " + std::to_string(seconds) + " s.";
}

}  // namespace kestrova::updater::texts
