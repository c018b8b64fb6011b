#pragma once
// What the program is asked on its command line. Read before anything else
// runs: --version and --help answer without a display and without touching
// a folder, so an administrator can ask them over SSH.
//
// Pure; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::app {

enum class CommandAction { Run, Version, Help, Unknown };

struct CommandLine {
    CommandAction action = CommandAction::Run;
    std::string offending;  // the argument not understood, for Unknown
};

// The arguments after the program's name. The first that asks for an answer
// decides; one that is not understood stops there.
CommandLine parse_command_line(const std::vector<std::string_view>& args);

// Exit code of a command line that is not understood.
inline constexpr int kUsageExit = 2;

// "<product> <version>\n"
std::string version_text(std::string_view product, std::string_view version);
std::string help_text(std::string_view program, std::string_view product, std::string_view identifier);
std::string unknown_option_text(std::string_view program, std::string_view option);

}  // namespace kestrova::app
