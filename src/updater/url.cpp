/*
 * Parses an address with libcurl's URL API and hands back its normalised text and scheme as plain
 * strings, with curl's error text on failure. normalise_url is parse_url with the scheme dropped.
 */
#include "updater/url.h"

#include <curl/curl.h>

#include <memory>

namespace kestrova::updater {
namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct TextDeleter {
    void operator()(char* p) const { curl_free(p); }
};

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return fail("out of memory");
    // curl needs a NUL-terminated string, which a string_view does not promise.
    const std::string copy(text);
    // Schemes curl cannot fetch still parse, so an http:// address reaches
    // the https check and a made-up one gets that message too.
    CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
    char* raw = nullptr;
    if ((rc = curl_url_get(url.get(), CURLUPART_URL, &raw, 0)) != CURLUE_OK)
        return fail(curl_url_strerror(rc));
    // curl allocates the text and the caller must free it; owning it now covers the early return
    // below.
    std::unique_ptr<char, TextDeleter> whole(raw);
    char* scheme_raw = nullptr;
    if ((rc = curl_url_get(url.get(), CURLUPART_SCHEME, &scheme_raw, 0)) != CURLUE_OK)
        return fail(curl_url_strerror(rc));
    std::unique_ptr<char, TextDeleter> scheme(scheme_raw);
    ParsedUrl out{whole.get(), scheme.get()};
    // Changes ASCII letters only, independent of locale, so "HTTPS" compares equal to "https".
    for (char& c : out.scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

Result<std::string> normalise_url(std::string_view text) {
    auto parsed = parse_url(text);
    if (!parsed) return fail(parsed.error());
    return std::move(parsed.value().text);
}

}  // namespace kestrova::updater
