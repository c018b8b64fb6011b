/*
 * Turns the manifest JSON into a Release and picks the entry that fits this program. read_release
 * validates each field it uses and stops at the first fault with a text naming it; URLs are
 * normalised and the date is rewritten on the way in. The result holds either the platforms map or
 * the single asset, and choose_asset relies on that to decide whether keys matter at all.
 */
#include "updater/release.h"

#include "updater/texts.h"
#include "updater/url.h"

namespace kestrova::updater {
namespace {

using nlohmann::json;

// Reads exactly n digits at the given position, false if the text is too short or holds another
// character. out may be partly filled on failure.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// 2000 is a leap year, 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table.
int days_in(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

std::string two(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Keeps three outcomes apart: absent or null gives an empty optional, a string gives its value,
// and another type is a failure.
Result<std::optional<std::string>> optional_text(const json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return fail(std::string("invalid type for `") + key + "`, expected a string");
    return std::optional<std::string>(it->get<std::string>());
}

// where names the entry in error texts. Wrong types are reported before missing fields, and an
// empty url string counts as present and is left to normalise_url.
Result<ReleaseAsset> read_asset(const json& entry, const std::string& where) {
    if (!entry.is_object()) return fail("invalid type for " + where + ", expected a map");
    auto url = optional_text(entry, "url");
    if (!url) return fail(url.error());
    auto signature = optional_text(entry, "signature");
    if (!signature) return fail(signature.error());
    if (!url.value()) return fail("missing field `url` in " + where);
    if (!signature.value()) return fail("missing field `signature` in " + where);
    auto parsed = normalise_url(*url.value());
    if (!parsed) return fail("invalid `url` in " + where + ": " + parsed.error());
    ReleaseAsset asset{parsed.value(), *signature.value(), std::nullopt};
    auto size = entry.find("size");
    if (size != entry.end() && !size->is_null()) {
        // The JSON library keeps signed and unsigned integers apart, so both are accepted if not
        // negative. A float such as 5.0 is refused even though it is whole.
        const bool whole =
            size->is_number_unsigned() || (size->is_number_integer() && size->get<std::int64_t>() >= 0);
        if (!whole) return fail("invalid `size` in " + where + ", expected a whole number of bytes");
        asset.size = size->get<std::uint64_t>();
    }
    return asset;
}

}  // namespace

// Checks the fixed first 19 characters by position, then an optional fraction, then a mandatory
// offset. The time is not converted to another zone: "2025-03-01T09:30:00.250-03:00" gives
// "2025-03-01 9:30:00.25 -03:00:00".
std::optional<std::string> format_release_date(std::string_view s) {
    int year, month, day, hour, minute, second;
    // The length test must come before the first direct index, s[4]; the later ones rely on it.
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
        !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
        return std::nullopt;
    // The month range is tested first because days_in must not see a month outside it. A leap
    // second, 60, is refused.
    if (month < 1 || month > 12 || day < 1 || day > days_in(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    std::size_t at = 19;
    std::string fraction;
    if (at < s.size() && s[at] == '.') {
        ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') fraction += s[at++];
        if (fraction.empty()) return std::nullopt;
        if (fraction.size() > 9) fraction.resize(9);  // nanoseconds are the finest the form keeps
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // Trailing zeros were dropped, so ".250" is now "25", while ".000" or no fraction at all ends
    // as "0".
    if (fraction.empty()) fraction = "0";
    if (at >= s.size()) return std::nullopt;
    char sign = '+';
    int off_h = 0, off_m = 0;
    if (s[at] == 'Z' || s[at] == 'z') {
        ++at;
    } else if (s[at] == '+' || s[at] == '-') {
        sign = s[at];
        if (!digits(s, at + 1, 2, off_h) || at + 3 >= s.size() || s[at + 3] != ':' ||
            !digits(s, at + 4, 2, off_m) || off_h > 23 || off_m > 59)
            return std::nullopt;
        at += 6;
        // "-00:00" is written as "+00:00".
        if (off_h == 0 && off_m == 0) sign = '+';
    } else {
        return std::nullopt;
    }
    // Text left after the offset makes the whole date invalid.
    if (at != s.size()) return std::nullopt;
    std::string y = std::to_string(year);
    while (y.size() < 4) y = "0" + y;
    return y + "-" + two(month) + "-" + two(day) + " " + std::to_string(hour) + ":" + two(minute) + ":" +
           two(second) + "." + fraction + " " + sign + two(off_h) + ":" + two(off_m) + ":00";
}

Result<Release> read_release(const json& m) {
    if (!m.is_object()) return fail("invalid type: expected a map for the release manifest");
    Release r;
    auto it = m.find("version");
    // name is consulted only when version is absent; a version that is null or not a string is an
    // error.
    if (it == m.end()) it = m.find("name");
    if (it == m.end()) return fail("missing field `version`");
    if (!it->is_string()) return fail("invalid type for `version`, expected a string");
    auto version = parse_semver(it->get<std::string>());
    if (!version) return fail("invalid semantic version `" + it->get<std::string>() + "`");
    r.version = std::move(*version);

    auto notes = optional_text(m, "notes");
    if (!notes) return fail(notes.error());
    r.notes = notes.value();
    auto date = optional_text(m, "pub_date");
    if (!date) return fail(date.error());
    if (date.value()) {
        r.date = format_release_date(*date.value());
        if (!r.date) return fail("invalid `pub_date`: not an RFC 3339 date-time");
    }

    auto platforms = m.find("platforms");
    // A null platforms counts as absent and falls to the single form. An empty map does not: it
    // gives a release with no assets, for which choose_asset then fails.
    if (platforms != m.end() && !platforms->is_null()) {
        if (!platforms->is_object()) return fail("invalid type for `platforms`, expected a map");
        for (const auto& [key, entry] : platforms->items()) {
            auto asset = read_asset(entry, "platform `" + key + "`");
            // One unreadable entry rejects the whole manifest, even if it is for another system.
            if (!asset) return fail(asset.error());
            r.platforms.emplace(key, std::move(asset).value());
        }
        return r;
    }
    auto single = read_asset(m, "the release manifest");
    if (!single) return fail(single.error());
    r.single = std::move(single).value();
    return r;
}

Result<ChosenAsset> choose_asset(const Release& release, const std::optional<std::string>& target,
                                 std::string_view system_key) {
    const std::string with_kind = std::string(system_key) + "-" + std::string(kPackageKind);
    // A single asset fits any target; the configured target or the system key is only passed back
    // as its label.
    if (release.single) return ChosenAsset{target.value_or(std::string(system_key)), *release.single};
    // A configured target has no fallback, so a missing key is an error here.
    if (target) {
        auto it = release.platforms.find(*target);
        if (it == release.platforms.end()) return fail(texts::target_not_found(*target));
        return ChosenAsset{*target, it->second};
    }
    // The key with the kind goes first, so a manifest with both "linux-x86_64-bin" and
    // "linux-x86_64" yields the former.
    for (const std::string& key : {with_kind, std::string(system_key)}) {
        auto it = release.platforms.find(key);
        if (it != release.platforms.end()) return ChosenAsset{key, it->second};
    }
    return fail(texts::fallback_targets_not_found(with_kind, system_key));
}

}  // namespace kestrova::updater
