#include "shell/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace kestrova::shell {
namespace {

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
}

}  // namespace

Window::Window(const WindowSettings& s, const AssetServer* server, IpcHandler ipc) : label_(s.label) {
    if (s.dark) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", s.data_dir.c_str(), "base-cache-directory", s.cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    register_asset_scheme(context, s.scheme, server);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content, "is-controlled-by-automation", s.automation, nullptr));
    if (s.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        auto* info = new AutomationInfo{view_, s.app_name, s.app_version};
        g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started), info,
                              [](gpointer p, GClosure*) { delete static_cast<AutomationInfo*>(p); },
                              G_CONNECT_DEFAULT);
    }
    g_object_unref(content);
    g_object_unref(context);

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, s.devtools);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

    install_ipc(view_, s.label, std::move(ipc));

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), s.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), s.width, s.height);
    GdkGeometry geometry{};
    geometry.min_width = s.min_width;
    geometry.min_height = s.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window_), s.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window_), s.decorations);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    if (s.maximized) gtk_window_maximize(GTK_WINDOW(window_));
    g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    webkit_web_view_load_uri(view_, s.start_url.c_str());
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void Window::maximize() {
    if (window_) gtk_window_maximize(GTK_WINDOW(window_));
}

}  // namespace kestrova::shell
