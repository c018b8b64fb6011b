#pragma once
// The one way the host starts other programs (Chromium, xdg-open): from an
// argument list with posix_spawnp, never through a shell, standard input
// from /dev/null.
//
// run_child blocks the calling worker until the child has ended, with no
// time-out (a browser rendering a large page may take its time); never call
// it on the GTK thread. Both output streams are drained together, so a child
// that fills one pipe while we wait on the other cannot stall.
#include <string>
#include <vector>

#include "platform/result.h"

namespace kestrova::platform {

struct ChildExit {
    bool signaled = false;  // killed by a signal: code holds the signal number
    int code = 0;
    std::string out;  // standard output, raw bytes
    std::string err;  // standard error, raw bytes
};

// argv[0] is looked up on PATH when it holds no slash. A failure to start is
// the errno of the spawn as os_error_text ("No such file or directory (os
// error 2)"), never an exit status 127.
Result<ChildExit> run_child(const std::vector<std::string>& argv);

// Starts the child in a session of its own and does not wait for it; a
// thread of ours reaps it so no zombie is left. Output goes to /dev/null.
Result<Unit> spawn_detached(const std::vector<std::string>& argv);

// "Some(<n>)" for an exit code, "signal <n>" for a signal: the status part of
// the host's child-failure texts.
std::string status_text(const ChildExit& exit);

}  // namespace kestrova::platform
