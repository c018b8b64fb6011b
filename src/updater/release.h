#pragma once
// The release manifest (latest.json) as the check reads it, and the form in
// which its release time reaches the page.
//
//   version (or name)   required semantic version
//   notes, pub_date     optional; a pub_date that is not RFC 3339 spoils the manifest
//   platforms           target key -> {url, signature, size}
//   url, signature      the single-platform form, used when platforms is absent
//   size                optional, beside url: the package's length in bytes; the
//                       download stops there and the free space is judged by it
//
// Pure; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include "platform/result.h"
#include "updater/semver.h"

namespace kestrova::updater {

struct ReleaseAsset {
    std::string url;  // normalised
    std::string signature;
    std::optional<std::uint64_t> size;  // declared length in bytes
};

struct Release {
    SemVer version;
    std::optional<std::string> notes;
    std::optional<std::string> date;  // already in the page's form
    std::map<std::string, ReleaseAsset> platforms;
    std::optional<ReleaseAsset> single;  // no platforms object
};

// A JSON value that is not a readable manifest gives the reason.
Result<Release> read_release(const nlohmann::json& manifest);

// "2025-03-01T09:30:00-03:00" -> "2025-03-01 9:30:00.0 -03:00:00"; nothing
// for a text that is not an RFC 3339 date-time.
std::optional<std::string> format_release_date(std::string_view rfc3339);

// The manifest entry for this program: the configured target only, else the
// system key with the package kind ("linux-x86_64-bin") and then the system
// key alone. Answers the key used and its entry, or the error text.
struct ChosenAsset {
    std::string target;
    ReleaseAsset asset;
};
Result<ChosenAsset> choose_asset(const Release& release, const std::optional<std::string>& target,
                                 std::string_view system_key);

// The installer kind appended to the system key for the first lookup.
inline constexpr std::string_view kPackageKind = "bin";

}  // namespace kestrova::updater
