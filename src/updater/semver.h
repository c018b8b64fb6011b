#pragma once
// Semantic versions as the update check orders them: major, minor and patch
// as numbers, then the pre-release part (a version without one is the
// newer), then the build part (a version without one is the older). Only a
// strictly newer manifest version is offered, so 2.0.102-rc.1 never replaces
// 2.0.102, while 2.0.102+2 would.
//
// Pure; any thread.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::updater {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;
    std::vector<std::string> build;

    // "1.2.3-rc.1+b5"
    std::string text() const;
};

// Strict: no leading "v", no leading zeros in numbers, no empty identifiers.
std::optional<SemVer> parse_semver(std::string_view text);

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace kestrova::updater
