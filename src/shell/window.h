#pragma once
// The one window "main": a GtkWindow holding a WebKitWebView whose page is
// served from our own scheme. Main thread only: every member touches GTK or
// WebKit objects.
#include <string>

#include "shell/ipc.h"
#include "shell/scheme.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace kestrova::shell {

struct WindowSettings {
    std::string label;
    std::string title;
    std::string start_url;  // e.g. kestrova://localhost/index.html
    int width = 1280;
    int height = 800;
    int min_width = 1024;
    int min_height = 700;
    bool maximized = true;
    bool resizable = true;
    bool decorations = true;
    bool dark = true;
    bool devtools = false;
    std::string scheme;
    std::string data_dir;   // persistent web storage (local storage, IndexedDB)
    std::string cache_dir;
    // Set only when the WebKit driver started the process: the view then
    // answers the driver's automation session.
    bool automation = false;
    std::string app_name;
    std::string app_version;  // "major.minor.micro"
};

class Window {
public:
    Window(const WindowSettings& settings, const AssetServer* server, IpcHandler ipc);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    GtkWidget* widget() const { return window_; }
    WebKitWebView* view() const { return view_; }
    const std::string& label() const { return label_; }
    void maximize();

private:
    std::string label_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

}  // namespace kestrova::shell
