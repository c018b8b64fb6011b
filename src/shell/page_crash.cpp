#include "shell/page_crash.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/logging.h"
#include "shell/page_state.h"

namespace kestrova::shell {
namespace {

constexpr char kTarget[] = "kestrova_pdv_lib::window";

constexpr char kStoppedAgain[] = "A janela do sistema parou duas vezes em menos de um minuto.";
constexpr char kStoppedAgainDetail[] =
    "Os dados já gravados estão seguros. Recomendamos fechar o Kestrova PDV e abri-lo de novo; "
    "se continuar acontecendo, reinicie o computador. Ao recarregar a janela, será preciso entrar de novo.";
// "_" marks the letter that answers with Alt, for a keyboard without a mouse.
constexpr char kCloseProgramLabel[] = "_Fechar o programa";
constexpr char kReloadLabel[] = "_Recarregar a janela";

struct Recovery {
    GtkWindow* window = nullptr;  // cleared by a weak pointer
    std::string start_url;
    std::string title;
    CrashCount crashes;
    GtkWidget* box = nullptr;  // the message of a repeated crash, while shown
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "exceeded its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "was ended by the program";
    }
    return "ended";
}

struct Reload {
    GWeakRef view;
    std::string start_url;
};

void on_session_cleared(GObject* manager, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reload> reload(static_cast<Reload*>(data));
    GError* error = nullptr;
    if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error))
        log(LogLevel::Warn, kTarget, std::string("the page's run state was not cleared: ") + error->message);
    g_clear_error(&error);
    if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&reload->view))) {
        webkit_web_view_load_uri(view, reload->start_url.c_str());
        g_object_unref(view);
    }
    g_weak_ref_clear(&reload->view);
}

// The page comes back as at a program start: its session storage (this
// run's marks, the signed-in copy) lives outside the web process and would
// carry the dead page's sign-in over, so it goes first.
void load_again(WebKitWebView* view, const Recovery& r) {
    auto* reload = new Reload{{}, r.start_url};
    g_weak_ref_init(&reload->view, view);
    webkit_website_data_manager_clear(webkit_web_view_get_website_data_manager(view),
                                      WEBKIT_WEBSITE_DATA_SESSION_STORAGE, 0, nullptr, on_session_cleared,
                                      reload);
}

struct Answer {
    WebKitWebView* view;  // cleared by a weak pointer
    Recovery* recovery;
};

void on_box_response(GtkDialog* box, gint response, gpointer data) {
    auto* a = static_cast<Answer*>(data);
    gtk_widget_destroy(GTK_WIDGET(box));
    if (response == GTK_RESPONSE_CLOSE) {
        log(LogLevel::Info, kTarget, "closing after the page's repeated crash, at the user's word");
        if (a->recovery->window) gtk_widget_destroy(GTK_WIDGET(a->recovery->window));
        return;
    }
    // Reload, or the box closed without a choice: the counter stays usable.
    if (a->view) load_again(a->view, *a->recovery);
}

void ask_first(WebKitWebView* view, Recovery& r) {
    if (r.box) return;  // already asking; the answer loads the page again
    GtkWidget* box = gtk_message_dialog_new(r.window, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                            GTK_BUTTONS_NONE, "%s", kStoppedAgain);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", kStoppedAgainDetail);
    gtk_window_set_title(GTK_WINDOW(box), r.title.c_str());
    // Not modal: GTK drops the window manager's close of a window while
    // another holds a modal grab, and a close must reach the window.
    gtk_dialog_add_button(GTK_DIALOG(box), kCloseProgramLabel, GTK_RESPONSE_CLOSE);
    gtk_dialog_add_button(GTK_DIALOG(box), kReloadLabel, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    r.box = box;
    g_object_add_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&r.box));
    auto* a = new Answer{view, &r};
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&a->view));
    g_signal_connect_data(
        box, "response", G_CALLBACK(on_box_response), a,
        [](gpointer p, GClosure*) {
            auto* answer = static_cast<Answer*>(p);
            if (answer->view)
                g_object_remove_weak_pointer(G_OBJECT(answer->view),
                                             reinterpret_cast<gpointer*>(&answer->view));
            delete answer;
        },
        G_CONNECT_DEFAULT);
    gtk_widget_show_all(box);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* r = static_cast<Recovery*>(data);
    const std::string why = std::string("the page's web process ") + reason_text(reason);
    if (r->crashes.on_crash(PageClock::now()) == CrashCount::Next::Reload) {
        log(LogLevel::Warn, kTarget, why + "; loading the page again");
        load_again(view, *r);
        return;
    }
    log(LogLevel::Warn, kTarget, why + ", again within a minute; asking before loading the page again");
    ask_first(view, *r);
}

}  // namespace

void install_crash_recovery(WebKitWebView* view, GtkWindow* window, std::string start_url,
                            std::string title) {
    auto* r = new Recovery{window, std::move(start_url), std::move(title), {}, nullptr};
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&r->window));
    g_signal_connect_data(
        view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), r,
        [](gpointer p, GClosure*) {
            auto* rec = static_cast<Recovery*>(p);
            if (rec->window)
                g_object_remove_weak_pointer(G_OBJECT(rec->window),
                                             reinterpret_cast<gpointer*>(&rec->window));
            if (rec->box)
                g_object_remove_weak_pointer(G_OBJECT(rec->box), reinterpret_cast<gpointer*>(&rec->box));
            delete rec;
        },
        // After the window bridge has let go of the dead page's guard.
        G_CONNECT_AFTER);
}

}  // namespace kestrova::shell
