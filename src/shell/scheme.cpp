/*
 * Answers requests on a custom URI scheme from a table of brotli-compressed assets.
 * AssetServer::serve resolves the path, unpacks the body and, for HTML, fills in fresh nonces and
 * builds the Content-Security-Policy that lists them. on_request wraps the result in a WebKit
 * response, and register_asset_scheme connects it to a context.
 */
#include "shell/scheme.h"

#include <sodium.h>
#include <webkit2/webkit2.h>
#include <algorithm>

#include "shell/logging.h"

namespace kestrova::shell {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Replaces each occurrence of the placeholder by a fresh nonce and returns
// the nonces used, in order.
std::vector<std::string> replace_nonces(std::string& body, std::string_view placeholder,
                                        const std::function<std::string()>& make_nonce) {
    std::vector<std::string> used;
    std::size_t pos = 0;
    while ((pos = body.find(placeholder, pos)) != std::string::npos) {
        used.push_back(make_nonce());
        body.replace(pos, placeholder.size(), used.back());
        // Steps over the inserted nonce so the search goes on in the text behind it.
        pos += used.back().size();
    }
    return used;
}

// Joins the configured directives in their order, adding 'self' and the extra sources to
// script-src and style-src. A config of default-src 'self' with one script nonce 7 and no style
// extras gives "default-src 'self'; script-src 'self' 'nonce-7'; style-src 'self';".
std::string build_policy(const std::vector<std::vector<std::string>>& config,
                         const std::vector<std::string>& script_extra,
                         const std::vector<std::string>& style_extra) {
    std::string out;
    auto append_directive = [&](std::vector<std::string> d, const std::vector<std::string>& extra) {
        // The search starts behind the directive's name, so d must not be empty; the loop below
        // skips empty directives for that reason.
        if (std::find(d.begin() + 1, d.end(), "'self'") == d.end()) d.emplace_back("'self'");
        d.insert(d.end(), extra.begin(), extra.end());
        return d;
    };
    bool has_script = false, has_style = false;
    std::vector<std::vector<std::string>> directives;
    for (const auto& d : config) {
        if (d.empty()) continue;
        if (d[0] == "script-src") {
            directives.push_back(append_directive(d, script_extra));
            has_script = true;
        } else if (d[0] == "style-src") {
            directives.push_back(append_directive(d, style_extra));
            has_style = true;
        } else
            directives.push_back(d);
    }
    // Without a directive of their own, scripts and styles would fall back to default-src, which
    // does not carry the nonces and hashes.
    if (!has_script) directives.push_back(append_directive({"script-src"}, script_extra));
    if (!has_style) directives.push_back(append_directive({"style-src"}, style_extra));
    for (const auto& d : directives) {
        if (!out.empty()) out += ' ';
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (i) out += ' ';
            out += d[i];
        }
        out += ';';
    }
    return out;
}

}  // namespace

// Decodes once, left to right: "%41b" becomes "Ab" and "%2541" becomes "%41". An incomplete or
// non-hex escape is copied as it stands, and "+" is not turned into a space.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The match is case-sensitive, and an unknown ending gives the generic binary type. The result
// also decides whether serve treats the asset as a page with nonces and a policy.
std::string content_type_for(std::string_view path) {
    struct Kind {
        std::string_view ext, type;
    };
    static constexpr Kind kinds[] = {
        {".html", "text/html"}, {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},   {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},  {".ico", "image/x-icon"},      {".ttf", "font/ttf"},
        {".otf", "font/otf"},   {".woff2", "font/woff2"},      {".txt", "text/plain"},
    };
    for (const auto& k : kinds)
        if (ends_with(path, k.ext)) return std::string(k.type);
    return "application/octet-stream";
}

std::string random_nonce() {
    // The static makes sodium_init run once, before the first random bytes; it answers 1 when the
    // library was already initialised, which also counts as ready.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    std::uint64_t n = 0;
    randombytes_buf(&n, sizeof n);
    // 64 random bits written in decimal, so at most 20 digits and nothing that needs quoting in
    // HTML or in the policy.
    return std::to_string(n);
}

std::optional<AssetResponse> AssetServer::serve(std::string_view request_path) const {
    if (!assets) return std::nullopt;
    // Only the path names an asset: "/version.json?ts=…" is "/version.json".
    // The query is cut before decoding so an escaped "?" stays part of the name.
    request_path = request_path.substr(0, request_path.find_first_of("?#"));
    std::string path = percent_decode(request_path);
    // "/" becomes empty here and then "/index.html"; "/vendas/" becomes "/vendas". Just one
    // trailing slash is removed.
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty()) path = "index.html";
    if (path.front() != '/') path.insert(path.begin(), '/');

    const AssetTable& table = assets->table;
    const AssetEntry* entry = table.find(path);
    // "/vendas" is looked up as itself, then "/vendas.html", "/vendas/index.html" and finally
    // "/index.html". An unknown path therefore answers with the main page, not with an error, as
    // long as that page is in the table.
    for (const std::string& candidate : {path + ".html", path + "/index.html", std::string("/index.html")}) {
        if (entry) break;
        log(LogLevel::Debug, "kestrova::shell::scheme", "asset " + path + " not found, trying " + candidate);
        entry = table.find(candidate);
    }
    if (!entry) return std::nullopt;

    auto body = brotli_decompress(entry->data, entry->size, entry->original_size);
    if (!body) return std::nullopt;
    AssetResponse r;
    // From here on the path is that of the entry found, not the one requested, so the type and the
    // page's hashes belong to the file really sent.
    r.path = std::string(entry->path);
    r.content_type = content_type_for(entry->path);
    r.body = std::move(*body);
    if (r.content_type == "text/html") {
        auto nonce = make_nonce ? make_nonce : std::function<std::string()>(random_nonce);
        // The placeholders are replaced before the policy is built, because the policy must list
        // exactly the nonces now in the body.
        auto script_nonces = replace_nonces(r.body, kScriptNoncePlaceholder, nonce);
        auto style_nonces = replace_nonces(r.body, kStyleNoncePlaceholder, nonce);
        std::vector<std::string> script_extra, style_extra;
        for (const auto& n : script_nonces) script_extra.push_back("'nonce-" + n + "'");
        // Global script hashes go into the policy of each HTML page; those listed per page apply
        // only where the page's path equals the entry's.
        for (const auto& d : assets->hashes.global_scripts) script_extra.emplace_back(d);
        for (const auto& page : assets->hashes.pages)
            if (page.page == r.path)
                for (const auto& d : page.sources) script_extra.emplace_back(d);
        for (const auto& n : style_nonces) style_extra.push_back("'nonce-" + n + "'");
        r.csp = build_policy(csp, script_extra, style_extra);
        // Added last, since the test above compares with the bare type.
        r.content_type += "; charset=utf-8";
    }
    return r;
}

namespace {

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* server = static_cast<const AssetServer*>(user_data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto response = server->serve(path ? path : "");
    if (!response) {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    // The text moves to the heap because WebKit reads the stream after this function has returned.
    // The GBytes owns it and deletes it with its last reference; the stream holds one, so
    // body->size() is still valid after the unref below.
    auto* body = new std::string(std::move(response->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_content_type(resp, response->content_type.c_str());
    // The headers replace WebKit's own: without Content-Type here, fetch()
    // and Blob would see no type even though the page loads.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", response->content_type.c_str());
    if (response->csp)
        soup_message_headers_append(headers, "Content-Security-Policy", response->csp->c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // The response takes ownership of the headers, so they are not released here, unlike the
    // response and the stream.
    webkit_uri_scheme_response_set_http_headers(resp, headers);
    webkit_uri_scheme_request_finish_with_response(request, resp);
    g_object_unref(resp);
    g_object_unref(stream);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme, const AssetServer* server) {
    // The server is passed as a plain pointer with no destroy function: the caller keeps ownership
    // and must keep it alive while the context can send requests. The const_cast only fits the C
    // signature; on_request casts back to const.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                           const_cast<AssetServer*>(server), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace kestrova::shell
