#pragma once
// Serving the embedded assets on our own scheme. The answer for a path is
// computed by a pure function (testable without a window); the GTK glue only
// hands it to WebKit.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace kestrova::shell {

inline constexpr std::string_view kStyleNoncePlaceholder = "__KESTROVA_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__KESTROVA_SCRIPT_NONCE__";

struct AssetResponse {
    std::string path;  // the table key that answered
    std::string content_type;
    std::string body;
    std::optional<std::string> csp;  // only HTML responses carry a policy
};

struct AssetServer {
    const EmbeddedAssets* assets = nullptr;
    // Directive name followed by its sources, in policy order.
    std::vector<std::vector<std::string>> csp;
    // Fresh random nonce per placeholder; replaceable in tests.
    std::function<std::string()> make_nonce;

    // The answer for a request path (a query or fragment is ignored). Never
    // fails for a good table: the last fallback is index.html. Only keys of
    // the table are ever answered, so ".." or escapes cannot reach a file.
    std::optional<AssetResponse> serve(std::string_view request_path) const;
};

std::string percent_decode(std::string_view s);
std::string content_type_for(std::string_view path);
std::string random_nonce();

// Main thread only: registers the scheme as secure and CORS-enabled on the
// context and answers its requests from the server.
void register_asset_scheme(WebKitWebContext* context, const std::string& scheme, const AssetServer* server);

}  // namespace kestrova::shell
