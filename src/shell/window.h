#pragma once
// The one window "main": a GtkWindow holding a WebKitWebView whose page is
// served from our own scheme, with the page-side behaviour of the program
// (native alert and confirm, external links to the default handler, no
// navigation away from our scheme, downloads into Downloads, no zoom, no
// developer tools).
//
// Main thread only: every member touches GTK or WebKit objects. The close
// request (GtkWindow "delete-event") is not handled here; whoever decides
// whether the window may close connects to widget(). A page whose web
// process ends is loaded again (page_crash.h).
#include <string>
#include <string_view>

#include "shell/ipc.h"
#include "shell/scheme.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace kestrova::shell {

struct WindowSettings {
    std::string label;
    std::string title;
    std::string start_url;  // e.g. kestrova://localhost/index.html
    int width = 1280;       // when restored
    int height = 800;
    int min_width = 1024;
    int min_height = 700;
    bool maximized = true;
    bool resizable = true;
    bool decorations = true;
    bool dark = true;
    bool devtools = false;
    bool zoom_keys = false;
    std::string scheme;
    std::string data_dir;  // persistent web storage (local storage, IndexedDB)
    std::string cache_dir;
    std::string downloads_dir;
    std::string icon_png;  // the window icon, PNG bytes; empty for none
    // The web-process extension (shell/web_extension.h): the folder it was
    // placed in, or empty with the reason it could not be; the build id the
    // extension must name.
    std::string extension_dir;
    std::string extension_missing_reason;
    std::string build_id;
    // Set only when the WebKit driver started the process: the view then
    // answers the driver's automation session.
    bool automation = false;
    std::string app_name;
    std::string app_version;  // "major.minor.micro"
};

class Window {
public:
    Window(const WindowSettings& settings, const AssetServer* server, IpcHandler ipc);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The open window with this label, or nullptr.
    static Window* find(std::string_view label);

    GtkWidget* widget() const { return window_; }
    WebKitWebView* view() const { return view_; }
    WebKitWebContext* web_context() const;
    const std::string& label() const { return label_; }
    void maximize();
    // Brings the window to the front, out of the task bar if minimized.
    void present();
    // True once the window refused to show the shop because its web-process
    // extension is missing or of another build (shell/web_extension.h).
    bool extension_refused() const { return extension_refused_; }

private:
    static void on_destroy(GtkWidget*, void* self);

    std::string label_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool extension_refused_ = false;
};

}  // namespace kestrova::shell
