#include "app/run.h"
#include "build_id.h"
#include "platform/program_swap.h"

// The web-process extension, embedded by the build (src/webext).
extern "C" const char kestrova_webext_library[];
extern "C" const char kestrova_webext_library_end[];

namespace kestrova::app {

int run() {
    const shell::CarriedExtension extension{
        std::string_view(kestrova_webext_library,
                         static_cast<std::size_t>(kestrova_webext_library_end - kestrova_webext_library)),
        KESTROVA_BUILD_ID};
    return run_with([] { return build_app_context(shell::generated_embedded_assets()); }, extension);
}

int host_main(int argc, char** argv) {
    if (auto answered = answer_command_line(std::vector<std::string_view>(argv + 1, argv + argc)))
        return *answered;
    // Started by an update: the replaced program may still be closing its
    // data store; it ends within moments.
    platform::await_replaced_process();
    return run();
}

}  // namespace kestrova::app

// GTK's own options are not offered: the command line is ours alone.
int main(int argc, char** argv) { return kestrova::app::host_main(argc, argv); }
