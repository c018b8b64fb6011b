#pragma once
// The page's one door to the host: the web-process extension (src/webext,
// carried by the program: shell/web_extension.h)
// gives each frame `__kestrovaIpc.postMessage(text)`, which reaches the view
// as a user message carrying what WebKit says of the sending frame (its id,
// whether it is the top frame, its address). The page posts
// {"cmd": "<name>", "args": {...}}; the answer is one JSON value or one error
// string. The sender's facts never come from the message body.
//
// Calls arrive on the main (GTK) thread. A Responder may be answered from any
// thread; the answer itself is handed to WebKit on the main loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GVariant GVariant;

namespace kestrova::shell {

// Bridge values keep the order of object keys (a selected row keeps its
// column order); nlohmann::json converts to it implicitly.
using Json = nlohmann::ordered_json;

class Responder {
public:
    virtual ~Responder() = default;
    // Only the first answer counts; later ones are ignored.
    virtual void resolve(Json value) = 0;
    virtual void reject(std::string text) = 0;
    // An answer that is already JSON text, handed over as it is: the page's
    // binding builds the values from it once, keys in the text's order,
    // without a value tree here or a second parse in the page. The caller
    // vouches that the text is one JSON value.
    // By value: the shared-memory override keeps the text, which the caller moves in.
    virtual void resolve_text(std::string text) {  // NOLINT(performance-unnecessary-value-param)
        auto value = Json::parse(text, nullptr, false);
        if (value.is_discarded()) return reject("the host's answer is not JSON");
        resolve(std::move(value));
    }
};

// A key given twice inside an object that is the value of one of the call's
// top-level argument keys ({"args": {"a": 1, "a": 2}} gives {"args", "a"}).
// The parsed value keeps the last of the two, so record readers that must
// refuse a repeated field learn of it only from here.
struct RepeatedKey {
    std::string outer;
    std::string key;
    bool operator==(const RepeatedKey&) const = default;
};

struct Invocation {
    std::string cmd;
    Json args;                 // always an object
    std::string window_label;  // the window whose page sent the call
    std::string origin;        // scheme://host of the sending frame's document
    std::shared_ptr<Responder> reply;
    bool top_frame = true;  // false: sent from a frame inside the page
    std::uint64_t frame_id = 0;
    std::vector<RepeatedKey> repeated_keys{};
    // The session token the page sends beside the call ("session" next to
    // "cmd"); empty when it sent none. Only the bridge's gate reads it.
    std::string session{};
};

// The parameters of a reply, "(bs)": whether it is an answer (or a refusal)
// and its text, invalid UTF-8 made U+FFFD. A floating reference; the text
// is not copied when it is valid.
GVariant* reply_parameters(bool ok, std::string text);

// Parses one IPC message text; a text that is not JSON gives a discarded
// value. Repeated keys one level inside "args" are appended to repeated.
Json parse_message(std::string_view text, std::vector<RepeatedKey>& repeated);

using IpcHandler = std::function<void(Invocation)>;

// Messages nested deeper than this are refused before anything recursive is
// built from them; the page never sends more than a few levels.
inline constexpr std::size_t kMaxMessageDepth = 512;

// The deepest nesting of arrays and objects in a JSON text, counting no
// further than limit + 1 (strings are skipped, so brackets inside them do not
// count). Malformed text is the parser's to refuse.
std::size_t json_depth(std::string_view text, std::size_t limit);

// Turns one message text into the call, or answers it with the refusal.
// Split from the WebKit glue so the wire checks can be tested.
bool parse_message(const char* text, std::size_t size, Invocation& inv);

// Main thread only.
void install_ipc(WebKitWebView* view, std::string window_label, IpcHandler handler);

}  // namespace kestrova::shell
