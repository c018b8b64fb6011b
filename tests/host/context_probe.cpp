// Start-up driven to its failure paths in a real process, for context_test:
//   context_probe panic    the context construction throws
//   context_probe context  a good context; what fails next depends on the
//                          environment the test gives (log folder, display)
#include <stdexcept>
#include <string>

#include "app/run.h"

int main(int argc, char** argv) {
    using namespace kestrova;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "panic")
        return app::run_with(
            []() -> app::AppContext { throw std::runtime_error("configuration text unreadable"); });
    if (mode == "context")
        return app::run_with([] { return app::build_app_context(shell::EmbeddedAssets{}); });
    return 2;
}
