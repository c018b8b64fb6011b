// The real window on a display (CTest runs this binary under xvfb-run): the
// page loads from our scheme as a secure context under its policy, alert
// returns at once, confirm and prompt wait for the native box's answer, and the view
// does not leave our scheme.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/window.h"

namespace kestrova::shell {
// Runs scripts in a live WebKit view and compares the JSON text that comes back with what the page
// should see. The fixture builds a new asset server and window for each test and waits for the
// page to load before the test body starts. Script results arrive on the default GLib main
// context, which the tests drive through spin_until, so a test has to spin before it can see one.
// run_script spins until the answer is in, while start_script returns at once, for calls that stay
// open until a dialog is answered.
const EmbeddedAssets& fixture_embedded_assets() noexcept;
}

namespace fs = std::filesystem;
using namespace kestrova::shell;

namespace {

// The condition is tested before the clock, so one that already holds succeeds whatever the limit.
// A timeout returns false and leaves the failure to the caller.
bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // FALSE makes the iteration return when nothing is pending. A blocking one could sleep
        // past the deadline if no event came.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// The page's answer to a script, as JSON text; waits while the GTK loop runs.
struct ScriptCall {
    bool finished = false;
    std::string json;
    std::string error;
};

// Ends with finished set on both paths, after json or error is filled in, so a waiter that sees
// finished can read either.
void on_script_done(GObject* view, GAsyncResult* result, gpointer user_data) {
    auto* call = static_cast<ScriptCall*>(user_data);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) {
        char* json = jsc_value_to_json(value, 0);
        // A script that returns undefined has no JSON form and yields a null pointer, hence the
        // fallback text.
        call->json = json ? json : "undefined";
        g_free(json);
        g_object_unref(value);
    } else {
        // The fallback keeps error non-empty on failure, which is what run_script checks.
        call->error = error ? error->message : "failed";
        g_clear_error(&error);
    }
    call->finished = true;
}

// The body is run as the inside of an async function, so it may use both return and await. The
// pending callback holds a raw pointer, so the caller must keep the returned shared_ptr until
// finished is true.
std::shared_ptr<ScriptCall> start_script(WebKitWebView* view, const std::string& body) {
    auto call = std::make_shared<ScriptCall>();
    webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()),
                                                   nullptr, nullptr, nullptr, nullptr, on_script_done,
                                                   call.get());
    return call;
}

std::string run_script(WebKitWebView* view, const std::string& body) {
    auto call = start_script(view, body);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(spin_until([&] { return call->finished; })) << body;
    EXPECT_EQ(call->error, "") << body;
    return call->json;
}

// Returns a borrowed pointer to a visible message dialog whose text matches exactly, or null. If
// several match, the last one listed wins.
GtkMessageDialog* message_box_with(const std::string& text) {
    GtkMessageDialog* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        // Hidden dialogs are passed over, which matters to the loops below that ask the same
        // question several times.
        if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
        gchar* shown = nullptr;
        g_object_get(l->data, "text", &shown, nullptr);
        if (shown && text == shown) found = GTK_MESSAGE_DIALOG(l->data);
        g_free(shown);
    }
    // Frees the list nodes alone; the windows in it belong to GTK.
    g_list_free(all);
    return found;
}

class DisplayWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override {
        // The process id keeps parallel runs apart. Tests in one process share the path, so it is
        // emptied before and after each of them.
        root_ = fs::temp_directory_path() / ("kestrova-window-test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        server_ = std::make_unique<AssetServer>(AssetServer{
            &fixture_embedded_assets(), {{"default-src", "'self'"}, {"script-src", "'self'"}}, nullptr});
        WindowSettings s;
        s.label = "main";
        s.title = "Kestrova PDV";
        s.start_url = "kestrova://localhost/index.html";
        s.scheme = "kestrova";
        s.maximized = false;
        s.data_dir = (root_ / "webview").string();
        s.cache_dir = (root_ / "cache").string();
        s.downloads_dir = (root_ / "Downloads").string();
        window_ = std::make_unique<Window>(s, server_.get(), [](Invocation) {});
        // A fatal failure here skips the test body, so no script runs against a page that is still
        // loading.
        ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(window_->view()); }));
    }

    void TearDown() override {
        // The window goes first because its data, cache and download folders lie under root_.
        window_.reset();
        fs::remove_all(root_);
    }

    WebKitWebView* view() const { return window_->view(); }

    fs::path root_;
    // Declared before window_, which is given a raw pointer to it: members are destroyed in
    // reverse order, so the server outlives the window.
    std::unique_ptr<AssetServer> server_;
    std::unique_ptr<Window> window_;
};

// crypto.subtle exists only in secure contexts, so its type backs up the isSecureContext flag.
TEST_F(DisplayWindow, the_page_is_a_secure_context_whose_listed_inline_script_ran) {
    EXPECT_EQ(
        run_script(view(),
                   "return [isSecureContext, typeof crypto.subtle, document.documentElement.dataset.theme];"),
        R"([true,"object","dark"])");
    EXPECT_EQ(Window::find("main"), window_.get());
}

TEST_F(DisplayWindow, an_inline_script_without_its_digest_is_blocked) {
    // An inline script runs during appendChild, so its effect can be read on the next statement.
    // Had it run, the answer would be "1".
    EXPECT_EQ(run_script(view(),
                         "const s = document.createElement('script'); s.textContent = 'window.__ran = 1';"
                         "document.head.appendChild(s); return String(window.__ran);"),
              R"("undefined")");
}

TEST_F(DisplayWindow, fetch_sees_the_content_type_of_an_asset) {
    EXPECT_EQ(
        run_script(
            view(),
            "const r = await fetch('/version.json?ts=1'); return [r.status, r.headers.get('content-type')];"),
        R"([200,"application/json"])");
}

// If alert held the page, run_script would time out, since the box is answered only after it
// returns.
TEST_F(DisplayWindow, alert_returns_to_the_page_while_its_box_stays_open) {
    EXPECT_EQ(run_script(view(), "alert('Produto salvo.'); return 'after';"), R"("after")");
    GtkMessageDialog* box = message_box_with("Produto salvo.");
    ASSERT_NE(box, nullptr);
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
}

// Closing the box counts as a refusal, the same as Cancel.
TEST_F(DisplayWindow, confirm_waits_for_the_answer_of_its_box) {
    struct Case {
        gint response;
        std::string answer;
    };
    for (const Case& c : {Case{GTK_RESPONSE_CANCEL, "false"}, Case{GTK_RESPONSE_OK, "true"},
                          Case{GTK_RESPONSE_DELETE_EVENT, "false"}}) {
        auto call = start_script(view(), "return confirm('Excluir a venda?');");
        GtkMessageDialog* box = nullptr;
        ASSERT_TRUE(spin_until([&] { return (box = message_box_with("Excluir a venda?")) != nullptr; }));
        // The condition never holds, so this just runs the loop for 100 ms, giving a page that did
        // not wait the time to show it.
        spin_until([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_FALSE(call->finished) << "the page went on before the answer";
        gtk_dialog_response(GTK_DIALOG(box), c.response);
        ASSERT_TRUE(spin_until([&] { return call->finished; }));
        EXPECT_EQ(call->json, c.answer);
    }
}

// Looks at the direct children of the message area and returns a borrowed entry, or null if there
// is none.
GtkEntry* entry_of(GtkMessageDialog* box) {
    GtkEntry* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(box)));
    for (GList* l = children; l; l = l->next) {
        if (GTK_IS_ENTRY(l->data)) found = GTK_ENTRY(l->data);
    }
    g_list_free(children);
    return found;
}

// The cash card's copy falls back to prompt when the clipboard is refused:
// the box shows the text to copy, and the page waits for it like for confirm.
TEST_F(DisplayWindow, prompt_shows_its_text_in_a_native_box_and_waits_for_the_answer) {
    struct Case {
        gint response;
        const char* typed;  // nullptr: leave the offered text
        std::string answer;
    };
    // JSON tells a refusal from a text: null without quotes is no answer. The last case types "x"
    // and closes the box, and the typed text must be dropped.
    for (const Case& c :
         {Case{GTK_RESPONSE_OK, nullptr, R"("mov-123")"}, Case{GTK_RESPONSE_OK, "outro", R"("outro")"},
          Case{GTK_RESPONSE_CANCEL, nullptr, "null"}, Case{GTK_RESPONSE_DELETE_EVENT, "x", "null"}}) {
        auto call = start_script(view(), "return prompt('Copie o ID:', 'mov-123');");
        GtkMessageDialog* box = nullptr;
        ASSERT_TRUE(spin_until([&] { return (box = message_box_with("Copie o ID:")) != nullptr; }));
        GtkEntry* entry = entry_of(box);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(gtk_entry_get_text(entry), "mov-123");
        spin_until([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_FALSE(call->finished) << "the page went on before the answer";
        // The text has to be in the entry before the response, which is what settles the prompt.
        if (c.typed) gtk_entry_set_text(entry, c.typed);
        gtk_dialog_response(GTK_DIALOG(box), c.response);
        ASSERT_TRUE(spin_until([&] { return call->finished; }));
        EXPECT_EQ(call->json, c.answer);
    }
}

TEST_F(DisplayWindow, the_view_stays_on_our_scheme_when_the_page_goes_elsewhere) {
    for (const char* target : {"file:///etc/passwd", "ftp://example.com/"}) {
        // Both targets use the same window, so the page must still run scripts after the first
        // attempt.
        run_script(view(), std::string("location.href = '") + target + "'; return 1;");
        spin_until([] { return false; }, std::chrono::milliseconds(300));
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(std::string(webkit_web_view_get_uri(view())).rfind("kestrova://localhost/", 0), 0u)
            << target;
    }
}

TEST_F(DisplayWindow, a_page_download_lands_in_the_downloads_folder_under_a_fresh_name) {
    const std::string click =
        "const a = document.createElement('a'); a.download = '../caixa.csv';"
        "a.href = URL.createObjectURL(new Blob(['data;valor\\n'], {type: 'text/csv'}));"
        "document.body.appendChild(a); a.click(); return 1;";
    const fs::path folder = root_ / "Downloads";
    run_script(view(), click);
    // The file can exist before its bytes arrive, so the wait also asks for a size above zero. The
    // second click then finds the name taken and must get "caixa (1).csv".
    ASSERT_TRUE(spin_until(
        [&] { return fs::exists(folder / "caixa.csv") && fs::file_size(folder / "caixa.csv") > 0; }));
    run_script(view(), click);
    ASSERT_TRUE(spin_until([&] { return fs::exists(folder / "caixa (1).csv"); }));
    // The suggested name was "../caixa.csv"; followed literally, it would have landed here, one
    // level above the downloads folder.
    EXPECT_FALSE(fs::exists(root_ / "caixa.csv"));
}

}  // namespace
