/*
 * Builds the grant from its JSON text and tells whether a window label is in it. A missing key, a
 * value of the wrong type or malformed JSON throws out of parse, so a half-filled table is never
 * returned.
 */
#include "shell/capability.h"

#include <algorithm>
#include <stdexcept>

#include "shell/ipc.h"

namespace kestrova::shell {

CapabilityTable CapabilityTable::parse(std::string_view json_text) {
    const Json j = Json::parse(json_text);
    CapabilityTable t;
    t.identifier = j.at("identifier").get<std::string>();
    t.local_only = j.at("local").get<bool>();
    t.windows = j.at("windows").get<std::vector<std::string>>();
    for (const auto& [source, list] : j.at("permissions").items()) {
        // With "|" allowed here, source "a|b" with command "c" and source "a" with command "b|c"
        // would both give the key "a|b|c".
        if (source.empty() || source.find('|') != std::string::npos)
            throw std::runtime_error("capability source name not usable: " + source);
        for (const auto& command : list) {
            auto key = source + "|" + command.get<std::string>();
            if (!t.commands.insert(key).second) throw std::runtime_error("capability listed twice: " + key);
        }
    }
    const Json& fs = j.at("scopes").at("fs");
    for (const auto& e : fs.at("allow")) t.fs_allow.push_back(e.at("path").get<std::string>());
    for (const auto& e : fs.at("deny")) t.fs_deny.push_back(e.at("path").get<std::string>());
    return t;
}

bool CapabilityTable::window_allowed(std::string_view label) const {
    return std::find(windows.begin(), windows.end(), label) != windows.end();
}

}  // namespace kestrova::shell
