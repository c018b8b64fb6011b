#include "shell/window_bridge.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/main_thread.h"

namespace kestrova::shell {

struct GtkWindowBridge::Impl {
    // Both cleared by GObject weak pointers when GTK frees them.
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    EventHub* events = nullptr;
    gulong delete_handler = 0;
    gulong load_handler = 0;
};

namespace {

using Impl = GtkWindowBridge::Impl;

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (!impl->events->has_listener(kCloseRequested)) return FALSE;  // nobody guards it: close
    impl->events->emit(kCloseRequested, Json::object());
    return TRUE;  // the page decides, and ends the run with window|destroy
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_STARTED) static_cast<Impl*>(data)->events->forget_all();
}

GdkWindowState window_state(GtkWidget* w) {
    GdkWindow* gdk = gtk_widget_get_window(w);
    return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

Json size_json(int width, int height, int scale) {
    return Json{{"width", width * scale}, {"height", height * scale}};
}

Json position_json(int x, int y, int scale) { return Json{{"x", x * scale}, {"y", y * scale}}; }

Json monitor_json(GdkMonitor* m) {
    if (!m) return nullptr;
    GdkRectangle geo, work;
    gdk_monitor_get_geometry(m, &geo);
    gdk_monitor_get_workarea(m, &work);
    int scale = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    return Json{{"name", model ? Json(model) : Json(nullptr)},
                {"size", size_json(geo.width, geo.height, scale)},
                {"position", position_json(geo.x, geo.y, scale)},
                {"workArea", Json{{"position", position_json(work.x, work.y, scale)},
                                  {"size", size_json(work.width, work.height, scale)}}},
                {"scaleFactor", scale}};
}

bool prefers_dark() {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark != FALSE;
}

Result<Json> query_on_main(Impl& impl, std::string_view what, const Json& args) {
    GtkWidget* w = impl.window;
    if (!w) return fail("the window is gone");
    GtkWindow* win = GTK_WINDOW(w);
    const int scale = gtk_widget_get_scale_factor(w);
    const GdkWindowState state = window_state(w);
    GdkDisplay* display = gtk_widget_get_display(w);

    if (what == "title") {
        const char* t = gtk_window_get_title(win);
        return Json(t ? t : "");
    }
    if (what == "get_all_windows") return Json::array({"main"});
    if (what == "is_maximized") return Json(gtk_window_is_maximized(win) != FALSE);
    if (what == "is_fullscreen") return Json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (what == "is_minimized") return Json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (what == "is_visible") return Json(gtk_widget_get_visible(w) != FALSE);
    if (what == "is_focused") return Json(gtk_window_is_active(win) != FALSE);
    if (what == "is_decorated") return Json(gtk_window_get_decorated(win) != FALSE);
    if (what == "is_resizable") return Json(gtk_window_get_resizable(win) != FALSE);
    if (what == "is_enabled") return Json(gtk_widget_get_sensitive(w) != FALSE);
    if (what == "is_closable") return Json(gtk_window_get_deletable(win) != FALSE);
    if (what == "is_maximizable" || what == "is_minimizable")
        return Json(gtk_window_get_resizable(win) != FALSE);
    if (what == "is_always_on_top") return Json((state & GDK_WINDOW_STATE_ABOVE) != 0);
    if (what == "scale_factor") return Json(scale);
    if (what == "theme") return Json(prefers_dark() ? "dark" : "light");
    if (what == "inner_size") {
        int width = 0, height = 0;
        gtk_window_get_size(win, &width, &height);
        return size_json(width, height, scale);
    }
    if (what == "outer_size" || what == "outer_position") {
        GdkRectangle r{};
        if (GdkWindow* gdk = gtk_widget_get_window(w)) gdk_window_get_frame_extents(gdk, &r);
        return what == "outer_size" ? size_json(r.width, r.height, scale) : position_json(r.x, r.y, scale);
    }
    if (what == "inner_position") {
        int x = 0, y = 0;
        if (GdkWindow* gdk = gtk_widget_get_window(w)) gdk_window_get_origin(gdk, &x, &y);
        return position_json(x, y, scale);
    }
    if (what == "cursor_position") {
        int x = 0, y = 0;
        if (GdkSeat* seat = gdk_display_get_default_seat(display))
            if (GdkDevice* pointer = gdk_seat_get_pointer(seat))
                gdk_device_get_position(pointer, nullptr, &x, &y);
        return position_json(x, y, scale);
    }
    if (what == "current_monitor") {
        GdkWindow* gdk = gtk_widget_get_window(w);
        return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
    }
    if (what == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
    if (what == "available_monitors") {
        Json list = Json::array();
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
            list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        return list;
    }
    if (what == "monitor_from_point") {
        auto x = args.find("x");
        auto y = args.find("y");
        if (x == args.end() || y == args.end() || !x->is_number() || !y->is_number())
            return fail("monitor_from_point needs the numbers x and y");
        // The page speaks physical pixels; GDK places monitors in logical ones.
        int lx = static_cast<int>(x->get<double>() / scale), ly = static_cast<int>(y->get<double>() / scale);
        return monitor_json(gdk_display_get_monitor_at_point(display, lx, ly));
    }
    return fail("unknown window query: " + std::string(what));
}

}  // namespace

GtkWindowBridge::GtkWindowBridge(GtkWidget* window, WebKitWebView* view, EventHub& events)
    : impl_(std::make_shared<Impl>()) {
    impl_->window = window;
    impl_->view = view;
    impl_->events = &events;
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&impl_->window));
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&impl_->view));
    impl_->delete_handler = g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), impl_.get());
    impl_->load_handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), impl_.get());
    events.set_sink(this);
}

GtkWindowBridge::~GtkWindowBridge() {
    impl_->events->set_sink(nullptr);
    Impl& impl = *impl_;
    if (impl.window) {
        g_signal_handler_disconnect(impl.window, impl.delete_handler);
        g_object_remove_weak_pointer(G_OBJECT(impl.window), reinterpret_cast<gpointer*>(&impl.window));
    }
    if (impl.view) {
        g_signal_handler_disconnect(impl.view, impl.load_handler);
        g_object_remove_weak_pointer(G_OBJECT(impl.view), reinterpret_cast<gpointer*>(&impl.view));
    }
}

void GtkWindowBridge::request_close() {
    platform::post_to_main([impl = impl_] {
        if (impl->window) gtk_window_close(GTK_WINDOW(impl->window));
    });
}

void GtkWindowBridge::destroy() {
    platform::post_to_main([impl = impl_] {
        if (impl->window) gtk_widget_destroy(impl->window);
    });
}

void GtkWindowBridge::set_fullscreen(bool on) {
    platform::run_on_main([impl = impl_, on] {
        if (!impl->window) return;
        if (on)
            gtk_window_fullscreen(GTK_WINDOW(impl->window));
        else
            gtk_window_unfullscreen(GTK_WINDOW(impl->window));
    });
}

void GtkWindowBridge::set_theme(std::optional<std::string> theme) {
    platform::run_on_main([theme = std::move(theme)] {
        // GTK 3 has no "follow the system" switch: without a choice the
        // application stops asking for the dark variant.
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                     theme && *theme == "dark" ? TRUE : FALSE, nullptr);
    });
}

void GtkWindowBridge::toggle_maximize() {
    platform::run_on_main([impl = impl_] {
        if (!impl->window) return;
        GtkWindow* win = GTK_WINDOW(impl->window);
        if (gtk_window_is_maximized(win))
            gtk_window_unmaximize(win);
        else
            gtk_window_maximize(win);
    });
}

Result<Json> GtkWindowBridge::query(std::string_view what, const Json& args) {
    return platform::run_on_main(
        [impl = impl_, what = std::string(what), args] { return query_on_main(*impl, what, args); });
}

void GtkWindowBridge::deliver(std::string_view event, const Json& payload) {
    platform::post_to_main([impl = impl_, script = host_event_script(event, payload)] {
        if (impl->view)
            webkit_web_view_evaluate_javascript(impl->view, script.c_str(),
                                                static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
    });
}

}  // namespace kestrova::shell
