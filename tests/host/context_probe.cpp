// Start-up driven to its failure paths in a real process, for context_test
// and startup_display_test:
//   context_probe panic    the context construction throws
//   context_probe context  a good context over the test site, carrying no
//                          web-process extension; what happens next depends
//                          on the environment the test gives (display, folders)
//   context_probe whole    the same with the built extension and its build id
//   context_probe foreign  the built extension, but the program names another build
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "app/run.h"
#include "build_id.h"

namespace kestrova::shell {
const EmbeddedAssets& fixture_embedded_assets() noexcept;
}

int main(int argc, char** argv) {
    using namespace kestrova;
    const std::string mode = argc > 1 ? argv[1] : "";
    auto context = [] { return app::build_app_context(shell::fixture_embedded_assets()); };
    if (mode == "panic")
        return app::run_with(
            []() -> app::AppContext { throw std::runtime_error("configuration text unreadable"); });
    if (mode == "context") return app::run_with(context);
    std::ifstream in(KESTROVA_WEBEXT_FILE, std::ios::binary);
    const std::string library((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (mode == "whole") return app::run_with(context, {library, KESTROVA_BUILD_ID});
    if (mode == "foreign") return app::run_with(context, {library, "2.0.101+0123456789abcdef"});
    return 2;
}
