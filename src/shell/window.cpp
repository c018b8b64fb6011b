#include "shell/window.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "shell/logging.h"
#include "shell/page_crash.h"
#include "shell/page_dialogs.h"
#include "shell/page_downloads.h"
#include "shell/page_navigation.h"
#include "shell/painting.h"
#include "shell/web_extension.h"

namespace kestrova::shell {
namespace {

constexpr char kTarget[] = "kestrova_pdv_lib::window";

std::vector<Window*>& open_windows() {
    static std::vector<Window*> windows;
    return windows;
}

struct AutomationInfo {
    WebKitWebView* view;
    std::string name;
    std::string version;
};

// The driver asks the session for a browsing context; it gets the window's
// own view, so the tests drive the real page and not a second window.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer user_data) {
    return static_cast<AutomationInfo*>(user_data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
    auto* a = static_cast<AutomationInfo*>(user_data);
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(a->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, a->name.c_str());
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), a);
    log(LogLevel::Info, kTarget, "automation session started");
}

// WebKitGTK binds no zoom keys itself, but nothing else may change the zoom
// either: the layout is made for 100 %.
void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
    if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// The window is a counter terminal: no native menu (reload, inspect, back)
// anywhere, not even over the splash before the page's own script has run
// and could refuse the event itself.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

void set_icon(GtkWindow* window, const std::string& png) {
    if (png.empty()) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error) &&
        gdk_pixbuf_loader_close(loader, &error)) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
    } else {
        log(LogLevel::Warn, kTarget, std::string("window icon not loaded: ") + (error ? error->message : ""));
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_clear_error(&error);
    g_object_unref(loader);
}

// Painting (see shell/painting.h): without a GPU the view paints on the CPU
// without compositing; with one, WebKit's own policy stays. Set before the
// first load, so the web process starts in that mode.
void choose_painting_mode(WebKitSettings* settings) {
    if (!painting_on_cpu()) return;
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace

Window::Window(const WindowSettings& s, const AssetServer* server, IpcHandler ipc) : label_(s.label) {
    if (s.dark) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", s.data_dir.c_str(), "base-cache-directory", s.cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (!s.extension_dir.empty()) {
        webkit_web_context_set_web_extensions_directory(context, s.extension_dir.c_str());
        webkit_web_context_set_web_extensions_initialization_user_data(
            context, g_variant_new_string(s.build_id.c_str()));
    }
    register_asset_scheme(context, s.scheme, server);
    install_downloads(context, s.downloads_dir);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content, "is-controlled-by-automation", s.automation, nullptr));
    if (s.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        auto* info = new AutomationInfo{view_, s.app_name, s.app_version};
        g_signal_connect_data(
            context, "automation-started", G_CALLBACK(on_automation_started), info,
            [](gpointer p, GClosure*) { delete static_cast<AutomationInfo*>(p); }, G_CONNECT_DEFAULT);
    }
    g_object_unref(content);
    g_object_unref(context);

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, s.devtools);
    // Clipboard writes that come after an await have lost the user gesture;
    // the page copies reports and codes that way.
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    choose_painting_mode(settings);
    if (!s.zoom_keys) g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    // The start document paints this same colour; white never shows first.
    GdkRGBA background{6 / 255.0, 16 / 255.0, 26 / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &background);

    install_ipc(view_, s.label, std::move(ipc));
    // The page's origin: the start address up to its path.
    const auto host_start = s.start_url.find("://");
    const auto path_start =
        host_start == std::string::npos ? std::string::npos : s.start_url.find('/', host_start + 3);
    install_navigation_policy(view_, s.start_url.substr(0, path_start));

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), s.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), s.width, s.height);
    GdkGeometry geometry{};
    geometry.min_width = s.min_width;
    geometry.min_height = s.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window_), s.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window_), s.decorations);
    set_icon(GTK_WINDOW(window_), s.icon_png);
    install_script_dialogs(view_, GTK_WINDOW(window_), s.title);
    install_crash_recovery(view_, GTK_WINDOW(window_), s.start_url, s.title);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    if (s.maximized) gtk_window_maximize(GTK_WINDOW(window_));
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    install_extension_check(view_, window_, s.scheme, s.build_id, s.extension_missing_reason,
                            &extension_refused_);

    webkit_web_view_load_uri(view_, s.start_url.c_str());
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    open_windows().push_back(this);
}

Window::~Window() {
    auto& all = open_windows();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
}

void Window::on_destroy(GtkWidget*, void* self) {
    auto* w = static_cast<Window*>(self);
    w->window_ = nullptr;
    w->view_ = nullptr;
    auto& all = open_windows();
    all.erase(std::remove(all.begin(), all.end(), w), all.end());
    // The one window is the program: closing it ends the event loop.
    gtk_main_quit();
}

Window* Window::find(std::string_view label) {
    for (Window* w : open_windows())
        if (w->label_ == label) return w;
    return nullptr;
}

WebKitWebContext* Window::web_context() const { return view_ ? webkit_web_view_get_context(view_) : nullptr; }

void Window::present() {
    if (!window_) return;
    guint32 stamp = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    // A present without a time of the server's own is taken for focus
    // stealing and only marks the window as wanting attention.
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk && GDK_IS_X11_WINDOW(gdk)) stamp = gdk_x11_get_server_time(gdk);
#endif
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present_with_time(GTK_WINDOW(window_), stamp);
}

void Window::maximize() {
    if (window_) gtk_window_maximize(GTK_WINDOW(window_));
}

}  // namespace kestrova::shell
