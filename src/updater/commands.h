#pragma once
// desktop_check_update and desktop_install_update: the bodies the dispatcher
// runs as tasks, and their cores with the program's side passed in, so the
// tests run them against a loopback server without replacing themselves.
#include <string_view>

#include "app/dispatcher.h"
#include "platform/result.h"
#include "shell/ipc.h"
#include "updater/config.h"
#include "updater/install.h"

namespace kestrova::updater {

// Log target of the commands' own lines.
inline constexpr std::string_view kLogTarget = "kestrova_pdv_lib::updater";

struct DesktopUpdateInfo {
    bool available = false;
    std::string current_version;
    std::optional<std::string> version, body, date, target, download_url;
};

// One compact object, the seven keys always present, in this order:
// available, currentVersion, version, body, date, target, downloadUrl.
shell::Json write_update_info_json(const DesktopUpdateInfo& info);

UpdaterBase updater_base(const app::AppHandle& app);

Result<shell::Json> run_check_update(const UpdaterBase& base, const shell::Json& args, std::string_view name);
Result<shell::Json> run_install_update(const UpdaterBase& base, const shell::Json& args, std::string_view name,
                                       const InstallEnv& env);

Result<shell::Json> desktop_check_update(const app::AppHandle& app, const shell::Json& args, std::string_view name);
Result<shell::Json> desktop_install_update(const app::AppHandle& app, const shell::Json& args,
                                           std::string_view name);

}  // namespace kestrova::updater
