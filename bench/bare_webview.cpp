// The baseline of the start-up benchmark: a bare WebKitGTK window with the
// program's window settings (1280 x 800, maximized, the start document's
// background colour, dark GTK theme) showing one line of text and a password
// field. Measured by bench/startup.measure.ts the same way as the program
// (start to a usable password field; memory at idle), so the ratio tells
// what our own start-up adds to the web view's.
//
// Runs on the main thread only; it accepts automation only when the WebKit
// driver started it (WEBKIT_INSPECTOR_SERVER set), as the program does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

namespace {

constexpr char kPage[] =
    "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"UTF-8\"><title>Kestrova</title>"
    "<style>html,body{margin:0;background:#06101a;color:rgba(255,255,255,.88);font-family:system-ui,sans-serif}"
    "</style></head><body><div id=\"root\">Kestrova PDV <input type=\"password\" autofocus></div></body></html>";

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "kestrova-bare-webview");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    const bool automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;

    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automation, nullptr));
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
    }
    g_object_unref(context);
    GdkRGBA background{6 / 255.0, 16 / 255.0, 26 / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &background);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Kestrova");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_window_maximize(GTK_WINDOW(window));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    webkit_web_view_load_html(view, kPage, "about:blank");
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    gtk_main();
    return 0;
}
