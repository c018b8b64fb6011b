#include "platform/main_thread.h"

#include <glib.h>

namespace kestrova::platform {

void post_to_main(std::function<void()> fn) {
    // Always queued, never run on the calling thread: g_main_context_invoke
    // would run it right here whenever no thread owns the loop (before the
    // loop starts, after it ends), and GTK must not be touched off its thread.
    auto* task = new std::function<void()>(std::move(fn));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        +[](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        task, +[](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace kestrova::platform
