#pragma once
// The grant of window "main": which prefixed bridge calls the page may make,
// and the folders the file bridge may touch. Compiled in from
// config/capabilities.json and parsed once, when the context is built; a
// malformed table is a build fault and throws there.
//
// Keys are "<source>|<command>", the command in snake_case. Only our own
// page (the local origin) in a listed window is granted anything.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::shell {

struct CapabilityTable {
    std::string identifier;
    bool local_only = true;
    std::vector<std::string> windows;
    std::set<std::string, std::less<>> commands;
    // File scope patterns: "$APPDATA", "$APPDATA/**", ... (see scope.h).
    std::vector<std::string> fs_allow;
    std::vector<std::string> fs_deny;

    static CapabilityTable parse(std::string_view json_text);

    bool grants(std::string_view key) const { return commands.find(key) != commands.end(); }
    bool window_allowed(std::string_view label) const;
};

}  // namespace kestrova::shell
