#include "shell/ipc.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>

#include "platform/main_thread.h"

namespace kestrova::shell {
namespace {

struct HandlerData {
    WebKitWebView* view;
    std::string window_label;
    IpcHandler handler;
};

// Holds the WebKit reply until the command answers; answers are moved to the
// main loop because WebKit objects belong to the main thread.
class WebKitResponder final : public Responder {
public:
    WebKitResponder(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

    ~WebKitResponder() override {
        // Never leave the page's promise pending; release on the main loop,
        // after any answer already posted there.
        if (!answered_.exchange(true))
            post([reply = reply_] {
                webkit_script_message_reply_return_error_message(reply, "command ended without an answer");
            });
        post([reply = reply_, ctx = context_] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(ctx);
        });
    }

    void resolve(Json value) override {
        if (answered_.exchange(true)) return;
        // Text read from files or databases may hold invalid UTF-8; it reaches
        // the page with U+FFFD instead of failing the answer.
        post([reply = reply_, ctx = context_,
              text = value.dump(-1, ' ', false, Json::error_handler_t::replace)] {
            JSCValue* v = jsc_value_new_from_json(ctx, text.c_str());
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
        });
    }

    void reject(std::string text) override {
        if (answered_.exchange(true)) return;
        post([reply = reply_, text = std::move(text)] {
            gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
            webkit_script_message_reply_return_error_message(reply, valid);
            g_free(valid);
        });
    }

private:
    template <typename F>
    static void post(F fn) {
        platform::post_to_main(std::function<void()>(std::move(fn)));
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::atomic<bool> answered_{false};
};

std::string origin_of(const char* uri) {
    if (!uri) return {};
    std::string u(uri);
    auto scheme_end = u.find("://");
    if (scheme_end == std::string::npos) return {};
    auto host_end = u.find('/', scheme_end + 3);
    return u.substr(0, host_end);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
    auto* data = static_cast<HandlerData*>(user_data);
    auto responder = std::make_shared<WebKitResponder>(reply, jsc_value_get_context(message));
    Invocation inv;
    inv.window_label = data->window_label;
    inv.origin = origin_of(webkit_web_view_get_uri(data->view));
    inv.reply = responder;
    if (!jsc_value_is_string(message)) {
        responder->reject("invalid IPC message: expected a JSON text");
        return TRUE;
    }
    char* text = jsc_value_to_string(message);
    auto parsed = parse_message(text, inv.repeated_keys);
    g_free(text);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") ||
        !parsed["cmd"].is_string()) {
        responder->reject("invalid IPC message: expected {\"cmd\": <name>, \"args\": {...}}");
        return TRUE;
    }
    inv.cmd = parsed["cmd"].get<std::string>();
    inv.args = parsed.contains("args") && parsed["args"].is_object() ? parsed["args"] : Json::object();
    data->handler(std::move(inv));
    return TRUE;
}

}  // namespace

Json parse_message(std::string_view text, std::vector<RepeatedKey>& repeated) {
    // One frame per open object or array; key is the key under which the
    // frame sits in its parent object.
    struct Frame {
        bool object = false;
        std::string key;
        std::string last_key;
        std::vector<std::string> seen;
    };
    std::vector<Frame> stack;
    auto callback = [&](int, nlohmann::detail::parse_event_t event, Json& parsed) {
        using E = nlohmann::detail::parse_event_t;
        switch (event) {
            case E::object_start:
            case E::array_start:
                stack.push_back(
                    {event == E::object_start, stack.empty() ? "" : stack.back().last_key, "", {}});
                break;
            case E::object_end:
            case E::array_end:
                if (!stack.empty()) stack.pop_back();
                break;
            case E::key: {
                if (stack.empty()) break;
                Frame& f = stack.back();
                f.last_key = parsed.get<std::string>();
                if (stack.size() == 3 && stack[1].object && stack[1].key == "args" && f.object) {
                    if (std::find(f.seen.begin(), f.seen.end(), f.last_key) != f.seen.end())
                        repeated.push_back({f.key, f.last_key});
                    else
                        f.seen.push_back(f.last_key);
                }
                break;
            }
            case E::value:
                break;
        }
        return true;
    };
    return Json::parse(text, callback, false);
}

void install_ipc(WebKitWebView* view, std::string window_label, IpcHandler handler) {
    auto* data = new HandlerData{view, std::move(window_label), std::move(handler)};
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    g_signal_connect_data(
        manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), data,
        [](gpointer p, GClosure*) { delete static_cast<HandlerData*>(p); }, G_CONNECT_DEFAULT);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ipc", nullptr);
}

}  // namespace kestrova::shell
