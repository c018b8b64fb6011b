#pragma once
// Everything behind the page's one door, put together: the runtime, the file
// scope, the event hub, the registered extensions and the router, plus the
// hold on the window once it exists.
//
// Construct and attach on the GTK thread; handle() is the IPC handler and is
// called there too. The window and dialogs are attached before the page is
// loaded, so no call can arrive without them.
#include <chrono>
#include <memory>
#include <string>

#include "ext/registry.h"
#include "ext/session_gate.h"
#include "shell/bridge.h"
#include "shell/capability.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace kestrova::ext {

struct HostSettings {
    const shell::CapabilityTable* grant = nullptr;
    std::string own_origin;  // e.g. "kestrova://localhost"
    platform::AppFolders folders;
    AppInfo app;
    shell::OwnCommands own;
};

class Host {
public:
    explicit Host(HostSettings settings);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void handle(shell::Invocation inv) const;
    // GTK thread only: native dialogs parented to the window, window
    // commands, host events into the page and the close request.
    void attach_window(GtkWidget* window, WebKitWebView* view);

    shell::Runtime& runtime();
    // The sign-in door and the gate it opens; the bridge asks it on every call.
    SessionGate& sessions();

    // Closes every SQL connection after the statements already sent, waiting
    // at most max_wait; for ending the process outside the window's close
    // path. Any thread but the GTK one.
    void close_databases(std::chrono::milliseconds max_wait) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace kestrova::ext
