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
    // A text answer handed over as it is, without a JSON value tree: for a
    // large answer the page parses itself. (Objects answered as values reach
    // the page with their keys in another order.)
    virtual void resolve_text(std::string text) { resolve(Json(std::move(text))); }
};

struct Invocation {
    std::string cmd;
    Json args;                 // always an object
    std::string window_label;  // the window whose page sent the call
    std::string origin;        // scheme://host of the sending page
    std::shared_ptr<Responder> reply;
};

using IpcHandler = std::function<void(Invocation)>;

// Main thread only.
void install_ipc(WebKitWebView* view, std::string window_label, IpcHandler handler);

}  // namespace kestrova::shell
