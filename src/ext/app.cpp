/*
 * Answers the page's questions about the program: name, version and identifier come from the host
 * services, and the framework version is built from the web view library's three version numbers.
 */
#include "ext/app.h"

#include <webkit2/webkit2.h>

namespace kestrova::ext {

void register_app(shell::CommandTable& table, HostServices& s) {
    HostServices* sp = &s;
    // Wraps each body so that it runs on a worker of the runtime. The bodies keep a plain pointer
    // to the services, so those must outlive the command table's handlers.
    auto add = [&](const char* key, std::function<Result<shell::Json>(const shell::Call&)> body) {
        table.add(key, shell::on_worker(s.runtime, std::move(body)));
    };
    add("app|name", [sp](const shell::Call&) -> Result<shell::Json> { return shell::Json(sp->app.name); });
    add("app|version",
        [sp](const shell::Call&) -> Result<shell::Json> { return shell::Json(sp->app.version); });
    add("app|identifier",
        [sp](const shell::Call&) -> Result<shell::Json> { return shell::Json(sp->app.identifier); });
    add("app|framework_version", [](const shell::Call&) -> Result<shell::Json> {
        return shell::Json(std::to_string(webkit_get_major_version()) + "." +
                           std::to_string(webkit_get_minor_version()) + "." +
                           std::to_string(webkit_get_micro_version()));
    });
    // Nothing was installed from a package format the program could name.
    add("app|bundle_type", [](const shell::Call&) -> Result<shell::Json> { return shell::Json(nullptr); });
}

}  // namespace kestrova::ext
