#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/app_context.h"

namespace kestrova::app {

// The program's entry: calls run.
int host_main(int argc, char** argv);

// Builds the shell and runs the event loop; returns the process exit code.
int run(int argc, char** argv);

// Runs the context construction on its own thread with an 8 MiB stack and
// hands back the context, or the failure that ended the thread. Exposed so
// the failure path can be tested.
struct ContextOutcome {
    std::optional<AppContext> context;
    std::string failure;  // empty on success
};
ContextOutcome build_context_on_thread(std::function<AppContext()> build);

}  // namespace kestrova::app
