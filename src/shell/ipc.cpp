#include "shell/ipc.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/files.h"
#include "platform/main_thread.h"

namespace kestrova::shell {
namespace {

// The name the web-process extension sends under (src/webext).
constexpr char kMessageName[] = "kestrova-ipc";

// Answers from this size on cross in a shared memory file (see resolve_text).
constexpr std::size_t kSharedAnswerBytes = 1 << 20;

constexpr char kNotText[] = "invalid IPC message: expected a JSON text";
constexpr char kNotEnvelope[] = "invalid IPC message: expected {\"cmd\": <name>, \"args\": {...}}";

void free_string(gpointer p) { delete static_cast<std::string*>(p); }

struct HandlerData {
    std::string window_label;
    IpcHandler handler;
};

// The answer's bytes and a closing NUL in a memory file sealed against any
// change, or -1 (the answer then goes in the message).
int shared_answer(std::string& text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return -1;
    int fd = memfd_create("kestrova-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (platform::write_all(fd, std::string_view(text.c_str(), text.size() + 1)) != 0) {
        ::close(fd);
        return -1;
    }
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Holds the user message until the command answers; answers are moved to the
// main loop because WebKit objects belong to the main thread.
class WebKitResponder final : public Responder {
public:
    explicit WebKitResponder(WebKitUserMessage* message)
        : message_(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}

    ~WebKitResponder() override {
        // Never leave the page's promise pending; release on the main loop,
        // after any answer already posted there.
        if (!answered_.exchange(true))
            post([m = message_] { send(m, false, "command ended without an answer"); });
        post([m = message_] { g_object_unref(m); });
    }

    // The reply is laid out on the answering thread, so the main loop only
    // hands it to WebKit: a collection's answer runs to tens of megabytes.
    void resolve(Json value) override {
        if (answered_.exchange(true)) return;
        // Text read from files or databases may hold invalid UTF-8; it reaches
        // the page with U+FFFD instead of failing the answer.
        send(reply_parameters(true, value.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }

    void resolve_text(std::string text) override {
        if (answered_.exchange(true)) return;
        // Sent as it is: escaping tens of megabytes into one JSON string only
        // to have the page parse it twice cost more than the rest of a
        // collection's load. A large one goes in a sealed memory file the
        // web process maps: WebKit's own message copies it several times
        // over and took longer than reading and opening the rows.
        if (text.size() >= kSharedAnswerBytes) {
            int fd = shared_answer(text);
            if (fd >= 0) {
                GUnixFDList* list = g_unix_fd_list_new_from_array(&fd, 1);
                std::shared_ptr<GUnixFDList> held(list, g_object_unref);
                post([m = message_, held = std::move(held)] {
                    webkit_user_message_send_reply(
                        m, webkit_user_message_new_with_fd_list(kMessageName, g_variant_new("(bs)", TRUE, ""),
                                                                held.get()));
                });
                return;
            }
        }
        send(reply_parameters(true, std::move(text)));
    }

    void reject(std::string text) override {
        if (answered_.exchange(true)) return;
        send(reply_parameters(false, std::move(text)));
    }

private:
    void send(GVariant* params) {
        std::shared_ptr<GVariant> held(g_variant_ref_sink(params), g_variant_unref);
        post([m = message_, held = std::move(held)] {
            webkit_user_message_send_reply(m, webkit_user_message_new(kMessageName, held.get()));
        });
    }

    static void send(WebKitUserMessage* message, bool ok, const std::string& text) {
        webkit_user_message_send_reply(message,
                                       webkit_user_message_new(kMessageName, reply_parameters(ok, text)));
    }

    template <typename F>
    static void post(F fn) {
        platform::post_to_main(std::function<void()>(std::move(fn)));
    }

    WebKitUserMessage* message_;
    std::atomic<bool> answered_{false};
};

}  // namespace

GVariant* reply_parameters(bool ok, std::string text) {
    // Invalid UTF-8 (and a NUL, which a string cannot hold) becomes U+FFFD.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        text = valid;
        g_free(valid);
    }
    // "(bs)" in GVariant's serialised form is the boolean's byte, then the
    // string with its NUL (the last member of a tuple has no framing offset),
    // so the text becomes the reply where it lies instead of being copied
    // into one.
    text.insert(text.begin(), ok ? '\1' : '\0');
    auto* owned = new std::string(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size() + 1, free_string, owned);
    GVariant* params = g_variant_new_from_bytes(G_VARIANT_TYPE("(bs)"), bytes, TRUE);
    g_bytes_unref(bytes);
    return params;
}

namespace {

std::string origin_of(const char* uri) {
    if (!uri) return {};
    std::string u(uri);
    auto scheme_end = u.find("://");
    if (scheme_end == std::string::npos) return {};
    auto host_end = u.find('/', scheme_end + 3);
    return u.substr(0, host_end);
}

gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer user_data) {
    if (g_strcmp0(webkit_user_message_get_name(message), kMessageName) != 0) return FALSE;
    auto* data = static_cast<HandlerData*>(user_data);
    auto responder = std::make_shared<WebKitResponder>(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(tbsms)"))) {
        responder->reject(kNotText);
        return TRUE;
    }
    guint64 frame_id = 0;
    gboolean top = FALSE;
    const char* frame_uri = nullptr;
    GVariant* maybe_text = nullptr;
    g_variant_get(params, "(tb&s@ms)", &frame_id, &top, &frame_uri, &maybe_text);
    Invocation inv;
    inv.window_label = data->window_label;
    inv.origin = origin_of(frame_uri);
    inv.top_frame = top != FALSE;
    inv.frame_id = frame_id;
    inv.reply = responder;
    GVariant* text = g_variant_get_maybe(maybe_text);
    g_variant_unref(maybe_text);
    if (!text) {
        responder->reject(kNotText);
        return TRUE;
    }
    gsize size = 0;
    const char* chars = g_variant_get_string(text, &size);
    const bool ok = parse_message(chars, size, inv);
    g_variant_unref(text);
    if (ok) data->handler(std::move(inv));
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

std::size_t json_depth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    if (deepest > limit) return deepest;
                }
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

bool parse_message(const char* text, std::size_t size, Invocation& inv) {
    const std::string_view view(text, size);
    // The parsed value is copied and freed recursively: a message nested deep
    // enough would overflow the main thread's stack.
    if (json_depth(view, kMaxMessageDepth) > kMaxMessageDepth) {
        inv.reply->reject(kNotEnvelope);
        return false;
    }
    auto parsed = parse_message(view, inv.repeated_keys);
    if (parsed.is_discarded() || !parsed.is_object()) {
        inv.reply->reject(kNotEnvelope);
        return false;
    }
    auto cmd = parsed.find("cmd");
    if (cmd == parsed.end() || !cmd->is_string()) {
        inv.reply->reject(kNotEnvelope);
        return false;
    }
    inv.cmd = cmd->get<std::string>();
    auto args = parsed.find("args");
    inv.args = args != parsed.end() && args->is_object() ? std::move(*args) : Json::object();
    auto session = parsed.find("session");
    if (session != parsed.end() && session->is_string()) inv.session = session->get<std::string>();
    return true;
}

void install_ipc(WebKitWebView* view, std::string window_label, IpcHandler handler) {
    auto* data = new HandlerData{std::move(window_label), std::move(handler)};
    g_signal_connect_data(
        view, "user-message-received", G_CALLBACK(on_message), data,
        [](gpointer p, GClosure*) { delete static_cast<HandlerData*>(p); }, G_CONNECT_DEFAULT);
}

}  // namespace kestrova::shell
