// Answers of our scheme over the fixture site: which table entry answers a
// request path, with which content type, and the policy of HTML pages.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_site.h"
#include "shell/scheme.h"

namespace kestrova::shell {
// Declared by hand here, so the signature has to stay in step with the definition. The servers
// below are given the address of the table it returns.
const EmbeddedAssets& fixture_embedded_assets() noexcept;
}

namespace fs = std::filesystem;
using namespace kestrova::shell;

namespace {

using kestrova::test::digest_source;
using kestrova::test::kSite;
using kestrova::test::read;

// Each inner list is a directive name followed by its sources. The order matters, because the
// tests compare the finished header as one exact string.
const std::vector<std::vector<std::string>> kPolicy = {
    {"default-src", "'self'", "kestrova:"},
    {"script-src", "'self'"},
    {"style-src", "'self'", "'unsafe-inline'"},
    {"object-src", "'none'"},
};

// Replaces the random nonces with "n1", "n2" and so on, so that a test can name the exact nonce it
// expects. The server's callback keeps the pointer, so the caller's counter has to outlive the
// server.
AssetServer server_with_counter(int* counter, std::vector<std::vector<std::string>> policy = kPolicy) {
    return AssetServer{&fixture_embedded_assets(), std::move(policy),
                       [counter] { return "n" + std::to_string(++*counter); }};
}

TEST(AssetScheme, each_request_path_is_answered_by_the_right_entry_with_its_content_type) {
    struct Case {
        std::string request;
        std::string key;
        std::string content_type;
    };
    const std::string html = "text/html; charset=utf-8";
    // The rows run from exact names to paths that match no entry. A path such as "/vendas" is not
    // refused but answered with the start page, which is why the climbing paths at the end expect
    // "/index.html" too. Only the answered key tells a found entry from this fallback.
    const Case cases[] = {
        {"/", "/index.html", html},
        {"", "/index.html", html},
        {"/index.html", "/index.html", html},
        {"/vendas", "/index.html", html},  // a route of the page
        {"/vendas/", "/index.html", html},
        {"/print/venda/42?paper=80mm&returnTo=%2Fvendas", "/index.html", html},
        {"/about", "/about.html", html},      // path + ".html"
        {"/about/", "/about.html", html},     // one trailing "/" dropped first
        {"/docs", "/docs/index.html", html},  // path + "/index.html"
        {"/docs/", "/docs/index.html", html},
        {"/%61bout.html", "/about.html", html},  // escapes decoded before the lookup
        {"/a%20b.txt", "/a b.txt", "text/plain"},
        {"/version.json?ts=1718850561000", "/version.json", "application/json"},  // the query is not the path
        {"/version.json#top", "/version.json", "application/json"},
        {"/version.json%3Fts=1", "/index.html", html},  // an escaped "?" is part of the name
        {"/assets/app-1a2b3c4d.js", "/assets/app-1a2b3c4d.js", "text/javascript"},
        {"/assets/app-1a2b3c4d.js/", "/assets/app-1a2b3c4d.js", "text/javascript"},
        {"/assets/chunk-0a0b0c0d.mjs", "/assets/chunk-0a0b0c0d.mjs", "text/javascript"},
        {"/assets/style-9f8e7d6c.css", "/assets/style-9f8e7d6c.css", "text/css"},
        {"/icons/mark.png", "/icons/mark.png", "image/png"},
        {"/favicon.ico", "/favicon.ico", "image/x-icon"},
        {"/fonts/Sora-Regular.otf", "/fonts/Sora-Regular.otf", "font/otf"},
        {"/picture.svg", "/picture.svg", "image/svg+xml"},
        // Nothing outside the table is ever answered, however the path climbs.
        {"/../index.html", "/index.html", html},
        {"/%2e%2e/%2e%2e/etc/passwd", "/index.html", html},
        {"/assets/..%2f..%2fCMakeLists.txt", "/index.html", html},
        {"/..%2f..%2ftests%2fhost%2fscheme_test.cpp", "/index.html", html},
    };
    int counter = 0;
    const AssetServer server = server_with_counter(&counter);
    for (const auto& c : cases) {
        auto r = server.serve(c.request);
        // Even a path without an entry has to produce a response, and the checks below dereference
        // it.
        ASSERT_TRUE(r.has_value()) << c.request;
        EXPECT_EQ(r->path, c.key) << c.request;
        EXPECT_EQ(r->content_type, c.content_type) << c.request;
        // HTML bodies are not compared with their files, because serving replaces their
        // placeholders with nonces. Other files have to arrive unchanged. The leading "/" is cut
        // off since joining an absolute path to kSite would throw kSite away.
        if (!c.key.ends_with(".html")) {
            EXPECT_EQ(r->body, read(kSite / c.key.substr(1))) << c.request;
        }
    }
}

TEST(AssetScheme, only_html_responses_carry_a_policy) {
    int counter = 0;
    const AssetServer server = server_with_counter(&counter);
    for (std::string_view path : {"/assets/app-1a2b3c4d.js", "/assets/style-9f8e7d6c.css", "/version.json",
                                  "/icons/mark.png", "/fonts/Sora-Regular.otf", "/picture.svg"}) {
        auto r = server.serve(path);
        ASSERT_TRUE(r.has_value()) << path;
        EXPECT_FALSE(r->csp.has_value()) << path;
    }
    EXPECT_TRUE(server.serve("/")->csp.has_value());
    // No entry is named "/vendas", so this shows that the policy follows the entry that answers
    // and not the text of the request.
    EXPECT_TRUE(server.serve("/vendas")->csp.has_value());
}

// index.html: its style nonce, every script file's digest, then the digest
// of its own inline script; another page's inline digests stay out.
TEST(AssetScheme, the_start_page_policy_lists_its_style_nonce_the_script_digests_and_its_inline_script) {
    int counter = 0;
    const AssetServer server = server_with_counter(&counter);
    auto r = server.serve("/index.html");
    ASSERT_TRUE(r && r->csp);
    // The digests come from the fixture files themselves, so editing a script needs no change
    // here. The order, app before chunk, is part of the expected header.
    const std::string scripts = digest_source(read(kSite / "assets/app-1a2b3c4d.js")) + " " +
                                digest_source(read(kSite / "assets/chunk-0a0b0c0d.mjs"));
    // A policy digest covers the exact characters between the script tags, so this text has to
    // equal the one in the page down to the last space.
    const std::string inline_digest = digest_source("document.documentElement.dataset.theme = 'dark';");
    // Starting from kPolicy, script-src gains two file digests and one inline digest, style-src
    // gains the first nonce made, and the other two directives stay as they were. Every directive
    // ends with ";", the last one included.
    EXPECT_EQ(*r->csp, "default-src 'self' kestrova:; script-src 'self' " + scripts + " " + inline_digest +
                           "; style-src 'self' 'unsafe-inline' 'nonce-n1'; object-src 'none';");
    // The nonce in the body has to equal the one in the header. Browsers ignore 'unsafe-inline'
    // once a nonce is listed, so a mismatch would drop the style block.
    EXPECT_NE(r->body.find("<style nonce=\"n1\">"), std::string::npos);
    EXPECT_EQ(r->body.find("__KESTROVA_"), std::string::npos);
}

TEST(AssetScheme, script_and_style_placeholders_get_nonces_of_their_own_kind) {
    int counter = 0;
    const AssetServer server = server_with_counter(&counter);
    auto r = server.serve("/about.html");
    ASSERT_TRUE(r && r->csp);
    // Two script placeholders, then one style placeholder, each a fresh nonce.
    EXPECT_NE(r->csp->find("script-src 'self' 'nonce-n1' 'nonce-n2' "), std::string::npos) << *r->csp;
    // One counter serves both kinds: the two scripts used up n1 and n2, so the style gets n3, and
    // it must appear under style-src alone.
    EXPECT_NE(r->csp->find("style-src 'self' 'unsafe-inline' 'nonce-n3';"), std::string::npos) << *r->csp;
    EXPECT_NE(r->csp->find(digest_source("window.about = 1;")), std::string::npos);
    // The start page's inline script must not be allowed here, so inline digests have to be kept
    // per page, unlike those of the script files.
    EXPECT_EQ(r->csp->find(digest_source("document.documentElement.dataset.theme = 'dark';")),
              std::string::npos);
    EXPECT_EQ(r->body.find("__KESTROVA_"), std::string::npos);
}

TEST(AssetScheme, self_is_added_to_script_and_style_sources_only_when_missing) {
    int counter = 0;
    const AssetServer server = server_with_counter(
        &counter, {{"default-src", "'none'"}, {"script-src", "https:"}, {"img-src", "data:"}});
    auto r = server.serve("/docs/index.html");
    ASSERT_TRUE(r && r->csp);
    const std::string scripts = digest_source(read(kSite / "assets/app-1a2b3c4d.js")) + " " +
                                digest_source(read(kSite / "assets/chunk-0a0b0c0d.mjs"));
    // script-src had only https:, so 'self' is put after it and before the digests. style-src was
    // absent from the policy and is appended at the end with 'self' alone. default-src keeps
    // 'none' and img-src gains nothing, which shows that the addition is limited to those two
    // directives.
    EXPECT_EQ(*r->csp, "default-src 'none'; script-src https: 'self' " + scripts +
                           "; img-src data:; style-src 'self';");
}

TEST(AssetScheme, two_loads_of_the_start_page_get_different_random_nonces) {
    // With a null callback the server makes its own nonces, which is the case the counter hides in
    // the other tests.
    const AssetServer server{&fixture_embedded_assets(), kPolicy, nullptr};
    auto first = server.serve("/");
    auto second = server.serve("/index.html");
    ASSERT_TRUE(first && second && first->csp && second->csp);
    // Only digits match, so a nonce of the counter's form, such as "n1", would fail the searches
    // below.
    const std::regex nonce("'nonce-([0-9]+)'");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(*first->csp, a, nonce));
    ASSERT_TRUE(std::regex_search(*second->csp, b, nonce));
    // Both requests are answered by the same entry, so a difference can only come from a nonce
    // made anew for each response.
    EXPECT_NE(a[1].str(), b[1].str());
    EXPECT_NE(first->body.find("nonce=\"" + a[1].str() + "\""), std::string::npos);
}

}  // namespace
