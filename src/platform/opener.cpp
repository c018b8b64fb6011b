#include "platform/opener.h"

#include <gio/gio.h>

#include <string>

namespace kestrova::platform {

Result<Unit> open_with_default(std::string_view target) {
    std::string text(target);
    std::string uri;
    if (!text.empty() && text.front() == '/') {
        GError* error = nullptr;
        gchar* u = g_filename_to_uri(text.c_str(), nullptr, &error);
        if (!u) {
            std::string message = error ? error->message : "invalid path";
            g_clear_error(&error);
            return fail(message);
        }
        uri = u;
        g_free(u);
    } else {
        uri = text;
    }
    // xdg-open below would read a leading "-" as an option of its own.
    if (uri.empty() || uri.front() == '-') return fail("invalid address: " + uri);

    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return Unit{};
    std::string message = error ? error->message : "no default handler";
    g_clear_error(&error);

    // Some desktops give GIO no handler while xdg-open still knows one. The
    // address is one argument of its own, never a shell's text.
    if (gchar* xdg_open = g_find_program_in_path("xdg-open")) {
        gchar* argv[] = {xdg_open, const_cast<gchar*>(uri.c_str()), nullptr};
        bool spawned =
            g_spawn_async(nullptr, argv, nullptr,
                          static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                          nullptr, nullptr, nullptr, nullptr);
        g_free(xdg_open);
        if (spawned) return Unit{};
    }
    return fail(message);
}

}  // namespace kestrova::platform
