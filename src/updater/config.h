#pragma once
// The page's update configuration and the updater built from it for one call.
//
// The page sends its build-time values with every call; the program's own
// settings (running version, signing key, CA) are the base. The key the page
// sends must be the program's own: a page that could choose the key could
// choose what gets installed, so another key fails the construction and
// only the built-in key ever verifies.
//
// Pure; runs inside the command's task. The key is never logged.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shell/ipc.h"
#include "updater/semver.h"

namespace kestrova::updater {

// Exactly these keys of the call's `config` object; others are ignored.
struct DesktopUpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::optional<std::string> target;
    std::optional<std::uint64_t> timeout_ms;
};

// The argument errors read like the dispatcher's: "command <name> missing
// required key config", or "invalid args `config` for command `<name>`: <reason>".
Result<DesktopUpdaterConfig> read_desktop_updater_config(const shell::Json& args, std::string_view command);

// The program's own side of every updater.
struct UpdaterBase {
    std::string current_version;  // the package version
    std::string pubkey;           // base64 of the minisign public key file
    std::string system_key;       // "linux-x86_64"
    std::string ca_pem;           // empty: the system store (test builds carry their CA)
};

struct Updater {
    SemVer current;
    std::string pubkey;
    std::vector<std::string> endpoints;  // normalised https addresses
    std::optional<std::string> target;
    std::optional<std::chrono::milliseconds> timeout;  // manifest requests only
    std::string system_key;
    std::string ca_pem;
};

// Trimmed (Unicode white space) and without empty entries, order kept.
std::vector<std::string> clean_update_endpoints(const std::vector<std::string>& endpoints);
// Normalised addresses, or "Endpoint inválido: <entry>" for the first entry
// that is not an absolute URL.
Result<std::vector<std::string>> parse_update_endpoints(const std::vector<std::string>& cleaned);

Result<Updater> build_desktop_updater(const UpdaterBase& base, const DesktopUpdaterConfig& config);

}  // namespace kestrova::updater
