/*
 * Builds a host for a test and lets the test call it the way the page would. A call goes from
 * send() into the bridge with a Capture as its responder, is checked against the grant, and is
 * answered through a future that call() waits on. The fakes take dialog answers from queues the
 * test fills beforehand and keep window state and delivered events under a mutex, so work on
 * another thread can use them. Members are built from one another, which makes their declaration
 * order and the steps of the teardown matter.
 */
#pragma once
// A whole host door without WebKit or GTK: the compiled-in grant, the real
// router, every extension and the own commands, over fresh folders in a
// temporary directory; dialogs, the window and the desktop opener are fakes
// that record what they were asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "ext/registry.h"
#include "ext/session_gate.h"
#include "shell/bridge.h"
#include "shell/capability.h"
#include "shell/events.h"

namespace kestrova::app::config_text {
// The extern is needed: a const at namespace scope is otherwise private to its own source file and
// would not link. TestHost parses this text into its grant.
extern const std::string_view capabilities;
}

namespace kestrova::testing {

using shell::Json;

// On success value holds the result and error is empty; on a rejection value is null and error
// holds the text.
struct Answer {
    bool ok = false;
    Json value;
    std::string error;
};

// The harness end of a call: the bridge side resolves or rejects it, the test side waits. The
// future is shared, so wait() may be called again and returns the same answer.
class Capture final : public shell::Responder {
public:
    void resolve(Json value) override { set({true, std::move(value), {}}); }
    void reject(std::string text) override { set({false, nullptr, std::move(text)}); }

    // Waits for the answer; a call that never answers fails the test.
    Answer wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
        if (future_.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "no answer within " << limit.count() << " s";
            return {false, nullptr, "<no answer>"};
        }
        return future_.get();
    }
    bool answered() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

private:
    void set(Answer a) {
        std::lock_guard lock(mutex_);
        // Only the first answer counts. Setting a promise twice throws, so a later resolve or
        // reject is dropped here.
        if (done_) return;
        done_ = true;
        promise_.set_value(std::move(a));
    }
    std::mutex mutex_;
    bool done_ = false;
    std::promise<Answer> promise_;
    // Must stay declared after promise_, because its initializer takes the future from that
    // promise.
    std::shared_future<Answer> future_ = promise_.get_future().share();
};

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer; afterwards pattern holds the real name.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        // Resolved once, so paths compare with what the bridge resolves.
        path_ = std::filesystem::canonical(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken rights away from the root folder, which would stop the removal.
        // Errors go to ec, since a destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class FakeDialogs final : public platform::Dialogs {
public:
    std::mutex mutex;
    // An empty queue answers like a user who cancels; a queued nullopt does the same explicitly.
    // Answers are used up in the order they were queued.
    std::deque<std::optional<std::vector<std::string>>> open_answers;
    std::deque<std::optional<std::string>> save_answers;
    std::deque<bool> confirm_answers;
    std::vector<std::string> shown;
    // When set, every dialog waits for it (a user who takes their time).
    std::shared_future<void> hold;

    void message(const platform::MessageRequest& r) override {
        // Waits before taking the mutex, so the test can still queue answers or look at shown
        // while a dialog is held. The dialog is recorded only once the hold is released.
        wait_hold();
        std::lock_guard lock(mutex);
        shown.push_back("message:" + r.message);
    }
    bool confirm(const platform::ConfirmRequest& r) override {
        wait_hold();
        std::lock_guard lock(mutex);
        shown.push_back("confirm:" + r.message);
        if (confirm_answers.empty()) return false;
        bool a = confirm_answers.front();
        confirm_answers.pop_front();
        return a;
    }
    std::optional<std::vector<std::string>> open(const platform::OpenRequest&) override {
        wait_hold();
        std::lock_guard lock(mutex);
        shown.push_back("open");
        if (open_answers.empty()) return std::nullopt;
        auto a = open_answers.front();
        open_answers.pop_front();
        return a;
    }
    std::optional<std::string> save(const platform::SaveRequest&) override {
        wait_hold();
        std::lock_guard lock(mutex);
        shown.push_back("save");
        if (save_answers.empty()) return std::nullopt;
        auto a = save_answers.front();
        save_answers.pop_front();
        return a;
    }

private:
    void wait_hold() {
        // Without a hold the future is invalid, and waiting on it would be undefined. hold is read
        // without the mutex, so set it before sending the call.
        if (hold.valid()) hold.wait();
    }
};

class FakeWindow final : public shell::WindowControl, public shell::PageSink {
public:
    explicit FakeWindow(shell::EventHub& events) : events_(events) {}
    std::mutex mutex;
    bool closed = false;
    bool maximized = true;
    bool fullscreen = false;
    std::optional<std::string> theme = "dark";
    std::vector<std::pair<std::string, Json>> delivered;

    // The title-bar button, as the program's window handles it.
    bool user_closes() {
        if (events_.has_listener(shell::kCloseRequested)) {
            // Emitted without the mutex held, because deliver() locks the same mutex and would
            // deadlock if reached from here.
            events_.emit(shell::kCloseRequested, Json::object());
            return false;
        }
        std::lock_guard lock(mutex);
        closed = true;
        return true;
    }

    void request_close() override { user_closes(); }
    void destroy() override {
        std::lock_guard lock(mutex);
        closed = true;
    }
    void set_fullscreen(bool on) override {
        std::lock_guard lock(mutex);
        fullscreen = on;
    }
    void set_theme(std::optional<std::string> t) override {
        std::lock_guard lock(mutex);
        theme = std::move(t);
    }
    void toggle_maximize() override {
        std::lock_guard lock(mutex);
        maximized = !maximized;
    }
    Result<Json> query(std::string_view what, const Json&) override {
        std::lock_guard lock(mutex);
        if (what == "is_maximized") return Json(maximized);
        if (what == "is_fullscreen") return Json(fullscreen);
        if (what == "title") return Json("Kestrova PDV");
        // An unknown question succeeds with null rather than failing, so a query such as the inner
        // size still gets an answer.
        return Json(nullptr);
    }
    void deliver(std::string_view event, const Json& payload) override {
        std::lock_guard lock(mutex);
        delivered.emplace_back(std::string(event), payload);
    }

private:
    shell::EventHub& events_;
};

inline constexpr const char* kOwnOrigin = "kestrova://localhost";

// Members are initialized in the order they are declared below, not as listed in the constructor:
// dir comes first because folders is made from it, and scope, services and bridge use members
// above them. The bridge's callback captures this, so the host must stay where it was built.
class TestHost {
public:
    TestHost()
        : grant(shell::CapabilityTable::parse(app::config_text::capabilities)),
          folders(make_folders(dir.path())),
          scope(grant.fs_allow, grant.fs_deny, {folders.data, folders.local_data, folders.temp}),
          services{runtime, scope, events, folders, {"Kestrova PDV", "2.0.102", "br.com.kestrova.pdv"}},
          window(events),
          app_handle{nullptr, folders, &runtime, {}},
          bridge(grant, kOwnOrigin, commands,
                 [this](shell::Invocation& inv) { return app::dispatch_command(app_handle, inv); }) {
        for (const auto* p : {&folders.data, &folders.temp, &folders.downloads})
            std::filesystem::create_directories(*p);
        // This folder is not among those handed to scope, so tests can use it as a place beyond
        // the application's own folders.
        std::filesystem::create_directories(outside());
        services.dialogs = &dialogs;
        services.window = &window;
        services.open_with_default = [this](std::string_view target) -> Result<Unit> {
            std::lock_guard lock(opened_mutex);
            opened.emplace_back(target);
            return Unit{};
        };
        events.set_sink(&window);
        // Runs after the fakes are attached to services. The returned strands are kept because
        // enable_sign_in() passes them to the gate.
        strands = ext::register_extensions(commands, services);
    }

    // The sign-in gate as the program has it; calls then carry `session`.
    ext::SessionGate& enable_sign_in() {
        // Creates the gate once; later calls return the same one. The command handle and the
        // bridge must both point to it.
        if (!sessions) {
            sessions = std::make_unique<ext::SessionGate>(folders.data, strands, runtime);
            app_handle.sessions = sessions.get();
            bridge.set_gate(sessions.get());
        }
        return *sessions;
    }

    ~TestHost() {
        // Detaches the window first, then gives running work up to 20 seconds to end, because the
        // members that work may use are destroyed right after this body.
        events.set_sink(nullptr);
        runtime.wait_idle_for(std::chrono::seconds(20));
    }

    // Sends without waiting: the order of sending is the order of arrival.
    std::shared_ptr<Capture> send(const std::string& cmd, Json args = Json::object(),
                                  const std::string& origin = kOwnOrigin, const std::string& label = "main") {
        auto capture = std::make_shared<Capture>();
        shell::Invocation inv;
        inv.cmd = cmd;
        inv.args = std::move(args);
        inv.origin = origin;
        inv.window_label = label;
        inv.reply = capture;
        // Takes the token as it is at this moment; changing session later does not affect calls
        // already sent.
        inv.session = session;
        bridge.handle(std::move(inv));
        return capture;
    }

    Answer call(const std::string& cmd, Json args = Json::object(), const std::string& origin = kOwnOrigin,
                const std::string& label = "main") {
        return send(cmd, std::move(args), origin, label)->wait();
    }

    std::string outside() const { return (dir.path() / "outside").string(); }

    TempDir dir;
    shell::CapabilityTable grant;
    platform::AppFolders folders;
    shell::Runtime runtime;
    shell::FileScope scope;
    shell::EventHub events;
    ext::HostServices services;
    FakeDialogs dialogs;
    FakeWindow window;
    shell::CommandTable commands;
    app::AppHandle app_handle;
    shell::Bridge bridge;
    std::shared_ptr<ext::SqlStrands> strands;
    std::unique_ptr<ext::SessionGate> sessions;
    std::string session;  // the token sent with every call
    std::mutex opened_mutex;
    std::vector<std::string> opened;

private:
    static platform::AppFolders make_folders(const std::filesystem::path& root) {
        platform::AppFolders f;
        f.data = (root / "data").string();
        f.local_data = f.data;  // as on this system: one folder for both
        f.log = f.data + "/logs";
        f.temp = (root / "tmp").string();
        f.downloads = (root / "downloads").string();
        return f;
    }
};

inline void write_text(const std::filesystem::path& p, std::string_view text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened reads as an empty string, so check that it exists where the
// difference matters.
inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kestrova::testing
