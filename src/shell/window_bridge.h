#pragma once
// The bridge's hold on the GTK window "main": window commands, delivery of
// host events into the page, and the close request handed to the page.
//
// Holds GtkWidget and WebKitWebView pointers: they are touched on the GTK
// thread only. The public methods may be called from any thread and hop to
// the GTK thread themselves.
#include <memory>

#include "shell/events.h"
#include "shell/window_control.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace kestrova::shell {

class GtkWindowBridge final : public WindowControl, public PageSink {
public:
    // GTK thread only. Connects delete-event (close requests go to the page
    // while it listens) and load-changed (a new page forgets the listeners).
    GtkWindowBridge(GtkWidget* window, WebKitWebView* view, EventHub& events);
    // GTK thread only.
    ~GtkWindowBridge() override;

    void request_close() override;
    void destroy() override;
    void set_fullscreen(bool on) override;
    void set_theme(std::optional<std::string> theme) override;
    void toggle_maximize() override;
    Result<Json> query(std::string_view what, const Json& args) override;

    void deliver(std::string_view event, const Json& payload) override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace kestrova::shell
