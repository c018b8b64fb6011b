// The update configuration: how the page's `config` is read, and the
// construction's checks in their order, with the built-in key the only key
// that may verify an update.
#include <gtest/gtest.h>

#include "app/app_context.h"
#include "platform/program_swap.h"
#include "shell/args.h"
#include "updater/commands.h"
#include "updater/config.h"
#include "updater/texts.h"

namespace kestrova::updater {
namespace {

using shell::Json;

// Serves both as the built-in key in base() and as the key config_with sends by default, so a case
// passes the key check unless it passes a key of its own.
constexpr char kKey[] = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk=";
constexpr char kCommand[] = "desktop_check_update";

UpdaterBase base() { return UpdaterBase{"2.0.102", kKey, "linux-x86_64", ""}; }

// Builds the arguments as the page sends them, with both required fields present. The parameters
// are Json rather than text so that a case can put in a wrong type, such as a number among the
// endpoints or a null key.
Json config_with(Json endpoints, Json pubkey = kKey) {
    return Json{{"config", {{"endpoints", std::move(endpoints)}, {"pubkey", std::move(pubkey)}}}};
}

// Runs the two stages in sequence, reading and then construction. A read failure gets the prefix
// "read: ", so it can never match a construction text that a case expects.
Result<Updater> build(const Json& args) {
    auto config = read_desktop_updater_config(args, kCommand);
    if (!config) return fail("read: " + config.error());
    return build_desktop_updater(base(), config.value());
}

struct ReadCase {
    const char* name;
    Json args;
    std::string error;  // empty: read succeeds
};

TEST(UpdaterConfig, ill_typed_or_missing_config_fails_with_the_dispatcher_texts) {
    // Shared by the cases whose `config` key is present but wrong. A `config` that is missing
    // altogether has a text of its own, without this prefix.
    const std::string prefix = "invalid args `config` for command `desktop_check_update`: ";
    // Null is treated by field: for `config` and `pubkey` it is a type error, while for the
    // optional `target` and `timeoutMs` it counts as absent. Numbers are told apart too: -1 is an
    // integer out of range, so an invalid value, and 1.5 is an invalid type.
    const ReadCase cases[] = {
        {"no config", Json::object(), "command desktop_check_update missing required key config"},
        {"config null", Json{{"config", nullptr}},
         prefix + "invalid type: null, expected struct DesktopUpdaterConfig"},
        {"config a text", Json{{"config", "x"}},
         prefix + "invalid type: string \"x\", expected struct DesktopUpdaterConfig"},
        {"no endpoints", Json{{"config", {{"pubkey", kKey}}}}, prefix + "missing field `endpoints`"},
        {"no pubkey", Json{{"config", {{"endpoints", Json::array()}}}}, prefix + "missing field `pubkey`"},
        {"endpoints a single text", config_with("https://a/latest.json"),
         prefix + "invalid type: string \"https://a/latest.json\", expected a sequence"},
        {"an endpoint that is a number", config_with(Json::array({"https://a/latest.json", 5})),
         prefix + "invalid type: integer `5`, expected a string"},
        {"pubkey null", config_with(Json::array(), nullptr),
         prefix + "invalid type: null, expected a string"},
        {"negative timeout",
         Json{{"config", {{"endpoints", Json::array()}, {"pubkey", kKey}, {"timeoutMs", -1}}}},
         prefix + "invalid value: integer `-1`, expected u64"},
        {"fractional timeout",
         Json{{"config", {{"endpoints", Json::array()}, {"pubkey", kKey}, {"timeoutMs", 1.5}}}},
         prefix + "invalid type: floating point `1.5`, expected u64"},
        {"target a number", Json{{"config", {{"endpoints", Json::array()}, {"pubkey", kKey}, {"target", 3}}}},
         prefix + "invalid type: integer `3`, expected a string"},
        {"null optionals are absent",
         Json{
             {"config",
              {{"endpoints", Json::array()}, {"pubkey", kKey}, {"target", nullptr}, {"timeoutMs", nullptr}}}},
         ""},
    };
    // An unexpected success is compared as "<read>", so the mismatch is reported readably and
    // error() is not asked of a result that holds a value.
    for (const auto& c : cases) {
        auto r = read_desktop_updater_config(c.args, kCommand);
        if (c.error.empty())
            EXPECT_TRUE(r.ok()) << c.name << ": " << (r ? "" : r.error());
        else
            EXPECT_EQ(r ? std::string("<read>") : r.error(), c.error) << c.name;
    }
}

TEST(UpdaterConfig, the_snake_case_time_out_key_is_ignored) {
    auto args = config_with(Json::array({"https://a.example/latest.json"}));
    // Only the camel-case `timeoutMs` is read. The 5000 here causes no error either: construction
    // succeeds and the timeout stays empty.
    args["config"]["timeout_ms"] = 5000;
    auto u = build(args);
    ASSERT_TRUE(u) << u.error();
    EXPECT_FALSE(u.value().timeout);
}

struct BuildCase {
    const char* name;
    Json endpoints;
    std::string key;
    std::string error;
};

TEST(UpdaterConfig, construction_checks_run_in_order_with_their_texts) {
    const std::string good = "https://atualizacoes.example/pdv/latest.json";
    // Blank means Unicode white space, not just ASCII: an entry of U+3000 alone is dropped, and a
    // U+00A0 before the key is trimmed before the comparison.
    const BuildCase cases[] = {
        // Endpoints first, even when the key is blank too.
        {"nothing at all", Json::array(), "", std::string(texts::kNoEndpoints)},
        {"blank entries only", Json::array({"", "  \t", "\u3000"}), kKey, std::string(texts::kNoEndpoints)},
        {"a key of blanks and line breaks", Json::array({good}), " \n\r\n ", std::string(texts::kNoKey)},
        {"another key", Json::array({good}), "b3RoZXIga2V5", std::string(texts::kForeignKey)},
        {"a key that is not base64 at all", Json::array({good}), "not base64!",
         std::string(texts::kForeignKey)},
        // The key is checked before any address: a foreign key with a bad address names the key.
        {"another key and a bad address", Json::array({"latest.json"}), "b3RoZXIga2V5",
         std::string(texts::kForeignKey)},
        {"a bare file name after a good address", Json::array({good, "latest.json"}), kKey,
         "Endpoint inválido: latest.json"},
        {"the entry is named as cleaned", Json::array({"  ftp//x  "}), kKey, "Endpoint inválido: ftp//x"},
        {"http after the URL check", Json::array({"http://atualizacoes.example/latest.json"}), kKey,
         std::string(texts::kInsecureEndpoint)},
        {"a bad address after an http one still names the address",
         Json::array({"http://a.example/", "nada"}), kKey, "Endpoint inválido: nada"},
        {"the built-in key with white space around it", Json::array({good}),
         std::string("\u00a0") + kKey + "\n", ""},
    };
    for (const auto& c : cases) {
        // The key is always passed explicitly here, since the default of config_with would hide
        // the blank and foreign key cases.
        auto u = build(config_with(c.endpoints, c.key));
        if (c.error.empty())
            EXPECT_TRUE(u.ok()) << c.name << ": " << (u ? "" : u.error());
        else
            EXPECT_EQ(u ? std::string("<built>") : u.error(), c.error) << c.name;
    }
}

// Three entries go in and one comes out: the two blank ones are dropped without an error, and the
// first loses its two leading spaces and its trailing space and tab.
TEST(UpdaterConfig, blank_entries_go_and_the_one_address_loses_its_blanks) {
    auto u = build(config_with(Json::array({"  https://a.example/pdv/latest.json \t", "", "   "})));
    ASSERT_TRUE(u) << u.error();
    EXPECT_EQ(u.value().endpoints, std::vector<std::string>{"https://a.example/pdv/latest.json"});
    EXPECT_EQ(u.value().current.text(), "2.0.102");
    EXPECT_EQ(u.value().pubkey, kKey);
}

// The optional fields are normalised: a target is trimmed and a blank one becomes absent, and a
// timeout of 0 means none, while 1 is already kept as one millisecond.
TEST(UpdaterConfig, target_and_time_out_are_taken_only_when_they_say_something) {
    struct Case {
        Json target;
        Json timeout;
        std::optional<std::string> want_target;
        std::optional<long long> want_ms;
    };
    const Case cases[] = {
        {"   ", 0, std::nullopt, std::nullopt},
        {"  linux-x86_64-bin ", 180000, "linux-x86_64-bin", 180000},
        {nullptr, nullptr, std::nullopt, std::nullopt},
        {"", 1, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        auto args = config_with(Json::array({"https://a.example/latest.json"}));
        // The keys are written even when the value is null, so that row covers keys that are
        // present and null, not keys left out.
        args["config"]["target"] = c.target;
        args["config"]["timeoutMs"] = c.timeout;
        auto u = build(args);
        ASSERT_TRUE(u) << u.error();
        EXPECT_EQ(u.value().target, c.want_target) << c.target.dump();
        // Turning the duration into an optional count lets one comparison cover both absence and
        // the exact number of milliseconds.
        EXPECT_EQ(u.value().timeout ? std::optional<long long>(u.value().timeout->count()) : std::nullopt,
                  c.want_ms)
            << c.timeout.dump();
    }
}

// Only a test build may trust another CA; the shipped one uses the system
// store, and the page cannot bring a key of its own.
TEST(UpdaterConfig, the_shipped_build_trusts_the_system_store_and_its_own_key_and_platform) {
    const app::AppContext ctx = app::build_app_context(shell::EmbeddedAssets{});
    const UpdaterBase b = app::updater_base(ctx);
    EXPECT_EQ(b.ca_pem, "");
    EXPECT_EQ(b.pubkey, ctx.config.updater.pubkey);
    EXPECT_EQ(b.current_version, ctx.package.version);
    // The platform key must agree in two places, the configuration and the platform layer; a
    // change to only one of them fails here.
    EXPECT_EQ(b.system_key, ctx.config.updater.platform);
    EXPECT_EQ(b.system_key, platform::system_update_key());
}

}  // namespace
}  // namespace kestrova::updater
