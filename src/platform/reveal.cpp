/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the parent folder with
 * xdg-open if that does not work. D-Bus errors are dropped, since the fallback's result is then
 * the answer.
 */
#include "platform/reveal.h"

#include <gio/gio.h>

#include <filesystem>

#include "platform/child.h"

namespace kestrova::platform {
namespace {

bool show_items(const std::string& uri) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri.c_str());
    // The call takes over the floating argument tuple, which has already consumed the builder, so
    // neither is released here. It waits at most 10000 ms.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

}  // namespace

Result<Unit> reveal_in_file_manager(const std::string& path) {
    // A relative path yields no URI and goes straight to the fallback.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    bool shown = uri && show_items(uri);
    g_free(uri);
    if (shown) return Unit{};
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, which stands for the current folder.
    return spawn_detached({"xdg-open", parent.empty() ? std::string(".") : parent.string()});
}

}  // namespace kestrova::platform
