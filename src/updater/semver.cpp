/*
 * Parses, prints and orders semantic versions. parse_semver cuts the text from the right, first
 * the build part and then the pre-release part, so that three plain numbers must remain.
 * Pre-release and build identifiers stay as text, and compare_semver decides at comparison time
 * whether two of them count as numbers.
 */
#include "updater/semver.h"

#include <charconv>

namespace kestrova::updater {
namespace {

bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_identifier(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Refuses leading zeros, though "0" itself is valid, and values beyond 64 bits:
// "18446744073709551616" gives nothing instead of wrapping.
std::optional<std::uint64_t> number(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Keeps empty parts, so "1..2" gives "1", "" and "2" and the callers can reject the empty one. The
// parts are views into s.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

std::string join(const std::vector<std::string>& ids) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += '.';
        out += ids[i];
    }
    return out;
}

// Digits-only identifiers compare by value (then by length, for the build
// part where leading zeros are allowed) and sort before alphanumeric ones.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    bool an = is_digits(a), bn = is_digits(b);
    if (an && bn) {
        std::string_view av = a, bv = b;
        while (av.size() > 1 && av[0] == '0') av.remove_prefix(1);
        while (bv.size() > 1 && bv[0] == '0') bv.remove_prefix(1);
        // With leading zeros gone, the longer number is the larger, so "10" beats "9". Nothing is
        // converted, so the length of an identifier cannot cause overflow.
        if (av.size() != bv.size()) return av.size() <=> bv.size();
        if (auto c = av.compare(bv); c != 0) return c <=> 0;
        // Equal values: the one with more leading zeros is greater, so "01" sorts after "1" and
        // only identical texts are equal.
        return a.size() <=> b.size();
    }
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

// The first difference decides. If one list is the start of the other, the shorter is less: "rc"
// comes before "rc.1".
std::strong_ordering compare_list(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (auto c = compare_identifier(a[i], b[i]); std::is_neq(c)) return c;
    return a.size() <=> b.size();
}

}  // namespace

std::string SemVer::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) out += "-" + join(pre);
    if (!build.empty()) out += "+" + join(build);
    return out;
}

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    // Cut before looking for a dash, because a build part may contain one: "1.2.3+a-b" has no
    // pre-release.
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        for (auto id : split(core.substr(plus + 1), '.')) {
            if (!is_identifier(id)) return std::nullopt;
            v.build.emplace_back(id);
        }
        core = core.substr(0, plus);
    }
    // Only the first dash separates, so "1.2.3-rc-1" has the single identifier "rc-1".
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        for (auto id : split(core.substr(dash + 1), '.')) {
            // Unlike in the build part, a digits-only identifier must also pass number(), so
            // "rc.01" is refused.
            if (!is_identifier(id) || (is_digits(id) && !number(id))) return std::nullopt;
            v.pre.emplace_back(id);
        }
        core = core.substr(0, dash);
    }
    auto nums = split(core, '.');
    if (nums.size() != 3) return std::nullopt;
    auto major = number(nums[0]), minor = number(nums[1]), patch = number(nums[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return a.major <=> b.major;
    if (a.minor != b.minor) return a.minor <=> b.minor;
    if (a.patch != b.patch) return a.patch <=> b.patch;
    // Handled apart because compare_list would put the empty list first, making 1.0.0 older than
    // 1.0.0-rc.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto c = compare_list(a.pre, b.pre); std::is_neq(c)) return c;
    // Here the empty list sorting first is the wanted order: 1.0.0 comes before 1.0.0+1.
    return compare_list(a.build, b.build);
}

}  // namespace kestrova::updater
