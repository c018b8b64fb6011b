/*
 * Answers WebKit's script-dialog signal with GTK boxes that leave the main loop running. An alert
 * only shows its box, while a confirm or prompt passes through hold(), which keeps WebKit's dialog
 * referenced and raises the view's wait count. The response handler then stores the answer and
 * calls release(), which undoes both. The count lives on the view object itself, so these boxes
 * and outside callers of begin_page_wait() share one number per view.
 */
#include "shell/page_dialogs.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kestrova::shell {
namespace {

struct DialogContext {
    GtkWindow* parent;
    std::string title;
};

// The count is packed into the data pointer itself, so nothing is allocated and no destroy
// function is needed.
constexpr char kWaitsKey[] = "kestrova-page-waits-on-user";

// A view that never waited has no data under the key; the null pointer reads as 0, so no set-up is
// required.
int waits(WebKitWebView* view) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), kWaitsKey)); }

// The box answers for this view; the view may be gone by then.
struct Held {
    // An own reference, because WebKit would otherwise finish the dialog once the signal handler
    // returns.
    WebKitScriptDialog* dialog;
    GWeakRef view;
};

// Each call needs exactly one release(), or the view counts as waiting for good. The record is on
// the heap because GLib registers the address of its GWeakRef, which must not move.
Held* hold(WebKitWebView* view, WebKitScriptDialog* dialog) {
    auto* h = new Held{webkit_script_dialog_ref(dialog), {}};
    g_weak_ref_init(&h->view, view);
    begin_page_wait(view);
    return h;
}

// Hands the answer over and lets the page go on.
void release(Held* h) {
    // The answer must already be set: closing passes it to the page, and the dialog may be gone
    // after the unref.
    webkit_script_dialog_close(h->dialog);
    webkit_script_dialog_unref(h->dialog);
    // A non-null result is a strong reference, so the view cannot vanish during end_page_wait();
    // it is given back right after.
    if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&h->view))) {
        end_page_wait(view);
        g_object_unref(view);
    }
    // Takes the weak reference's address off the view before the memory is freed; otherwise GLib
    // would later write into it.
    g_weak_ref_clear(&h->view);
    delete h;
}

constexpr char kCancelLabel[] = "Cancelar";
constexpr char kOkLabel[] = "OK";

// The page's text goes in as an argument of "%s", so a percent sign in it is shown and not read as
// a format. A null text gives an empty box.
GtkWidget* message_box(const DialogContext& ctx, GtkMessageType type, const char* text) {
    GtkWidget* box = gtk_message_dialog_new(ctx.parent, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                            GTK_BUTTONS_NONE, "%s", text ? text : "");
    gtk_window_set_title(GTK_WINDOW(box), ctx.title.c_str());
    gtk_window_set_modal(GTK_WINDOW(box), TRUE);
    return box;
}

void on_alert_response(GtkDialog* box, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(box)); }

// Only the OK button confirms. Cancel, Escape and the window's close button arrive as other
// response codes and all answer false.
void on_confirm_response(GtkDialog* box, gint response, gpointer user_data) {
    auto* held = static_cast<Held*>(user_data);
    webkit_script_dialog_confirm_set_confirmed(held->dialog, response == GTK_RESPONSE_OK);
    release(held);
    // The answer is given once; later responses (a second click while the
    // box closes) must not reach the released dialog.
    g_signal_handlers_disconnect_by_func(box, reinterpret_cast<gpointer>(on_confirm_response), user_data);
    gtk_widget_destroy(GTK_WIDGET(box));
}

// The prompt box keeps its entry under this key.
GtkEntry* prompt_entry(GtkDialog* box) {
    return GTK_ENTRY(g_object_get_data(G_OBJECT(box), "kestrova-prompt-entry"));
}

// OK on an empty entry still sets a text, so the page receives an empty string, not null. The
// entry belongs to the box and must be read before the box is destroyed.
void on_prompt_response(GtkDialog* box, gint response, gpointer user_data) {
    auto* held = static_cast<Held*>(user_data);
    // Without a text set, WebKit answers null: the page's cancel.
    if (response == GTK_RESPONSE_OK)
        webkit_script_dialog_prompt_set_text(held->dialog, gtk_entry_get_text(prompt_entry(box)));
    release(held);
    // The record is already deleted here; its pointer serves only as a value to find the handler
    // by.
    g_signal_handlers_disconnect_by_func(box, reinterpret_cast<gpointer>(on_prompt_response), user_data);
    gtk_widget_destroy(GTK_WIDGET(box));
}

// TRUE tells WebKit that the dialog is dealt with, FALSE leaves it to WebKit's own box.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer user_data) {
    if (webkit_web_view_is_controlled_by_automation(view)) return FALSE;
    const auto* ctx = static_cast<const DialogContext*>(user_data);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT: {
            GtkWidget* box = message_box(*ctx, GTK_MESSAGE_INFO, webkit_script_dialog_get_message(dialog));
            gtk_dialog_add_button(GTK_DIALOG(box), kOkLabel, GTK_RESPONSE_OK);
            g_signal_connect(box, "response", G_CALLBACK(on_alert_response), nullptr);
            gtk_widget_show_all(box);
            return TRUE;  // the page's alert returns now; the box stays
        }
        case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
            GtkWidget* box =
                message_box(*ctx, GTK_MESSAGE_QUESTION, webkit_script_dialog_get_message(dialog));
            gtk_dialog_add_button(GTK_DIALOG(box), kCancelLabel, GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(GTK_DIALOG(box), kOkLabel, GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            g_signal_connect(box, "response", G_CALLBACK(on_confirm_response), hold(view, dialog));
            gtk_widget_show_all(box);
            return TRUE;
        }
        case WEBKIT_SCRIPT_DIALOG_PROMPT: {
            // The page offers a text to copy this way when the clipboard is refused.
            GtkWidget* box =
                message_box(*ctx, GTK_MESSAGE_QUESTION, webkit_script_dialog_get_message(dialog));
            GtkWidget* entry = gtk_entry_new();
            const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
            gtk_entry_set_text(GTK_ENTRY(entry), initial ? initial : "");
            // Enter in the entry triggers the box's default response, which is set to OK below.
            gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
            gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), entry,
                             FALSE, FALSE, 0);
            // The entry is a child of the box and lives as long as it does, so the key holds a
            // plain pointer.
            g_object_set_data(G_OBJECT(box), "kestrova-prompt-entry", entry);
            gtk_dialog_add_button(GTK_DIALOG(box), kCancelLabel, GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(GTK_DIALOG(box), kOkLabel, GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            g_signal_connect(box, "response", G_CALLBACK(on_prompt_response), hold(view, dialog));
            gtk_widget_show_all(box);
            // The whole text is selected, so it can be copied or typed over at once.
            gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
            return TRUE;
        }
        default:
            return FALSE;  // leave-page questions: WebKit's own box
    }
}

}  // namespace

bool page_waits_on_user(WebKitWebView* view) { return waits(view) > 0; }

void begin_page_wait(WebKitWebView* view) {
    // A count and not a flag, since waits can overlap: two begins give 2, and after the first end
    // the remaining 1 still marks the page as waiting.
    g_object_set_data(G_OBJECT(view), kWaitsKey, GINT_TO_POINTER(waits(view) + 1));
}

// Stops at 0. An unpaired end would otherwise leave -1, and the next begin would bring it only to
// 0, hiding a real wait.
void end_page_wait(WebKitWebView* view) {
    const int n = waits(view);
    g_object_set_data(G_OBJECT(view), kWaitsKey, GINT_TO_POINTER(n > 0 ? n - 1 : 0));
}

void install_script_dialogs(WebKitWebView* view, GtkWindow* parent, std::string title) {
    g_signal_connect_data(
        view, "script-dialog", G_CALLBACK(on_script_dialog), new DialogContext{parent, std::move(title)},
        [](gpointer p, GClosure*) { delete static_cast<DialogContext*>(p); }, G_CONNECT_DEFAULT);
}

}  // namespace kestrova::shell
