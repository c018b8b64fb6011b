#pragma once
// desktop_check_update and desktop_install_update: the bodies the dispatcher
// runs as tasks, over the run's UpdaterEnv, so the tests run them against a
// loopback server with a program file of their own.
//
// The check answers "available" only for an update this program can put in
// place; one it cannot (a package-managed installation, a folder we cannot
// write, another file system, too little space) is answered as no update
// with `notInstallable` saying which and why, and the install refuses it
// before any download.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/ipc.h"
#include "updater/env.h"

namespace kestrova::updater {

struct NotInstallableUpdate {
    std::string code;                    // site.h's codes
    std::optional<std::string> version;  // the offered version; none when no server was asked
    std::string reason;
};

struct DesktopUpdateInfo {
    bool available = false;
    std::string current_version;
    std::optional<std::string> version, body, date, target, download_url;
    std::optional<NotInstallableUpdate> not_installable;
};

// One compact object, the seven keys always present, in this order:
// available, currentVersion, version, body, date, target, downloadUrl; then
// notInstallable ({code, version, reason}) only when there is one.
shell::Json write_update_info_json(const DesktopUpdateInfo& info);

using Command = Result<shell::Json> (*)(const UpdaterEnv& env, const shell::Json& args,
                                        std::string_view name);

Result<shell::Json> desktop_check_update(const UpdaterEnv& env, const shell::Json& args,
                                         std::string_view name);
Result<shell::Json> desktop_install_update(const UpdaterEnv& env, const shell::Json& args,
                                           std::string_view name);

}  // namespace kestrova::updater
