/*
 * Runs the updater's two blocking GETs. new_request sets what both share; fetch_manifest and
 * download then add their own limits and a write callback. A callback stops the transfer by
 * returning 0, which curl reports only as a write error, so it first leaves the real reason in a
 * struct that the caller reads before it looks at curl's code.
 */
#include "updater/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

#include "updater/texts.h"

namespace kestrova::updater {
namespace {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Headers = std::unique_ptr<curl_slist, ListDeleter>;

// Workers may arrive here together; call_once lets one of them initialise libcurl while the others
// wait for it to finish.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What every updater request shares: https only, checks on, redirects to
// https only, no signals (worker threads), the test CA when there is one.
Easy new_request(const Transport& t, const std::string& url, curl_slist* headers) {
    global_init();
    Easy e(curl_easy_init());
    // An empty handle is returned as it is, and both callers test for it.
    if (!e) return e;
    CURL* c = e.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, t.user_agent.c_str());
    // curl keeps this pointer and does not copy the list, so the caller's list must outlive the
    // transfer.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    if (!t.ca_pem.empty()) {
        // The copy flag makes curl take its own bytes, so neither the local blob nor the Transport
        // has to outlive this function.
        curl_blob blob{const_cast<char*>(t.ca_pem.data()), t.ca_pem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }
    return e;
}

// Prefers the text curl wrote for this very failure; when the buffer is empty or null, the general
// text for the code is used.
std::string request_error(const std::string& url, CURLcode rc, const char* detail) {
    std::string text = "error sending request for url (" + url + "): ";
    text += detail && *detail ? detail : curl_easy_strerror(rc);
    return text;
}

// No server reached at all, as opposed to a server that answered badly.
bool no_server_reached(CURL* c, CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return true;
        // A time-out alone does not tell whether a server was there. The connect time stays 0
        // until a connection is made, so 0 means none was reached, while 0.08 means a server
        // accepted and then went quiet.
        case CURLE_OPERATION_TIMEDOUT: {
            double connected = 0;
            curl_easy_getinfo(c, CURLINFO_CONNECT_TIME, &connected);
            return connected <= 0;
        }
        default:
            return false;
    }
}

struct ManifestSink {
    std::string body;
    bool too_large = false;
};

size_t on_manifest_bytes(char* data, size_t size, size_t n, void* p) {
    auto* sink = static_cast<ManifestSink*>(p);
    const size_t len = size * n;
    // Tested before appending, so the body never grows past the limit; a body of exactly 1 MiB
    // still passes. With 1,048,000 bytes held, a chunk of 1,000 would make 1,049,000, over
    // 1,048,576, and ends the transfer.
    if (sink->body.size() + len > kMaxManifestBytes) {
        sink->too_large = true;
        return 0;
    }
    sink->body.append(data, len);
    return len;
}

// Shared between download and its callback for one transfer. refused_status, too_large and
// sink_error each record why the callback returned 0.
struct DownloadState {
    CURL* curl = nullptr;
    const Sink* sink = nullptr;
    std::uint64_t max_bytes = 0;
    std::uint64_t received = 0;
    long refused_status = 0;
    bool too_large = false;
    std::optional<std::string> sink_error;
};

bool success(long status) { return status >= 200 && status <= 299; }

size_t on_package_bytes(char* data, size_t size, size_t n, void* p) {
    auto* st = static_cast<DownloadState*>(p);
    const size_t len = size * n;
    // The status is looked at before the bytes are, so the text of an error page is never passed
    // on as package data.
    long status = 0;
    curl_easy_getinfo(st->curl, CURLINFO_RESPONSE_CODE, &status);
    if (!success(status)) {
        st->refused_status = status;
        return 0;
    }
    // Counted before the sink is called, so the sink is never handed more than max_bytes in total.
    if (st->received + len > st->max_bytes) {
        st->too_large = true;
        return 0;
    }
    st->received += len;
    if (auto err = (*st->sink)(std::string_view(data, len))) {
        st->sink_error = std::move(err);
        return 0;
    }
    return len;
}

}  // namespace

Result<HttpAnswer> fetch_manifest(const Transport& transport, const std::string& url,
                                  std::optional<std::chrono::milliseconds> timeout, bool* unreachable) {
    // Cleared first, so that a failure before the request starts does not leave the caller's old
    // value standing.
    if (unreachable) *unreachable = false;
    // Declared before the handle so that it is destroyed after it, because the handle still points
    // to the list. download keeps the same order.
    Headers headers(curl_slist_append(nullptr, "Accept: application/json"));
    Easy e = new_request(transport, url, headers.get());
    if (!e) return fail(request_error(url, CURLE_FAILED_INIT, nullptr));
    CURL* c = e.get();
    ManifestSink sink;
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_manifest_bytes);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Refuses an announced length that is too large; the callback's own count covers a body sent
    // without one.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxManifestBytes));
    // A manifest that trickles is as stuck as one that never comes.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    if (timeout) {
        // Keeps the value within what curl's long can hold on platforms where long has 32 bits.
        const auto ms = std::min<std::int64_t>(timeout->count(), LONG_MAX);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(ms));
    }
    CURLcode rc = curl_easy_perform(c);
    // Looked at before the general test, since a stop by the callback would otherwise read as a
    // plain write error.
    if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED)
        return fail(request_error(url, rc, "the release manifest is larger than 1 MiB"));
    // A 404 or 500 is not a failure to curl here, so it passes this test and reaches the caller as
    // an answer with its status.
    if (rc != CURLE_OK) {
        if (unreachable) *unreachable = no_server_reached(c, rc);
        return fail(request_error(url, rc, detail));
    }
    HttpAnswer answer;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(sink.body);
    return answer;
}

// Sets no limit on the total time: a large package on a slow line may take as long as it needs,
// provided it connects in time and keeps above the minimum speed.
Result<Unit> download(const Transport& transport, const std::string& url, const DownloadLimits& limits,
                      const Sink& sink) {
    Headers headers(curl_slist_append(nullptr, "Accept: application/octet-stream"));
    Easy e = new_request(transport, url, headers.get());
    if (!e) return fail(request_error(url, CURLE_FAILED_INIT, nullptr));
    CURL* c = e.get();
    DownloadState st;
    st.curl = c;
    st.sink = &sink;
    // The callback and curl's own size limit both use this one cap.
    st.max_bytes = download_cap(limits);
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_package_bytes);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &st);
    // The package is taken as sent: a compressed transfer would hash other bytes.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limits.min_bytes_per_second);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(st.max_bytes));
    // Fewer, larger writes into the file and the hash.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
    CURLcode rc = curl_easy_perform(c);

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // The recorded reasons come before rc, which after a stop by the callback says only that
    // writing failed.
    if (st.refused_status)
        return fail(std::string(texts::kDownloadStatusPrefix) + status_text(st.refused_status));
    if (st.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
        // Tells which limit was met. A declared 10 MiB gives a cap of 11 MiB, below the default
        // 512 MiB, so the declared size is named; when the cap equals max_bytes, the general text
        // is used.
        if (limits.declared_bytes && st.max_bytes < limits.max_bytes)
            return fail(texts::larger_than_declared(*limits.declared_bytes));
        return fail(std::string(texts::kTooLarge));
    }
    if (st.sink_error) return fail(*st.sink_error);
    // Bytes received prove there was a connection, so this time-out is a stall.
    if (rc == CURLE_OPERATION_TIMEDOUT && st.received > 0) return fail(texts::stalled(limits.stall_seconds));
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        // No byte yet: either the connection never came (connect limit) or
        // the server went quiet after it; the second is a stall too.
        double connected = 0;
        curl_easy_getinfo(c, CURLINFO_CONNECT_TIME, &connected);
        if (connected > 0) return fail(texts::stalled(limits.stall_seconds));
    }
    if (rc != CURLE_OK) return fail(request_error(url, rc, detail));
    // A refusal without a body, such as an empty 404, never calls the callback, so the status has
    // to be tested here as well.
    if (!success(status)) return fail(std::string(texts::kDownloadStatusPrefix) + status_text(status));
    return Unit{};
}

std::uint64_t download_cap(const DownloadLimits& limits) {
    if (!limits.declared_bytes) return limits.max_bytes;
    const std::uint64_t declared = *limits.declared_bytes;
    // Compares against max_bytes less the margin because declared + margin could overflow for a
    // huge declared size; the inner min keeps the subtraction from going below zero when max_bytes
    // is under 1 MiB. With a 512 MiB maximum, 510 MiB gives 511 MiB, and 511 MiB or more gives 512
    // MiB.
    if (declared >= limits.max_bytes - std::min(limits.max_bytes, kDeclaredSizeMargin))
        return limits.max_bytes;
    return declared + kDeclaredSizeMargin;
}

std::string status_text(long status) {
    struct Phrase {
        long code;
        const char* text;
    };
    // The search below goes entry by entry, so the order is for readers only and a new code may be
    // added anywhere.
    static constexpr Phrase kPhrases[] = {
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    for (const auto& p : kPhrases)
        if (p.code == status) return std::to_string(status) + " " + p.text;
    return std::to_string(status);
}

}  // namespace kestrova::updater
