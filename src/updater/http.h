#pragma once
// The updater's two kinds of request, over libcurl, https only.
//
// Certificates are always checked (against the system store, or the test
// build's CA); redirects are followed to https addresses only, at most 5.
// A manifest answer is held in memory up to 1 MiB; the package streams to a
// sink chunk by chunk, so memory does not grow with its size.
//
// Blocking: call from a worker, never the GTK thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kestrova::updater {

struct Transport {
    std::string ca_pem;  // empty: the system store
    std::string user_agent;
};

inline constexpr std::size_t kMaxManifestBytes = std::size_t{1024} * 1024;

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// A failed request (no connection, time-out, a body over the limit) is the
// error; any status is an answer. *unreachable (when given) tells whether
// the failure was that no server could be reached at all: no name
// resolution, no route, nothing listening, no connection within the limit.
// A shop without internet meets exactly these.
Result<HttpAnswer> fetch_manifest(const Transport& transport, const std::string& url,
                                  std::optional<std::chrono::milliseconds> timeout,
                                  bool* unreachable = nullptr);

// What the release step writes as `size` is the length of the file it
// signs, so an honest package never runs past it. The margin spares a size
// written by hand and rounded down to whole mebibytes, while a wrong or
// hostile server can put at most 1 MiB more than promised beside the
// program before the download is refused.
inline constexpr std::uint64_t kDeclaredSizeMargin = std::uint64_t{1024} * 1024;

struct DownloadLimits {
    std::chrono::seconds connect{30};
    long stall_seconds = 30;  // below min_speed for this long ends it
    long min_bytes_per_second = 1024;
    std::uint64_t max_bytes = std::uint64_t{512} * 1024 * 1024;  // whatever the manifest says
    std::optional<std::uint64_t> declared_bytes;                 // the manifest's `size`
};

// Where the download stops: the declared size and its margin, never above
// max_bytes.
std::uint64_t download_cap(const DownloadLimits& limits);

// Receives each chunk; answers an error text to stop the download.
using Sink = std::function<std::optional<std::string>(std::string_view chunk)>;

// GET with Accept: application/octet-stream. A status outside 200..299 ends
// it before any byte reaches the sink: "Download request failed with status:
// 404 Not Found". A stall, an over-size body (announced or counted: past the
// declared size, or past max_bytes) and a sink error each end it with their
// own text.
Result<Unit> download(const Transport& transport, const std::string& url, const DownloadLimits& limits,
                      const Sink& sink);

// "404 Not Found"; a code without a known phrase is the number alone.
std::string status_text(long status);

}  // namespace kestrova::updater
