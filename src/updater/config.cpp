/*
 * Turns the page's `config` argument into an Updater in two stages. read_desktop_updater_config
 * checks only the JSON shapes and copies the values as sent; build_desktop_updater then trims
 * them, compares them with the program's own base and normalises the addresses. Each stage ends at
 * its first fault, so the order of the tests decides which error the page sees.
 */
#include "updater/config.h"

#include <algorithm>
#include <cstdint>

#include "platform/text.h"
#include "shell/args.h"
#include "updater/texts.h"
#include "updater/url.h"

namespace kestrova::updater {
namespace {

constexpr std::string_view kConfigKey = "config";
constexpr std::string_view kRecordName = "struct DesktopUpdaterConfig";

std::string trimmed(std::string_view s) { return std::string(platform::trim_unicode_space(s)); }

}  // namespace

// Fields are read in the order endpoints, pubkey, target, timeoutMs, and the first bad one is
// reported. Blank strings and an empty endpoint list pass here and are dealt with by
// build_desktop_updater.
Result<DesktopUpdaterConfig> read_desktop_updater_config(const shell::Json& args, std::string_view command) {
    namespace a = shell::args;
    auto raw = a::value(args, command, kConfigKey);
    if (!raw) return fail(raw.error());
    const shell::Json& c = raw.value();
    auto bad = [&](const std::string& reason) { return fail(a::invalid(command, kConfigKey, reason)); };
    if (!c.is_object()) return bad(a::type_reason(c, kRecordName));

    DesktopUpdaterConfig out;
    auto endpoints = c.find("endpoints");
    if (endpoints == c.end()) return bad("missing field `endpoints`");
    if (!endpoints->is_array()) return bad(a::type_reason(*endpoints, "a sequence"));
    for (const auto& e : *endpoints) {
        if (!e.is_string()) return bad(a::type_reason(e, "a string"));
        out.endpoints.push_back(e.get<std::string>());
    }
    auto pubkey = c.find("pubkey");
    if (pubkey == c.end()) return bad("missing field `pubkey`");
    if (!pubkey->is_string()) return bad(a::type_reason(*pubkey, "a string"));
    out.pubkey = pubkey->get<std::string>();

    // An optional field that is absent or null is not given.
    if (auto t = c.find("target"); t != c.end() && !t->is_null()) {
        if (!t->is_string()) return bad(a::type_reason(*t, "a string"));
        out.target = t->get<std::string>();
    }
    if (auto t = c.find("timeoutMs"); t != c.end() && !t->is_null()) {
        // A non-negative integer may be stored as signed or unsigned, and both are taken: 5000
        // passes either way, -1 gets the "invalid value" text and 1.5 the type error.
        if (t->is_number_unsigned() || (t->is_number_integer() && t->get<std::int64_t>() >= 0)) {
            out.timeout_ms = t->get<std::uint64_t>();
        } else if (t->is_number_integer()) {
            return bad("invalid value: " + a::unexpected(*t) + ", expected u64");
        } else {
            return bad(a::type_reason(*t, "u64"));
        }
    }
    return out;
}

std::vector<std::string> clean_update_endpoints(const std::vector<std::string>& endpoints) {
    std::vector<std::string> out;
    for (const auto& e : endpoints) {
        std::string t = trimmed(e);
        if (!t.empty()) out.push_back(std::move(t));
    }
    return out;
}

Result<std::vector<std::string>> parse_update_endpoints(const std::vector<std::string>& cleaned) {
    std::vector<std::string> out;
    for (const auto& e : cleaned) {
        auto url = normalise_url(e);
        if (!url) return fail(texts::invalid_endpoint(e));
        out.push_back(std::move(url).value());
    }
    return out;
}

Result<Updater> build_desktop_updater(const UpdaterBase& base, const DesktopUpdaterConfig& config) {
    const std::vector<std::string> cleaned = clean_update_endpoints(config.endpoints);
    const std::string key = trimmed(config.pubkey);
    if (cleaned.empty()) return fail(std::string(texts::kNoEndpoints));
    if (key.empty()) return fail(std::string(texts::kNoKey));
    // Both sides are trimmed, so a trailing line break in either does not count as another key.
    if (key != trimmed(base.pubkey)) return fail(std::string(texts::kForeignKey));

    Updater u;
    if (config.target) {
        std::string t = trimmed(*config.target);
        // A blank target counts as not given.
        if (!t.empty()) u.target = std::move(t);
    }
    // Zero means no time-out, the same as an absent field. The clamp is needed because the
    // millisecond count is signed: the largest u64 would otherwise turn into -1.
    if (config.timeout_ms && *config.timeout_ms != 0)
        u.timeout = std::chrono::milliseconds(
            static_cast<std::int64_t>(std::min<std::uint64_t>(*config.timeout_ms, std::uint64_t{INT64_MAX})));

    // All entries are parsed before any scheme is tested, so an http entry followed by a malformed
    // one gives the malformed one's error.
    std::vector<ParsedUrl> parsed;
    for (const auto& e : cleaned) {
        auto url = parse_url(e);
        if (!url) return fail(texts::invalid_endpoint(e));
        parsed.push_back(std::move(url).value());
    }
    for (auto& p : parsed) {
        // One entry that is not https fails the whole configuration; it is not skipped in favour
        // of the others.
        if (p.scheme != "https") return fail(std::string(texts::kInsecureEndpoint));
        u.endpoints.push_back(std::move(p.text));
    }

    auto current = parse_semver(base.current_version);
    if (!current) return fail("the running version `" + base.current_version + "` is not a semantic version");
    u.current = std::move(*current);
    u.pubkey = key;
    u.system_key = base.system_key;
    u.ca_pem = base.ca_pem;
    return u;
}

}  // namespace kestrova::updater
