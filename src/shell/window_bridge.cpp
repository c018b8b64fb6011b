/*
 * Ties one GTK window and its web view to the program: commands and queries hop to the GTK thread,
 * host events go into the page as script, and each close attempt is settled in on_delete. There
 * close_step weighs the facts of the page and picks closing, handing the request to the page,
 * waiting, or asking the user. The bridge, its signal handlers and its queued work share one Impl,
 * whose window and view pointers turn null when GTK destroys the objects, so they are tested on
 * the GTK thread right before use. Loads, a dead web process and the page's answer all reset the
 * same waiting state.
 */
#include "shell/window_bridge.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

#include "platform/main_thread.h"
#include "shell/logging.h"
#include "shell/page_dialogs.h"
#include "shell/page_state.h"

namespace kestrova::shell {

// Lives on the heap behind a shared_ptr because GObject keeps the addresses of its pointer fields
// and of nothing else; it must not be moved or copied while those weak pointers are registered.
struct GtkWindowBridge::Impl {
    // Both cleared by GObject weak pointers when GTK frees them.
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // Not owned. The destructor and the signal handlers call through it, so the hub has to outlive
    // the bridge.
    EventHub* events = nullptr;
    // The handler ids are kept so that the destructor can disconnect exactly these three;
    // disconnecting also frees the Handlers that each one carries.
    gulong delete_handler = 0;
    gulong load_handler = 0;
    gulong crash_handler = 0;
    // What the close rule (page_state.h) needs to know of the page.
    bool page_alive = true;
    // Set when a close request is handed to the page; empty again once the script evaluation
    // finishes, a new load starts or the web process ends.
    std::optional<PageClock::time_point> unanswered_since;
    std::uint64_t request_id = 0;   // the close request in flight, if unanswered_since
    GtkWidget* question = nullptr;  // "not answering: close anyway?", while shown
};

namespace {

using Impl = GtkWindowBridge::Impl;

constexpr char kTarget[] = "kestrova_pdv_lib::window";

constexpr char kNotAnsweringTitle[] = "Kestrova PDV";
constexpr char kNotAnswering[] = "A janela do sistema não está respondendo.";
constexpr char kNotAnsweringDetail[] =
    "Você pode esperar mais um pouco ou fechar agora. Ao fechar agora, o que ainda não foi gravado "
    "pode se perder; o que já foi gravado está seguro.";
// "_" marks the letter that answers with Alt, for a keyboard without a mouse.
constexpr char kWaitLabel[] = "_Esperar";
constexpr char kCloseNowLabel[] = "_Fechar agora";

void close_question(Impl& impl) {
    if (impl.question) gtk_widget_destroy(impl.question);
}

// Closing the box by its own title bar also arrives here, with another response code, and counts
// as waiting. Waiting leaves unanswered_since untouched, so the time already spent still counts at
// the next close attempt.
void on_question_response(GtkDialog* box, gint response, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    gtk_widget_destroy(GTK_WIDGET(box));
    if (response != GTK_RESPONSE_CLOSE || !impl->window) return;
    log(LogLevel::Warn, kTarget, "closing at the user's word while the page does not answer");
    // Destroying the window emits no "delete-event", so the close rule is not asked a second time
    // and cannot bring the question back.
    gtk_widget_destroy(impl->window);
}

// The page has not taken the close request: the user decides, with the
// window left as it is until they do.
void ask_user(Impl& impl) {
    // A further close attempt while the question stands raises the existing box instead of
    // stacking a second one.
    if (impl.question) {
        gtk_window_present(GTK_WINDOW(impl.question));
        return;
    }
    log(LogLevel::Warn, kTarget, "the page has not taken the close request; asking whether to close anyway");
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(impl.window), GTK_DIALOG_DESTROY_WITH_PARENT,
                                            GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", kNotAnswering);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", kNotAnsweringDetail);
    gtk_window_set_title(GTK_WINDOW(box), kNotAnsweringTitle);
    // Not modal: GTK drops the window manager's close of a window while
    // another holds a modal grab, and a close must reach the window.
    gtk_dialog_add_button(GTK_DIALOG(box), kCloseNowLabel, GTK_RESPONSE_CLOSE);
    gtk_dialog_add_button(GTK_DIALOG(box), kWaitLabel, GTK_RESPONSE_CANCEL);
    // Enter picks waiting, so a key pressed by habit does not throw away unsaved work.
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
    impl.question = box;
    // Covers every way the box can go, including GTK destroying it along with its parent window.
    g_object_add_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&impl.question));
    g_signal_connect(box, "response", G_CALLBACK(on_question_response), &impl);
    gtk_widget_show_all(box);
}

// Travels with one script evaluation. The weak_ptr keeps a pending evaluation from prolonging the
// life of the state, and the id tells which close request it belongs to.
struct Delivery {
    std::weak_ptr<Impl> impl;
    std::uint64_t id;
};

// The page's script has taken the request (its handler ran): from here the
// page's own close flow decides, however long it takes.
void on_request_taken(GObject* view, GAsyncResult* result, gpointer data) {
    // Takes ownership first, so the early return below frees the Delivery too.
    std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
    GError* error = nullptr;
    // Only completion matters: a script error ends the wait just as a returned value does. Both
    // the value and the error belong to the caller and are released here.
    if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(v);
    g_clear_error(&error);
    auto impl = d->impl.lock();
    // Drops late answers. If request 1 was cut off by a new load and request 2 is now in flight,
    // the completion carrying id 1 does not match 2 and leaves the newer wait running.
    if (!impl || impl->request_id != d->id) return;
    impl->unanswered_since.reset();
    close_question(*impl);
}

// The view must not be null here. The clock and the id are set before the script is sent, so the
// completion finds them in place.
void hand_to_page(const std::shared_ptr<Impl>& impl) {
    const std::string script = host_event_script(kCloseRequested, Json::object());
    impl->unanswered_since = PageClock::now();
    // Ownership passes through the C callback to on_request_taken, which deletes it. The increment
    // comes first, so ids begin at 1 and 0 means nothing was ever sent.
    auto* d = new Delivery{impl, ++impl->request_id};
    webkit_web_view_evaluate_javascript(impl->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, on_request_taken, d);
}

// A C callback carries one plain pointer, so the shared_ptr is boxed. Each connected signal owns
// its own box, and the state lives at least as long as any of them stays connected.
struct Handlers {
    std::shared_ptr<Impl> impl;
};

// Returning FALSE lets GTK go on to its default, which destroys the window; TRUE stops the event
// and keeps the window. The facts are gathered anew at each attempt.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    const auto& impl = static_cast<Handlers*>(data)->impl;
    PageFacts facts;
    facts.alive = impl->page_alive && impl->view;
    facts.listens = impl->events->has_listener(kCloseRequested);
    facts.waits_on_user = impl->view && page_waits_on_user(impl->view);
    facts.unanswered_since = impl->unanswered_since;
    switch (close_step(facts, PageClock::now())) {
        case CloseStep::Close:
            return FALSE;
        case CloseStep::HandToPage:
            hand_to_page(impl);
            return TRUE;  // the page decides, and ends the run with window|destroy
        // The attempt is swallowed without restarting the clock, so repeated clicks cannot
        // postpone the moment the user is asked.
        case CloseStep::Wait:
            return TRUE;
        case CloseStep::AskUser:
            ask_user(*impl);
            return TRUE;
    }
    // Reached only by a value outside the four cases; the window then stays open.
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& impl = *static_cast<Handlers*>(data)->impl;
    if (event == WEBKIT_LOAD_STARTED) {
        // A new page has no guard until it installs one, and owes nothing
        // of what the old one was asked.
        impl.events->forget_all();
        impl.unanswered_since.reset();
        close_question(impl);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        // Set at commit, not at start: after a crash the page still counts as dead while its
        // replacement is loading, until the new document takes over.
        impl.page_alive = true;
    }
}

// The page is gone and cannot answer: its guard goes with it, so a close
// request from here on closes the window (page_crash loads it again).
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto& impl = *static_cast<Handlers*>(data)->impl;
    impl.page_alive = false;
    // The next load start repeats these resets, but a close may come before it and must not find
    // the dead page's listeners.
    impl.events->forget_all();
    impl.unanswered_since.reset();
    close_question(impl);
}

// An unrealized window has no GdkWindow; the empty state then makes the fullscreen, minimized and
// always-on-top answers false.
GdkWindowState window_state(GtkWidget* w) {
    GdkWindow* gdk = gtk_widget_get_window(w);
    return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

// GTK measures in logical pixels and the page in physical ones: 1280 by 800 at scale 2 becomes
// 2560 by 1600.
Json size_json(int width, int height, int scale) {
    return Json{{"width", width * scale}, {"height", height * scale}};
}

Json position_json(int x, int y, int scale) { return Json{{"x", x * scale}, {"y", y * scale}}; }

// No monitor becomes JSON null. Each monitor is converted with its own scale factor, not the
// window's, so two monitors of 1920 by 1080 at scales 1 and 2 report widths of 1920 and 3840.
Json monitor_json(GdkMonitor* m) {
    if (!m) return nullptr;
    GdkRectangle geo, work;
    gdk_monitor_get_geometry(m, &geo);
    gdk_monitor_get_workarea(m, &work);
    int scale = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    return Json{{"name", model ? Json(model) : Json(nullptr)},
                {"size", size_json(geo.width, geo.height, scale)},
                {"position", position_json(geo.x, geo.y, scale)},
                {"workArea", Json{{"position", position_json(work.x, work.y, scale)},
                                  {"size", size_json(work.width, work.height, scale)}}},
                {"scaleFactor", scale}};
}

bool prefers_dark() {
    // A gboolean is wider than a bool, and g_object_get writes through the pointer by the
    // property's type.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark != FALSE;
}

// GTK thread only. The first matching name answers; an unknown name or a destroyed window is a
// failure, not a null result.
Result<Json> query_on_main(Impl& impl, std::string_view what, const Json& args) {
    GtkWidget* w = impl.window;
    if (!w) return fail("the window is gone");
    GtkWindow* win = GTK_WINDOW(w);
    const int scale = gtk_widget_get_scale_factor(w);
    const GdkWindowState state = window_state(w);
    GdkDisplay* display = gtk_widget_get_display(w);

    if (what == "title") {
        const char* t = gtk_window_get_title(win);
        return Json(t ? t : "");
    }
    if (what == "get_all_windows") return Json::array({"main"});
    if (what == "is_maximized") return Json(gtk_window_is_maximized(win) != FALSE);
    if (what == "is_fullscreen") return Json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (what == "is_minimized") return Json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (what == "is_visible") return Json(gtk_widget_get_visible(w) != FALSE);
    if (what == "is_focused") return Json(gtk_window_is_active(win) != FALSE);
    if (what == "is_decorated") return Json(gtk_window_get_decorated(win) != FALSE);
    if (what == "is_resizable") return Json(gtk_window_get_resizable(win) != FALSE);
    if (what == "is_enabled") return Json(gtk_widget_get_sensitive(w) != FALSE);
    if (what == "is_closable") return Json(gtk_window_get_deletable(win) != FALSE);
    // Both answers follow the resizable flag.
    if (what == "is_maximizable" || what == "is_minimizable")
        return Json(gtk_window_get_resizable(win) != FALSE);
    if (what == "is_always_on_top") return Json((state & GDK_WINDOW_STATE_ABOVE) != 0);
    if (what == "scale_factor") return Json(scale);
    if (what == "theme") return Json(prefers_dark() ? "dark" : "light");
    if (what == "inner_size") {
        int width = 0, height = 0;
        gtk_window_get_size(win, &width, &height);
        return size_json(width, height, scale);
    }
    // The frame extents include the window manager's decorations, unlike inner_size. Before the
    // window is realized the rectangle stays all zeros.
    if (what == "outer_size" || what == "outer_position") {
        GdkRectangle r{};
        if (GdkWindow* gdk = gtk_widget_get_window(w)) gdk_window_get_frame_extents(gdk, &r);
        return what == "outer_size" ? size_json(r.width, r.height, scale) : position_json(r.x, r.y, scale);
    }
    if (what == "inner_position") {
        int x = 0, y = 0;
        if (GdkWindow* gdk = gtk_widget_get_window(w)) gdk_window_get_origin(gdk, &x, &y);
        return position_json(x, y, scale);
    }
    // Without a seat or a pointer device the answer is 0, 0 and not a failure.
    if (what == "cursor_position") {
        int x = 0, y = 0;
        if (GdkSeat* seat = gdk_display_get_default_seat(display))
            if (GdkDevice* pointer = gdk_seat_get_pointer(seat))
                gdk_device_get_position(pointer, nullptr, &x, &y);
        return position_json(x, y, scale);
    }
    if (what == "current_monitor") {
        GdkWindow* gdk = gtk_widget_get_window(w);
        return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
    }
    if (what == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
    if (what == "available_monitors") {
        Json list = Json::array();
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
            list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        return list;
    }
    if (what == "monitor_from_point") {
        // On arguments that are not an object, find gives end(), so they fail with the same
        // message as a missing coordinate.
        auto x = args.find("x");
        auto y = args.find("y");
        if (x == args.end() || y == args.end() || !x->is_number() || !y->is_number())
            return fail("monitor_from_point needs the numbers x and y");
        // The page speaks physical pixels; GDK places monitors in logical ones.
        int lx = static_cast<int>(x->get<double>() / scale), ly = static_cast<int>(y->get<double>() / scale);
        // At scale 2 the point 3001, 500 is looked up as 1500, 250, the fraction being cut off. A
        // point outside every monitor gets the nearest one.
        return monitor_json(gdk_display_get_monitor_at_point(display, lx, ly));
    }
    return fail("unknown window query: " + std::string(what));
}

}  // namespace

GtkWindowBridge::GtkWindowBridge(GtkWidget* window, WebKitWebView* view, EventHub& events)
    : impl_(std::make_shared<Impl>()) {
    impl_->window = window;
    impl_->view = view;
    impl_->events = &events;
    // GObject will write null to this address when the window goes, so the destructor has to
    // unregister it while Impl still exists.
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&impl_->window));
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&impl_->view));
    // GObject runs this when a handler is disconnected or its object is destroyed, so no other
    // code may delete a Handlers.
    auto free_handlers = [](gpointer p, GClosure*) { delete static_cast<Handlers*>(p); };
    impl_->delete_handler = g_signal_connect_data(window, "delete-event", G_CALLBACK(on_delete),
                                                  new Handlers{impl_}, free_handlers, G_CONNECT_DEFAULT);
    impl_->load_handler = g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed),
                                                new Handlers{impl_}, free_handlers, G_CONNECT_DEFAULT);
    impl_->crash_handler =
        g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                              new Handlers{impl_}, free_handlers, G_CONNECT_DEFAULT);
    // Comes last, so the hub cannot deliver an event before the view is in place.
    events.set_sink(this);
}

// The sink is cleared first, so the hub stops delivering to a bridge being taken apart. A window
// or view already destroyed has dropped its handlers and nulled its pointer, and its block is
// skipped.
GtkWindowBridge::~GtkWindowBridge() {
    impl_->events->set_sink(nullptr);
    Impl& impl = *impl_;
    close_question(impl);
    if (impl.window) {
        g_signal_handler_disconnect(impl.window, impl.delete_handler);
        g_object_remove_weak_pointer(G_OBJECT(impl.window), reinterpret_cast<gpointer*>(&impl.window));
    }
    if (impl.view) {
        g_signal_handler_disconnect(impl.view, impl.load_handler);
        g_signal_handler_disconnect(impl.view, impl.crash_handler);
        g_object_remove_weak_pointer(G_OBJECT(impl.view), reinterpret_cast<gpointer*>(&impl.view));
    }
}

// gtk_window_close leads to "delete-event", so this passes through on_delete and the same close
// rule as the title-bar button.
void GtkWindowBridge::request_close() {
    platform::post_to_main([impl = impl_] {
        if (impl->window) gtk_window_close(GTK_WINDOW(impl->window));
    });
}

// Skips "delete-event", so neither the page nor the user is asked.
void GtkWindowBridge::destroy() {
    platform::post_to_main([impl = impl_] {
        if (impl->window) gtk_widget_destroy(impl->window);
    });
}

void GtkWindowBridge::set_fullscreen(bool on) {
    platform::run_on_main([impl = impl_, on] {
        if (!impl->window) return;
        if (on)
            gtk_window_fullscreen(GTK_WINDOW(impl->window));
        else
            gtk_window_unfullscreen(GTK_WINDOW(impl->window));
    });
}

// Needs no Impl, since the setting belongs to the application and not to the window. Anything but
// "dark", including no value, turns it off, and query("theme") then answers "light".
void GtkWindowBridge::set_theme(std::optional<std::string> theme) {
    platform::run_on_main([theme = std::move(theme)] {
        // GTK 3 has no "follow the system" switch: without a choice the
        // application stops asking for the dark variant.
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                     theme && *theme == "dark" ? TRUE : FALSE, nullptr);
    });
}

// The state is read and changed in one hop, so no other GTK work runs between the two.
void GtkWindowBridge::toggle_maximize() {
    platform::run_on_main([impl = impl_] {
        if (!impl->window) return;
        GtkWindow* win = GTK_WINDOW(impl->window);
        if (gtk_window_is_maximized(win))
            gtk_window_unmaximize(win);
        else
            gtk_window_maximize(win);
    });
}

// The name and arguments are copied into the closure, so it does not depend on the caller's
// storage.
Result<Json> GtkWindowBridge::query(std::string_view what, const Json& args) {
    return platform::run_on_main(
        [impl = impl_, what = std::string(what), args] { return query_on_main(*impl, what, args); });
}

// The script is built on the calling thread, so event and payload need not outlive the call.
// Nothing listens for the outcome: script errors go unreported, and an event for a view already
// gone is dropped.
void GtkWindowBridge::deliver(std::string_view event, const Json& payload) {
    platform::post_to_main([impl = impl_, script = host_event_script(event, payload)] {
        if (impl->view)
            webkit_web_view_evaluate_javascript(impl->view, script.c_str(),
                                                static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
    });
}

}  // namespace kestrova::shell
