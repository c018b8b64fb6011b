// The update check: semantic order, the manifest's date form, and the
// endpoint walk against a loopback HTTPS server with a test CA.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge_harness.h"
#include "shell/logging.h"
#include "update_server.h"
#include "updater/commands.h"
#include "updater/release.h"
#include "updater/semver.h"
#include "updater/texts.h"

namespace kestrova::updater {
namespace {

using shell::Json;
using testing::Route;
using testing::UpdateServer;

// Serves as the program's built-in key and as the "pubkey" of the configuration; the last test
// searches the log for it.
constexpr char kKey[] = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk=";

// Two rows are easy to get wrong. 2.0.102-rc.1 comes before 2.0.102 and is not offered. 2.0.102+7
// counts as newer, so this comparison also orders build metadata, which the precedence rules of
// semantic versioning leave out.
TEST(UpdaterSemver, only_a_strictly_newer_version_compares_greater) {
    struct Case {
        const char* offered;
        bool newer;
    };
    const Case cases[] = {
        {"2.0.103", true},       {"2.0.102", false},     {"2.0.101", false},
        {"2.0.102-rc.1", false}, {"2.1.0", true},        {"10.0.0", true},
        {"2.0.102+7", true},     {"2.0.103-rc.1", true}, {"1.99.999", false},
    };
    const SemVer running = *parse_semver("2.0.102");
    for (const auto& c : cases) {
        auto v = parse_semver(c.offered);
        ASSERT_TRUE(v) << c.offered;
        EXPECT_EQ(compare_semver(*v, running) == std::strong_ordering::greater, c.newer) << c.offered;
    }
}

// Compares neighbours in an ascending list. alpha before alpha.1 shows the shorter one first,
// alpha.1 before alpha.beta shows numbers before words, and beta.2 before beta.11 shows that
// numbers compare by value and not as text. The finished release comes after its candidates.
TEST(UpdaterSemver, pre_release_parts_order_numbers_before_words_and_shorter_first) {
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
    for (std::size_t i = 1; i < std::size(ascending); ++i)
        EXPECT_EQ(compare_semver(*parse_semver(ascending[i - 1]), *parse_semver(ascending[i])),
                  std::strong_ordering::less)
            << ascending[i - 1] << " < " << ascending[i];
}

TEST(UpdaterSemver, malformed_versions_are_not_versions) {
    for (const char* bad : {"", "2.0", "v2.0.102", "2.0.102.1", "02.0.1", "2.0.1-", "2.0.1-rc..1", "2.0.1+",
                            "2.0.1-01", " 2.0.1", "2.0.x"})
        EXPECT_FALSE(parse_semver(bad)) << bad;
    // Leading zeros are refused in the version numbers and in numeric pre-release parts, as in
    // "02.0.1" and "2.0.1-01", but build metadata may have them: "b.07" parses and comes back
    // unchanged.
    EXPECT_EQ(parse_semver("2.0.102-rc.1+b.07")->text(), "2.0.102-rc.1+b.07");
}

// The output drops the hour's leading zero and the fraction's trailing zeros but keeps at least
// one digit, so 09:30:00.120 becomes 9:30:00.12 and a missing fraction becomes .0. The offset
// gains seconds, and -00:00 turns into +00:00:00. The time is not converted to another zone. Dates
// are checked against the calendar: 29 February passes for 2024 and fails for 2025.
TEST(UpdaterRelease, release_times_reach_the_page_in_the_host_form) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"2025-03-01T14:05:09Z", "2025-03-01 14:05:09.0 +00:00:00"},
        {"2025-03-01T09:30:00-03:00", "2025-03-01 9:30:00.0 -03:00:00"},
        {"2025-03-01T09:30:00.120-03:00", "2025-03-01 9:30:00.12 -03:00:00"},
        {"2025-03-01t00:00:00.000000001z", "2025-03-01 0:00:00.000000001 +00:00:00"},
        {"2024-02-29T23:59:59+05:30", "2024-02-29 23:59:59.0 +05:30:00"},
        {"2025-03-01T09:30:00-00:00", "2025-03-01 9:30:00.0 +00:00:00"},
        {"2025-02-29T10:00:00Z", std::nullopt},
        {"2025-03-01 09:30:00Z", std::nullopt},
        {"2025-03-01T09:30:00", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-03-01T09:30:00.Z", std::nullopt},
        {"ontem", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(format_release_date(c.in), c.out) << c.in;
}

// One bad part makes the whole manifest unreadable: a platform entry without an address or a date
// that does not parse is not skipped, even when the version is fine. The version may also stand
// under "name".
TEST(UpdaterRelease, a_manifest_needs_a_version_and_an_address_and_signature) {
    struct Case {
        const char* name;
        Json manifest;
        bool readable;
    };
    const Json asset = {{"url", "https://a.example/pdv"}, {"signature", "c2ln"}};
    const Case cases[] = {
        {"single form",
         {{"version", "2.0.103"}, {"url", "https://a.example/pdv"}, {"signature", "c2ln"}},
         true},
        {"version under name", {{"name", "2.0.103"}, {"platforms", {{"linux-x86_64", asset}}}}, true},
        {"no version", {{"platforms", {{"linux-x86_64", asset}}}}, false},
        {"version not semantic", {{"version", "2.0"}, {"platforms", {{"linux-x86_64", asset}}}}, false},
        {"single form without signature", {{"version", "2.0.103"}, {"url", "https://a.example/pdv"}}, false},
        {"bad pub_date",
         {{"version", "2.0.103"}, {"pub_date", "amanhã"}, {"platforms", {{"x", asset}}}},
         false},
        {"an entry without url",
         {{"version", "2.0.103"}, {"platforms", {{"x", {{"signature", "c2ln"}}}}}},
         false},
        {"not an object", Json::array({1, 2}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(read_release(c.manifest).ok(), c.readable) << c.name;
}

TEST(UpdaterRelease, the_package_kind_key_wins_over_the_system_key_and_a_target_is_exclusive) {
    const Json a = {{"url", "https://a.example/bin"}, {"signature", "YQ=="}};
    const Json b = {{"url", "https://a.example/plain"}, {"signature", "Yg=="}};
    auto both =
        read_release({{"version", "2.0.103"}, {"platforms", {{"linux-x86_64-bin", a}, {"linux-x86_64", b}}}});
    ASSERT_TRUE(both);
    // Without a configured target, the key ending in "-bin" is tried before the plain system key.
    // The answer names the key that matched, not the system that was asked for.
    EXPECT_EQ(choose_asset(both.value(), std::nullopt, "linux-x86_64").value().target, "linux-x86_64-bin");
    auto plain = read_release({{"version", "2.0.103"}, {"platforms", {{"linux-x86_64", b}}}});
    EXPECT_EQ(choose_asset(plain.value(), std::nullopt, "linux-x86_64").value().asset.url,
              "https://a.example/plain");
    // A configured target that the manifest lacks fails even though the system key is there.
    EXPECT_EQ(choose_asset(plain.value(), std::string("windows-x86_64"), "linux-x86_64").error(),
              texts::target_not_found("windows-x86_64"));
    // When neither key is there, the error lists both names in the order they were tried.
    auto other = read_release({{"version", "2.0.103"}, {"platforms", {{"darwin-aarch64", b}}}});
    EXPECT_EQ(choose_asset(other.value(), std::nullopt, "linux-x86_64").error(),
              "None of the fallback platforms `[\"linux-x86_64-bin\", \"linux-x86_64\"]` were found in the "
              "response `platforms` object");
}

// ---- against the server --------------------------------------------------------------

class UpdaterCheck : public ::testing::Test {
protected:
    // The server and the log are set up once for the whole suite, because making certificates runs
    // openssl three times. The tests therefore share one log file and one set of routes, which
    // path() and the log offset further down allow for.
    static void SetUpTestSuite() {
        server_ = new UpdateServer();
        log_dir_ = new testing::TempDir();
        shell::LogSettings settings;
        settings.folder = log_dir_->path().string();
        // This stem gives the file "updater.log" that log_text() reads.
        settings.file_stems = {"updater"};
        settings.to_stdout = false;
        settings.max_file_bytes = 16 * 1024 * 1024;  // the tests read back what they logged
        shell::init_logging(settings);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete log_dir_;
    }

    // Returns what has been logged since the suite started, including lines from earlier tests.
    static std::string log_text() {
        std::ifstream in(log_dir_->path() / "updater.log");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The file is 64 KiB long. The free-space case without a declared size relies on that number.
    void SetUp() override {
        program_ = program_dir_.path() / "kestrova-pdv";
        std::ofstream(program_, std::ios::binary) << std::string(64 * 1024, 'p');
    }

    // Sets the running version to 2.0.102, against which the manifests in these tests are newer or
    // not. The CA goes in here so that the test server's certificate is accepted.
    UpdaterBase base() const { return UpdaterBase{"2.0.102", kKey, "linux-x86_64", server_->ca_pem()}; }

    // A program file of the test's own, in a folder it may write.
    UpdaterEnv env() const {
        UpdaterEnv e;
        e.base = base();
        e.program_path = program_.string();
        return e;
    }

    // Builds the argument the page would send. Keys in extra are written last, so they add to the
    // configuration or replace a default such as the timeout.
    Json args(Json endpoints, Json extra = Json::object()) const {
        Json config = {{"endpoints", std::move(endpoints)}, {"pubkey", kKey}, {"timeoutMs", 20000}};
        for (auto& [k, v] : extra.items()) config[k] = v;
        return Json{{"config", config}};
    }

    // Makes a new environment for each call, so nothing is remembered from one check to the next.
    // Tests that need that memory keep one environment and use check_with.
    Result<Json> check(Json endpoints, Json extra = Json::object()) const {
        return check_with(env(), std::move(endpoints), std::move(extra));
    }

    Result<Json> check_with(const UpdaterEnv& e, Json endpoints, Json extra = Json::object()) const {
        return desktop_check_update(e, args(std::move(endpoints), std::move(extra)), "desktop_check_update");
    }

    // The download address is not served by the test server: a check just reports it and does not
    // fetch it.
    static Json manifest(const std::string& version) {
        return {
            {"version", version},
            {"notes", "Correções no caixa"},
            {"pub_date", "2025-03-01T09:30:00-03:00"},
            {"platforms",
             {{"linux-x86_64", {{"url", "https://127.0.0.1:1/pdv/kestrova-pdv"}, {"signature", "c2ln"}}}}}};
    }

    // Puts the test's name in front, so tests sharing the server cannot see each other's routes or
    // hit counts.
    static std::string path(const std::string& name) {
        return "/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/" +
               name;
    }

    static UpdateServer* server_;
    static testing::TempDir* log_dir_;
    // Not static: googletest makes a new fixture object for each test, so each one gets its own
    // folder and program file.
    testing::TempDir program_dir_;
    std::filesystem::path program_;
};

UpdateServer* UpdaterCheck::server_ = nullptr;
testing::TempDir* UpdaterCheck::log_dir_ = nullptr;

// Comparing the serialized text checks the order of the keys as well as their values. "notes"
// comes back as "body", and "pub_date" as "date" in the host form.
TEST_F(UpdaterCheck, a_newer_version_answers_all_seven_keys_in_order) {
    server_->set(path("latest.json"), Route(200, manifest("2.0.103").dump()));
    auto r = check(Json::array({server_->url(path("latest.json"))}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(
        r.value().dump(),
        R"({"available":true,"currentVersion":"2.0.102","version":"2.0.103","body":"Correções no caixa",)"
        R"("date":"2025-03-01 9:30:00.0 -03:00:00","target":"linux-x86_64",)"
        R"("downloadUrl":"https://127.0.0.1:1/pdv/kestrova-pdv"})");
}

// The route is replaced on each round, so the same address offers an equal version, an older one
// and a release candidate of the running one.
TEST_F(UpdaterCheck, nothing_newer_answers_the_running_version_and_five_nulls) {
    for (const char* offered : {"2.0.102", "2.0.101", "2.0.102-rc.1"}) {
        server_->set(path("latest.json"), Route(200, manifest(offered).dump()));
        auto r = check(Json::array({server_->url(path("latest.json"))}));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r.value().dump(),
                  R"({"available":false,"currentVersion":"2.0.102","version":null,"body":null,"date":null,)"
                  R"("target":null,"downloadUrl":null})")
            << offered;
    }
}

TEST_F(UpdaterCheck, a_manifest_without_notes_and_date_answers_them_as_null) {
    Json m = manifest("2.0.103");
    m.erase("notes");
    m.erase("pub_date");
    server_->set(path("latest.json"), Route(200, m.dump()));
    auto r = check(Json::array({server_->url(path("latest.json"))}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r.value()["body"].is_null());
    EXPECT_TRUE(r.value()["date"].is_null());
    EXPECT_EQ(r.value()["version"], "2.0.103");
}

TEST_F(UpdaterCheck, endpoints_are_walked_in_order_until_one_decides) {
    const std::string good = manifest("2.0.103").dump();
    // hits_of_last shows whether the walk stopped early: 0 means that the last endpoint was not
    // asked.
    struct Case {
        const char* name;
        std::vector<Route> routes;
        int hits_of_last;     // requests that reached the last endpoint
        std::string outcome;  // "available", "none", or the start of the error
    };
    // What decides is the kind of failure. A bad status, or JSON that is no valid manifest, passes
    // to the next endpoint. A 204 ends the walk with no update, and a success whose body is not
    // JSON ends it with an error even though a good endpoint follows. If none decides, the last
    // manifest error is reported, or a general text when there were just bad statuses.
    const Case cases[] = {
        {"204 stops the walk", {Route(204, ""), Route(200, good)}, 0, "none"},
        {"a 500 passes to the next", {Route(500, "falhou"), Route(200, good)}, 1, "available"},
        {"a success that is not JSON ends the check",
         {Route(200, "<html>", "text/html"), Route(200, good)},
         0,
         "error decoding response body: "},
        {"JSON without a version passes to the next",
         {Route(200, R"({"notes":"x"})"), Route(200, good)},
         1,
         "available"},
        {"all unreadable: the last error",
         {Route(200, R"({"notes":"x"})"), Route(200, R"({"version":"2.0"})")},
         1,
         "invalid semantic version `2.0`"},
        {"only bad statuses: no valid release",
         {Route(500, ""), Route(404, "")},
         1,
         std::string(texts::kNoValidRelease)},
    };
    // Counts across all cases, so each endpoint gets a path of its own and its hit count starts at
    // zero.
    int n = 0;
    for (const auto& c : cases) {
        Json endpoints = Json::array();
        std::string last;
        for (const auto& route : c.routes) {
            last = path("e" + std::to_string(n++) + ".json");
            server_->set(last, route);
            endpoints.push_back(server_->url(last));
        }
        auto r = check(endpoints);
        std::string got = !r ? r.error() : r.value()["available"].get<bool>() ? "available" : "none";
        // Compares only as many characters as the expected text has, since some errors end in
        // details that vary. substr accepts a length beyond the end, so a short answer fails the
        // comparison without throwing.
        EXPECT_EQ(got.substr(0, c.outcome.size()), c.outcome) << c.name << ": " << got;
        EXPECT_EQ(server_->hits(last), c.hits_of_last) << c.name;
    }
}

// A shop without internet is normal: the first check that reaches no server
// says so in one info line, later ones stay quiet until a server has
// answered in between. A server that answers badly still needs a person.
TEST_F(UpdaterCheck, no_server_reached_is_one_info_line_until_a_server_answers_again) {
    const Json unreachable = Json::array({"https://127.0.0.1:1/pdv/latest.json"});
    // Starts inside the line's prefix to pin the level: the same words logged as an error would
    // not be counted.
    const std::string offline_line = "][INFO] [Updater] Sem conexão com o servidor de atualizações";
    // The log is shared with earlier tests, so counting starts at its present end.
    const std::size_t from = log_text().size();
    auto count = [&](const std::string& needle) {
        const std::string text = log_text().substr(from);
        int n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    };
    const UpdaterEnv run = env();  // one run: its calls share the notes

    // Each of the three checks still returns its error to the caller; it is just the log that
    // stays quiet after the first.
    for (int i = 0; i < 3; ++i) {
        auto r = check_with(run, unreachable);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().rfind("error sending request for url (https://127.0.0.1:1/pdv/latest.json): ", 0),
                  0u)
            << r.error();
    }
    EXPECT_EQ(count(offline_line), 1);
    EXPECT_EQ(count("][ERROR]"), 0);

    // The offered version equals the running one. An answer with no update is still an answer, so
    // the next failure is reported again and the count goes from 1 to 2.
    server_->set(path("latest.json"), Route(200, manifest("2.0.102").dump()));
    ASSERT_TRUE(check_with(run, Json::array({server_->url(path("latest.json"))})));
    ASSERT_FALSE(check_with(run, unreachable));
    EXPECT_EQ(count(offline_line), 2) << "said again after a server had answered";

    // A 500 proves that the server was reached, so it is logged as an error and the count of
    // offline lines stays at 2.
    server_->set(path("broken.json"), Route(500, "falhou"));
    ASSERT_FALSE(check_with(run, Json::array({server_->url(path("broken.json"))})));
    EXPECT_EQ(count("][ERROR] update endpoint did not respond with a successful status code"), 1);
    EXPECT_EQ(count(offline_line), 2);
}

// "available" only for an update this program can put in place; otherwise
// no update, with a code for the page and the reason for people, and the
// seven keys as for no update.
TEST_F(UpdaterCheck, an_update_is_available_only_where_it_can_be_installed) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    const std::string folder = program_dir_.path().string();
    // Wraps the real inspection and changes one fact afterwards, so a case fails for that reason
    // alone. spoil is captured by value because the returned function outlives this call.
    auto facts = [](std::function<void(SiteFacts&)> spoil) {
        return [spoil](const std::string& program) {
            SiteFacts f = inspect_site(program);
            spoil(f);
            return f;
        };
    };
    struct Case {
        const char* name;
        std::function<void(UpdaterEnv&)> arrange;
        // Without a value the manifest has no "size" at all, and the check falls back on the size
        // of the present program file.
        std::optional<std::uint64_t> declared;
        std::string code;  // empty: available
        std::string reason;
    };
    // The size cases by numbers: 10 MiB declared asks for 11 MiB with the margin, so 10 MiB free
    // is too little. With no size declared the present program's 65,536 bytes are asked for, and
    // 1,000 are free. 600 MiB exceeds the limit of 512 MiB whatever the space. The case with /sys
    // works for root too, since no file can be created there. The first case uses the disk's real
    // free space.
    const Case cases[] = {
        {"a folder we may write", [](UpdaterEnv&) {}, 10 * kMiB, "", ""},
        {"a folder we may not write", [](UpdaterEnv& e) { e.program_path = "/sys/kestrova-pdv"; },
         std::nullopt, "folder-not-writable", texts::no_permission("/sys")},
        {"the program on another file system than its folder",
         [&](UpdaterEnv& e) { e.inspect = facts([](SiteFacts& f) { f.same_file_system = false; }); },
         std::nullopt, "other-file-system", texts::other_file_system(program_.string())},
        {"less free space than the declared size and its margin",
         [&](UpdaterEnv& e) { e.inspect = facts([](SiteFacts& f) { f.free_bytes = 10 * kMiB; }); }, 10 * kMiB,
         "not-enough-space", texts::not_enough_space(folder, 11 * kMiB, 10 * kMiB)},
        {"no size declared: less free space than the program takes now",
         [&](UpdaterEnv& e) { e.inspect = facts([](SiteFacts& f) { f.free_bytes = 1000; }); }, std::nullopt,
         "not-enough-space", texts::not_enough_space(folder, 64 * 1024, 1000)},
        {"a declared size over 512 MiB", [](UpdaterEnv&) {}, 600 * kMiB, "too-large",
         std::string(texts::kTooLarge)},
    };
    int n = 0;
    for (const auto& c : cases) {
        Json m = manifest("2.0.103");
        // The size belongs to the platform's entry, beside its address and signature, not to the
        // top of the manifest.
        if (c.declared) m["platforms"]["linux-x86_64"]["size"] = *c.declared;
        const std::string at = path("m" + std::to_string(n++) + ".json");
        server_->set(at, Route(200, m.dump()));
        UpdaterEnv e = env();
        c.arrange(e);
        auto r = check_with(e, Json::array({server_->url(at)}));
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        const Json& j = r.value();
        if (c.code.empty()) {
            EXPECT_TRUE(j["available"].get<bool>()) << c.name;
            // The key is absent, not null, when the update can be installed.
            EXPECT_FALSE(j.contains("notInstallable")) << c.name;
            continue;
        }
        // The version at the top stays null although one was found; the offered 2.0.103 appears
        // only inside "notInstallable". The comparison as text also fixes this key as the last
        // one.
        EXPECT_EQ(j.dump(),
                  Json({{"available", false},
                        {"currentVersion", "2.0.102"},
                        {"version", nullptr},
                        {"body", nullptr},
                        {"date", nullptr},
                        {"target", nullptr},
                        {"downloadUrl", nullptr},
                        {"notInstallable", {{"code", c.code}, {"version", "2.0.103"}, {"reason", c.reason}}}})
                      .dump())
            << c.name;
    }
}

// The program recognises such an installation by a file of this name in its own folder; an empty
// one is enough. The version in the reason is null because no manifest was read, which the hit
// count of 0 confirms.
TEST_F(UpdaterCheck, a_package_managed_installation_asks_no_server_and_says_so) {
    server_->set(path("latest.json"), Route(200, manifest("2.0.103").dump()));
    std::ofstream(program_dir_.path() / "package-managed");
    auto r = check(Json::array({server_->url(path("latest.json"))}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r.value().dump(),
              R"({"available":false,"currentVersion":"2.0.102","version":null,"body":null,"date":null,)"
              R"("target":null,"downloadUrl":null,"notInstallable":{"code":"package-managed","version":null,)"
              R"("reason":"Esta instalação é atualizada pelo gerenciador de pacotes do sistema (apt)."}})");
    EXPECT_EQ(server_->hits(path("latest.json")), 0);
}

TEST_F(UpdaterCheck, a_server_certificate_from_another_ca_is_refused) {
    server_->set(path("latest.json"), Route(200, manifest("2.0.103").dump()));
    // Without the test CA nothing vouches for the server's certificate. The manifest is good, so
    // the certificate is what makes this check fail.
    UpdaterEnv system_store = env();
    system_store.base.ca_pem.clear();
    auto r = check_with(system_store, Json::array({server_->url(path("latest.json"))}));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("error sending request"), std::string::npos) << r.error();
}

TEST_F(UpdaterCheck, a_redirect_to_plain_http_is_not_followed) {
    server_->set(path("latest.json"), Route::redirect(302, "http://127.0.0.1:1/latest.json"));
    auto r = check(Json::array({server_->url(path("latest.json"))}));
    ASSERT_FALSE(r);
    // The refusal shows up as an error in sending the request, not as a bad status from the
    // endpoint.
    EXPECT_NE(r.error().find("error sending request"), std::string::npos) << r.error();
}

TEST_F(UpdaterCheck, a_manifest_over_one_mebibyte_is_unreadable) {
    Json m = manifest("2.0.103");
    // The notes alone take 1,048,576 bytes, exactly one mebibyte; the other keys push the manifest
    // over the limit.
    m["notes"] = std::string(1024 * 1024, 'x');
    server_->set(path("latest.json"), Route(200, m.dump()));
    auto r = check(Json::array({server_->url(path("latest.json"))}));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("larger than 1 MiB"), std::string::npos) << r.error();
}

TEST_F(UpdaterCheck, a_target_the_manifest_lacks_fails_even_with_the_system_key_present) {
    server_->set(path("latest.json"), Route(200, manifest("2.0.103").dump()));
    // The spaces around the target are trimmed before the lookup, as the name in the expected
    // error shows. A configured target switches off the fallback to the system key, which this
    // manifest has.
    auto r = check(Json::array({server_->url(path("latest.json"))}), {{"target", " linux-aarch64 "}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), texts::target_not_found("linux-aarch64"));
}

TEST_F(UpdaterCheck, the_log_counts_endpoints_as_sent_and_never_holds_the_key) {
    server_->set(path("latest.json"), Route(200, manifest("2.0.103").dump()));
    // The blank second endpoint counts in "endpoints=2" but does no harm, because the first one
    // decides.
    auto r = check(Json::array({server_->url(path("latest.json")), "  "}));
    ASSERT_TRUE(r) << r.error();
    const std::string log = log_text();
    EXPECT_NE(log.find("[Updater] Verificando atualização desktop. current_version=2.0.102 endpoints=2"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[Updater] Atualização encontrada. current_version=2.0.102 next_version=2.0.103 "
                       "target=linux-x86_64 url=https://127.0.0.1:1/pdv/kestrova-pdv"),
              std::string::npos)
        << log;
    // The log goes back to the start of the suite, so this also covers the tests that ran before
    // in the same process.
    EXPECT_EQ(log.find(kKey), std::string::npos);
}

}  // namespace
}  // namespace kestrova::updater
