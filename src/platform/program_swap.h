#pragma once
// Replacing the running program with a verified update, in place of a
// Windows installer run in passive mode.
//
// The program is one self-contained file, so the update package is the new
// file itself. It is written to a private file beside the installed one
// (".<name>.update-XXXXXX", created exclusively, 0600, never following a
// link), renamed over the installed path only when complete and checked,
// and the folder is synced so the rename survives a power cut. The new
// program is then started detached and this process ends at once with
// exit code 0, never through the window's close path (the page's close
// guard would refuse while an update is pending).
//
// The new process is told our process id and waits, at most 30 s, for us to
// end before it opens its folders: two instances must never hold the data
// store at once.
//
// Blocking file work: a worker thread. start_detached and exit_now are safe
// from any thread.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kestrova::platform {

// Carries our process id to the program we start.
inline constexpr char kReplacedPidVariable[] = "KESTROVA_REPLACED_PID";
// Set by the WebKit driver for the process it controls; the new program is
// not that process.
inline constexpr char kInspectorVariable[] = "WEBKIT_INSPECTOR_SERVER";

// "linux-x86_64" for this build's machine.
std::string_view system_update_key();

// The installed program: /proc/self/exe with its links resolved.
Result<std::string> running_program_path();

inline constexpr std::size_t kElfHeaderBytes = 64;
// An ELF executable (or position-independent executable) for this machine's
// architecture, class and byte order.
bool is_program_for_this_machine(std::string_view first_bytes);

// Whether file_name is one of our private files beside the installed program
// named installed_name (".<name>.update-" and six letters or digits), as
// StagedProgram::create names them.
bool is_staged_file_name(std::string_view installed_name, std::string_view file_name);

class StagedProgram {
public:
    // Fails with the system's text; errnum tells a permission failure apart.
    static Result<StagedProgram> create(const std::string& installed_path, int& errnum);

    StagedProgram(StagedProgram&& other) noexcept;
    StagedProgram& operator=(StagedProgram&&) = delete;
    StagedProgram(const StagedProgram&) = delete;
    ~StagedProgram();  // removes the file unless it was installed

    const std::string& path() const { return path_; }
    std::size_t size() const { return size_; }
    // The first kElfHeaderBytes written (fewer for a shorter file).
    const std::string& head() const { return head_; }

    Result<Unit> append(std::string_view bytes);

    // A read-only view of everything written; unmapped with the object or
    // by the next call.
    Result<std::string_view> view();

    // Takes the installed file's permission bits, syncs, renames over the
    // installed path and syncs the folder. After a failure nothing changed.
    Result<Unit> install();

private:
    StagedProgram(std::string installed, std::string path, int fd)
        : installed_(std::move(installed)), path_(std::move(path)), fd_(fd) {}
    void unmap();

    std::string installed_;
    std::string path_;
    int fd_ = -1;
    std::size_t size_ = 0;
    std::string head_;
    void* map_ = nullptr;
    std::size_t map_size_ = 0;
    bool installed_done_ = false;
};

// Starts the program detached from us: its own session, only its path as
// argument, standard streams on /dev/null, our environment without the
// driver's marker and with our process id. Answers the child's id.
Result<pid_t> start_detached(const std::string& path);

// Ends the process at once with code 0 (no atexit handlers, no GTK).
[[noreturn]] void exit_now();

// At start-up: when we were started by an update, wait for the program we
// replaced to end (at most max_wait). Removes the marker from our
// environment either way.
void await_replaced_process(std::chrono::milliseconds max_wait = std::chrono::seconds(30));

}  // namespace kestrova::platform
