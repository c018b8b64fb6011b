#include "ext/host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <mutex>

#include "platform/opener.h"
#include "shell/window_bridge.h"

namespace kestrova::ext {

struct Host::Parts {
    HostSettings settings;
    shell::Runtime runtime;
    shell::FileScope scope;
    shell::EventHub events;
    HostServices services;
    shell::CommandTable commands;
    std::unique_ptr<shell::Bridge> bridge;
    std::unique_ptr<SessionGate> sessions;
    std::unique_ptr<platform::Dialogs> dialogs;
    std::unique_ptr<shell::GtkWindowBridge> window;

    explicit Parts(HostSettings s)
        : settings(std::move(s)),
          scope(settings.grant->fs_allow, settings.grant->fs_deny,
                {settings.folders.data, settings.folders.local_data, settings.folders.temp}),
          services{runtime, scope, events, settings.folders, settings.app} {}
};

Host::Host(HostSettings settings) : parts_(std::make_unique<Parts>(std::move(settings))) {
    Parts& p = *parts_;
    p.services.open_with_default = platform::open_with_default;
    auto strands = register_extensions(p.commands, p.services);
    p.sessions = std::make_unique<SessionGate>(p.settings.folders.data, std::move(strands), p.runtime);
    p.bridge =
        std::make_unique<shell::Bridge>(*p.settings.grant, p.settings.own_origin, p.commands, p.settings.own);
    p.bridge->set_gate(p.sessions.get());
}

Host::~Host() {
    // Let work already running finish (a statement, a write) before its
    // state goes; a worker still waiting on a dialog is not waited for.
    parts_->runtime.wait_idle_for(std::chrono::seconds(3));
    parts_->services.window = nullptr;
    parts_->services.dialogs = nullptr;
}

void Host::handle(shell::Invocation inv) const { parts_->bridge->handle(std::move(inv)); }

void Host::attach_window(GtkWidget* window, WebKitWebView* view) {
    Parts& p = *parts_;
    p.dialogs = platform::make_gtk_dialogs([window] { return GTK_WINDOW(window); });
    p.window = std::make_unique<shell::GtkWindowBridge>(window, view, p.events);
    p.services.dialogs = p.dialogs.get();
    p.services.window = p.window.get();
    // A web process that died took the page's token with it: the page
    // loaded again after it starts signed out. An ordinary reload keeps the
    // session (the page keeps its token for the tab, as its own session).
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                         static_cast<SessionGate*>(data)->sign_out();
                     }),
                     p.sessions.get());
}

shell::Runtime& Host::runtime() { return parts_->runtime; }

SessionGate& Host::sessions() { return *parts_->sessions; }

void Host::close_databases(std::chrono::milliseconds max_wait) const {
    const shell::CommandStart* close = parts_->commands.find("sql|close");
    if (!close) return;
    struct Waiter : shell::Responder {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        void finish() {
            std::lock_guard lock(mutex);
            done = true;
            done_cv.notify_all();
        }
        void resolve(shell::Json) override { finish(); }
        void reject(std::string) override { finish(); }
    };
    auto waiter = std::make_shared<Waiter>();
    (*close)(shell::Call{"sql|close", shell::Json::object(), waiter});
    std::unique_lock lock(waiter->mutex);
    waiter->done_cv.wait_for(lock, max_wait, [&] { return waiter->done; });
}

}  // namespace kestrova::ext
