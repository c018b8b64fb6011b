#pragma once
// The page's one door to the host: the script message handler "ipc" with
// reply. The page posts {"cmd": "<name>", "args": {...}}; the answer is one
// JSON value or one error string.
//
// Calls arrive on the main (GTK) thread. A Responder may be answered from any
// thread; the answer itself is handed to WebKit on the main loop.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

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
    std::string origin;        // scheme://host of the sending page
    std::shared_ptr<Responder> reply;
    std::vector<RepeatedKey> repeated_keys{};
};

// Parses one IPC message text; a text that is not JSON gives a discarded
// value. Repeated keys one level inside "args" are appended to repeated.
Json parse_message(std::string_view text, std::vector<RepeatedKey>& repeated);

using IpcHandler = std::function<void(Invocation)>;

// Main thread only.
void install_ipc(WebKitWebView* view, std::string window_label, IpcHandler handler);

}  // namespace kestrova::shell
