#pragma once
// The program's own commands: every IPC call whose name has no extension
// prefix comes here.
#include "shell/ipc.h"

namespace kestrova::app {

struct AppContext;

// Answers true when the name is one of the program's commands (the call is
// then answered through inv.reply); false leaves the call unanswered.
bool dispatch_command(const AppContext& ctx, shell::Invocation& inv);

}  // namespace kestrova::app
