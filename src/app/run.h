#pragma once
// Start-up: logging settings, the shell's extensions and own commands, the
// application context built on a thread of its own, then the window and its
// event loop on the main thread.
//
// Every failure before the event loop ends the process with exit code 101
// and one line on standard error; no window opens then. Without a display
// nothing is created first; a data or log folder that refuses writes is
// also said in a native box before the process ends. SIGTERM and SIGINT end
// the run as a closed window does, and then close the stores.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "platform/result.h"
#include "shell/web_extension.h"

namespace kestrova::app {

inline constexpr int kStartFailureExit = 101;
inline constexpr std::size_t kContextStackBytes = std::size_t{8} * 1024 * 1024;
// Linux keeps at most 15 bytes of a thread name; a longer one is refused.
inline constexpr char kContextThreadName[] = "kestrova-ctxgen";

// The program's entry: answers the command line, else calls run. Both are
// defined with main(), the only place that links the generated asset table
// and the embedded web-process extension.
int host_main(int argc, char** argv);

// Builds and runs the application with the embedded assets; returns the exit
// code once the window has closed.
int run();

using ContextBuilder = std::function<AppContext()>;

// run with another context construction and extension, so the failure paths
// can be driven.
int run_with(const ContextBuilder& build, const shell::CarriedExtension& extension = {});

// Answers --version, --help or an argument not understood (app/command_line.h)
// on standard output or error, touching nothing else; returns the exit code.
// Nothing for a command line that asks to run.
std::optional<int> answer_command_line(const std::vector<std::string_view>& args);

// The context construction on its own thread (kContextStackBytes of stack,
// kContextThreadName), joined before this returns. An exception that ends
// the construction is carried across the join as the failure text.
struct ContextOutcome {
    std::optional<AppContext> context;
    bool thread_started = false;
    std::string failure;  // what ended the construction, when it failed
};
ContextOutcome build_context_on_thread(const ContextBuilder& build,
                                       std::size_t stack_bytes = kContextStackBytes);

// The start-up hook: maximizes the window "main" when it exists. Never fails.
Result<Unit> maximize_main_window();

}  // namespace kestrova::app
