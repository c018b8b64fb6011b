#include "app/run.h"
#include "platform/program_swap.h"

namespace kestrova::app {

int run() {
    return run_with([] { return build_app_context(shell::generated_embedded_assets()); });
}

int host_main() {
    // Started by an update: the replaced program may still be closing its
    // data store; it ends within moments.
    platform::await_replaced_process();
    return run();
}

}  // namespace kestrova::app

// The program takes no options of its own; GTK's are not offered either.
int main() { return kestrova::app::host_main(); }
