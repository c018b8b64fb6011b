/*
 * Starts other programs with posix_spawnp and tells how they ended. Both entry points go through
 * spawn, which sets up the child's standard streams and signal state. run_child hands it the write
 * ends of two pipes, closes its own copies, polls the read ends until both reach end of file, and
 * only then collects the exit status. spawn_detached passes no descriptors and leaves the waiting
 * to a thread.
 */
#include "platform/child.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/os_error.h"

extern char** environ;

namespace kestrova::platform {
namespace {

// Owns both descriptors, so each return from run_child closes what is still open. An end closed
// early becomes -1 and the destructor skips it; closing the same number twice could hit a
// descriptor opened since by another thread.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void close_end(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
};

// The pointers borrow from argv, which must stay unchanged while they are in use; the final
// nullptr is how posix_spawnp finds the end of the list.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Spawns with stdin from /dev/null and stdout/stderr to the given fds (-1:
// /dev/null). Answers the pid or the spawn's errno.
Result<pid_t> spawn(const std::vector<std::string>& argv, int out_fd, int err_fd, bool new_session) {
    if (argv.empty()) return fail(os_error_text(EINVAL));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (err_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (new_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    // The child starts with no blocked signals and default handlers, whatever
    // GLib or the runtime set up in this process.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    auto args = c_argv(argv);
    pid_t pid = -1;
    // The error number is the return value, not errno, so rc is what goes into the error text.
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail(os_error_text(rc));
    return pid;
}

}  // namespace

Result<ChildExit> run_child(const std::vector<std::string>& argv) {
    Pipe out, err;
    if (::pipe2(out.fd, O_CLOEXEC) != 0 || ::pipe2(err.fd, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    auto pid = spawn(argv, out.fd[1], err.fd[1], false);
    if (!pid) return fail(pid.error());
    // While this process holds a write end, read cannot report end of file and the loop below
    // would never finish.
    out.close_end(1);
    err.close_end(1);

    ChildExit exit;
    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    std::string* sinks[2] = {&exit.out, &exit.err};
    int open = 2;
    char buf[16384];
    while (open > 0) {
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // poll skips a slot with a negative fd; the descriptor itself stays open until the
                // Pipe's destructor.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid.value(), &status, 0) < 0) {
        if (errno != EINTR) return fail(os_error_text(errno));
    }
    // A child ended by SIGKILL gives signaled and code 9, "signal 9" in status_text; a plain exit
    // with 3 gives "Some(3)".
    if (WIFSIGNALED(status)) {
        exit.signaled = true;
        exit.code = WTERMSIG(status);
    } else {
        exit.code = WEXITSTATUS(status);
    }
    return exit;
}

Result<Unit> spawn_detached(const std::vector<std::string>& argv) {
    auto pid = spawn(argv, -1, -1, true);
    if (!pid) return fail(pid.error());
    // The pid is captured by value because the thread outlives this call.
    std::thread([p = pid.value()] {
        int status;
        while (::waitpid(p, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return Unit{};
}

std::string status_text(const ChildExit& exit) {
    if (exit.signaled) return "signal " + std::to_string(exit.code);
    return "Some(" + std::to_string(exit.code) + ")";
}

}  // namespace kestrova::platform
