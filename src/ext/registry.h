#pragma once
// Registration of the bridge extensions into the command table, in the
// order the host assembles them: the framework's core areas (application,
// events, paths, window, resources), then logging, SQL, dialogs, files and
// shell opening. The updater has no bridge commands yet.
//
// Every command start runs on the delivering thread and only queues work on
// the runtime (or on an SQL alias's strand); the body runs on a worker.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dialogs.h"
#include "platform/folders.h"
#include "platform/result.h"
#include "shell/bridge.h"
#include "shell/events.h"
#include "shell/runtime.h"
#include "shell/scope.h"
#include "shell/window_control.h"

namespace kestrova::ext {

struct AppInfo {
    std::string name;
    std::string version;
    std::string identifier;
};

// What the extensions work with. Owned by the caller and outliving every
// call; dialogs and window are attached once the window exists (before the
// page can call anything).
struct HostServices {
    shell::Runtime& runtime;
    shell::FileScope& scope;
    shell::EventHub& events;
    platform::AppFolders folders;
    AppInfo app;
    platform::Dialogs* dialogs = nullptr;
    shell::WindowControl* window = nullptr;
    // The desktop's default handler; replaceable in tests.
    std::function<Result<Unit>(std::string_view)> open_with_default{};
};

class SqlStrands;

// Answers the SQL bridge's aliases, which the sign-in reads the accounts through.
std::shared_ptr<SqlStrands> register_extensions(shell::CommandTable& table, HostServices& services);

}  // namespace kestrova::ext
