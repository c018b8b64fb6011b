#pragma once
// What the update commands use of the program and the system, gathered so
// tests can hand in their own: the program's own settings, the program file
// to replace, the download limits, how the new program starts and this one
// ends, how the program's place is inspected, and what one run remembers
// between calls. The dispatcher holds one for the whole run; every member is
// safe to use from several workers at once.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/program_swap.h"
#include "platform/result.h"
#include "updater/config.h"
#include "updater/http.h"
#include "updater/site.h"

namespace kestrova::updater {

// Log target of the commands' own lines.
inline constexpr std::string_view kLogTarget = "kestrova_pdv_lib::updater";

// Notes written once per stretch, not at every check: a shop without
// internet is normal, so "no server reached" is said once until a server
// answers again, and a package-managed installation says so once per run.
class RunNotes {
public:
    // True the first time since start or since the last reached server.
    bool first_unreachable() { return !unreachable_.exchange(true); }
    void server_reached() { unreachable_ = false; }
    bool first_package_managed() { return !package_managed_.exchange(true); }

private:
    std::atomic<bool> unreachable_{false};
    std::atomic<bool> package_managed_{false};
};

struct UpdaterEnv {
    UpdaterBase base;
    std::string program_path;  // the installed program; empty: the running one
    DownloadLimits limits;
    // Closes what must not be cut off (SQL connections) before the process
    // ends outside the window's close path; may be empty.
    std::function<void()> before_exit;
    std::function<Result<pid_t>(const std::string&)> start = platform::start_detached;
    std::function<void()> exit = platform::exit_now;
    std::function<SiteFacts(const std::string& program)> inspect = inspect_site;
    std::shared_ptr<RunNotes> notes = std::make_shared<RunNotes>();
    std::chrono::system_clock::time_point started = std::chrono::system_clock::now();
};

// The real system, for the program's own settings.
UpdaterEnv system_updater_env(UpdaterBase base);

// env.program_path, else the running program.
Result<std::string> program_of(const UpdaterEnv& env);

// At start, before any download of this run: our private files that an
// interrupted download left beside the program go. Logs what it removed.
void remove_interrupted_downloads(const UpdaterEnv& env);

}  // namespace kestrova::updater
