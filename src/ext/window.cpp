/*
 * Fills the command table with handlers whose keys begin with "window|", each a lambda that acts
 * on the window held by the host services. The window is looked up when a command runs, not when
 * it is registered, so a command given without one answers with an error. Commands with an
 * argument check it before they look for the window. Actions that succeed answer null, while a
 * query hands back whatever the window returns.
 */
#include "ext/window.h"

#include "shell/args.h"

namespace kestrova::ext {
namespace {

using shell::Call;
using shell::Json;
namespace args = shell::args;

constexpr std::string_view kNoWindow = "the window is not available";

// A name here is both the end of the command key and the text given to query(): "title" becomes
// "window|title".
constexpr const char* kQueries[] = {
    "get_all_windows", "available_monitors", "current_monitor",
    "primary_monitor", "monitor_from_point", "cursor_position",
    "inner_position",  "outer_position",     "inner_size",
    "outer_size",      "scale_factor",       "theme",
    "title",           "is_always_on_top",   "is_closable",
    "is_decorated",    "is_enabled",         "is_focused",
    "is_fullscreen",   "is_maximizable",     "is_maximized",
    "is_minimizable",  "is_minimized",       "is_resizable",
    "is_visible",
};

}  // namespace

void register_window(shell::CommandTable& table, HostServices& s) {
    // The handlers keep this pointer after the call returns, so the host services must live as
    // long as the table can run them.
    HostServices* sp = &s;
    auto add = [&](const std::string& key, std::function<Result<Json>(const Call&)> body) {
        table.add(key, shell::on_worker(s.runtime, std::move(body)));
    };

    add("window|close", [sp](const Call&) -> Result<Json> {
        if (!sp->window) return fail(std::string(kNoWindow));
        sp->window->request_close();
        return Json(nullptr);
    });
    add("window|destroy", [sp](const Call&) -> Result<Json> {
        if (!sp->window) return fail(std::string(kNoWindow));
        sp->window->destroy();
        return Json(nullptr);
    });
    add("window|toggle_maximize", [sp](const Call&) -> Result<Json> {
        if (!sp->window) return fail(std::string(kNoWindow));
        sp->window->toggle_maximize();
        return Json(nullptr);
    });
    add("window|set_fullscreen", [sp](const Call& call) -> Result<Json> {
        auto value = args::boolean(call.args, call.cmd, "value");
        if (!value) return fail(value.error());
        if (!sp->window) return fail(std::string(kNoWindow));
        sp->window->set_fullscreen(value.value());
        return Json(nullptr);
    });
    add("window|set_theme", [sp](const Call& call) -> Result<Json> {
        auto value = args::optional_string(call.args, call.cmd, "value");
        if (!value) return fail(value.error());
        // An absent value passes and reaches set_theme as an empty optional. The match is exact,
        // so "Dark" is refused.
        if (value.value() && *value.value() != "dark" && *value.value() != "light")
            return fail(args::invalid(
                call.cmd, "value", "unknown variant `" + *value.value() + "`, expected `light` or `dark`"));
        if (!sp->window) return fail(std::string(kNoWindow));
        sp->window->set_theme(value.value());
        return Json(nullptr);
    });
    for (const char* query : kQueries) {
        std::string what(query);
        add("window|" + what, [sp, what](const Call& call) -> Result<Json> {
            if (!sp->window) return fail(std::string(kNoWindow));
            return sp->window->query(what, call.args);
        });
    }
}

}  // namespace kestrova::ext
