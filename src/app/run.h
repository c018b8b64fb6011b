#pragma once
// Start-up: logging settings, the shell's extensions and own commands, the
// application context built on a thread of its own, then the window and its
// event loop on the main thread.
//
// Every failure before the event loop ends the process with exit code 101
// and one line on standard error; no window opens then.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "platform/result.h"

namespace kestrova::app {

inline constexpr int kStartFailureExit = 101;
inline constexpr std::size_t kContextStackBytes = std::size_t{8} * 1024 * 1024;
// Linux keeps at most 15 bytes of a thread name; a longer one is refused.
inline constexpr char kContextThreadName[] = "kestrova-ctxgen";

// The program's entry: calls run. Both are defined with main(), the only
// place that links the generated asset table.
int host_main();

// Builds and runs the application with the embedded assets; returns the exit
// code once the window has closed.
int run();

using ContextBuilder = std::function<AppContext()>;

// run with another context construction, so the failure paths can be driven.
int run_with(const ContextBuilder& build);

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
