// Runs the shared case tables (tests/contract/*.json) through the real
// router: capability check, extension or own command, and the answer as the
// page would receive it. The Node double runs the same tables.
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "bridge_harness.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

// One entry of a table. body is the whole entry as read, with placeholders such as $TEMP still in
// it, because the folders they stand for exist only once a test has made its host.
struct ContractCase {
    std::string file;
    std::string name;
    Json body;
};

// Reads every table into one list. A file that is not valid JSON, or an entry without a name,
// throws here, before any case can run.
std::vector<ContractCase> load_cases() {
    std::vector<ContractCase> out;
    fs::path dir = fs::path(KESTROVA_TEST_DATA) / "contract";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified, and the position in this list becomes part of each test's
    // name. Sorting keeps the names the same from run to run and between machines.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f);
        Json list = Json::parse(in);
        for (auto& c : list) out.push_back({f.stem().string(), c.at("name").get<std::string>(), c});
    }
    return out;
}

// GoogleTest accepts only ASCII letters, digits and underscores here, and names must be unique;
// the index keeps two cases with equal names apart. File "a", index 3 and name "no file" give
// "a_3_no_file". A two-byte UTF-8 letter becomes two underscores.
std::string test_name(const ContractCase& c, std::size_t index) {
    std::string name = c.file + "_" + std::to_string(index) + "_";
    for (char ch : c.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

// Replaces the folder names used in the tables with the paths of one host. The paths are copied on
// construction, so an object serves only the host it was made from.
class Placeholders {
public:
    explicit Placeholders(const TestHost& host)
        : pairs_{{"$APPLOCALDATA", host.folders.local_data},
                 {"$APPDATA", host.folders.data},
                 {"$TEMP", host.folders.temp},
                 {"$OUTSIDE", host.outside()}} {}

    std::string text(std::string s) const {
        for (const auto& [from, to] : pairs_) {
            // The search goes on behind the inserted path, not inside it, so a path that contained
            // the placeholder itself could not keep the loop running. With $TEMP as /tmp/x,
            // "$TEMP/a" becomes "/tmp/x/a".
            for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
                s.replace(at, from.size(), to);
        }
        return s;
    }

    Json json(const Json& j) const {
        if (j.is_string()) return text(j.get<std::string>());
        if (j.is_array()) {
            Json out = Json::array();
            for (const auto& v : j) out.push_back(json(v));
            return out;
        }
        if (j.is_object()) {
            Json out = Json::object();
            // Only values are replaced; a key that looks like a placeholder stays as it is.
            for (const auto& [k, v] : j.items()) out[k] = json(v);
            return out;
        }
        return j;
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// Objects compare whatever the order of their keys.
nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

// Compares an answer with the first kind of expectation found, so a table entry should carry just
// one. The ASSERT lines leave this function only, not the test; a caller with more steps to run
// must look at HasFatalFailure.
void check(const Answer& got, const Json& expect, const std::string& what) {
    SCOPED_TRACE(what);
    std::string shown = got.ok ? "answer " + got.value.dump() : "error \"" + got.error + "\"";
    if (expect.contains("ok")) {
        ASSERT_TRUE(got.ok) << shown;
        EXPECT_EQ(plain(got.value), plain(expect["ok"])) << shown;
    } else if (expect.contains("okIncludes")) {
        ASSERT_TRUE(got.ok) << shown;
        ASSERT_TRUE(got.value.is_object()) << shown;
        // Keys of the answer that the table does not name are let through, but each named value
        // must match in full.
        for (const auto& [k, v] : expect["okIncludes"].items()) {
            ASSERT_TRUE(got.value.contains(k)) << "missing " << k << " in " << shown;
            EXPECT_EQ(plain(got.value[k]), plain(v)) << "key " << k << " in " << shown;
        }
    } else if (expect.contains("okMatches")) {
        ASSERT_TRUE(got.ok) << shown;
        ASSERT_TRUE(got.value.is_string()) << shown;
        std::regex pattern(expect["okMatches"].get<std::string>(), std::regex::ECMAScript);
        // The pattern may match anywhere in the text; a table that means the whole answer has to
        // anchor it with ^ and $.
        EXPECT_TRUE(std::regex_search(got.value.get<std::string>(), pattern)) << shown;
    } else if (expect.contains("error")) {
        ASSERT_FALSE(got.ok) << shown;
        EXPECT_EQ(got.error, expect["error"].get<std::string>());
    } else if (expect.contains("errorContains")) {
        ASSERT_FALSE(got.ok) << shown;
        EXPECT_NE(got.error.find(expect["errorContains"].get<std::string>()), std::string::npos) << shown;
    } else {
        // A misspelt expectation in a table must fail, or its case would pass without checking
        // anything.
        FAIL() << "unknown expectation " << expect.dump();
    }
}

void make_fixture(const Json& step) {
    const auto kind = step.at("fixture").get<std::string>();
    fs::path path = step.at("path").get<std::string>();
    // Parents are made for every kind of fixture, so a table need not list the folders above a
    // file.
    fs::create_directories(path.parent_path());
    if (kind == "file" && step.contains("base64")) {
        const auto b64 = step.at("base64").get<std::string>();
        gsize size = 0;
        guchar* raw = g_base64_decode(b64.c_str(), &size);
        // The length comes from the decoder, since the bytes may contain zeros that would end a C
        // string early.
        write_text(path, std::string_view(reinterpret_cast<const char*>(raw), size));
        g_free(raw);
    } else if (kind == "file") {
        write_text(path, step.at("text").get<std::string>());
    } else if (kind == "dir") {
        fs::create_directories(path);
    } else if (kind == "symlink") {
        // The target need not exist, so a table can also set up a dangling link. An entry already
        // at path makes this throw.
        fs::create_symlink(step.at("target").get<std::string>(), path);
    } else {
        FAIL() << "unknown fixture " << kind;
    }
}

// "$PICKED" stands for the token of the file last chosen in a `pick` step.
Json with_picked(const Json& j, const std::string& token) {
    // Only a string that is exactly "$PICKED" is replaced; "$PICKED/x" stays as it is, unlike the
    // folder placeholders, which are also replaced inside a longer text.
    if (j.is_string()) return j.get<std::string>() == "$PICKED" ? Json(token) : j;
    if (j.is_array()) {
        Json out = Json::array();
        for (const auto& v : j) out.push_back(with_picked(v, token));
        return out;
    }
    if (j.is_object()) {
        Json out = Json::object();
        for (const auto& [k, v] : j.items()) out[k] = with_picked(v, token);
        return out;
    }
    return j;
}

// Failures name the case, not its bytes.
void PrintTo(const ContractCase& c, std::ostream* os) { *os << c.file << ": " << c.name; }

class ContractTest : public ::testing::TestWithParam<ContractCase> {};

TEST_P(ContractTest, AnswersAsTheTableSays) {
    // Each case gets a host of its own, so nothing a case stores is seen by the next one.
    TestHost host;
    Placeholders ph(host);
    const Json c = ph.json(GetParam().body);
    const bool signed_out = c.value("signedOut", false);
    // A signed-out case still runs its setup with a session open; the session is cleared only just
    // before the call under test.
    if (signed_out) host.session = host.enable_sign_in().open_session(ext::LocalAccount{});

    std::string picked;
    if (c.contains("setup")) {
        for (const auto& raw : c["setup"]) {
            const Json step = with_picked(raw, picked);
            if (step.contains("fixture")) {
                make_fixture(step);
            } else if (step.contains("pick")) {
                {
                    // The answer is queued before the command that will ask for it. The inner
                    // block ends the lock first, so the mutex is not held while the command runs.
                    std::lock_guard lock(host.dialogs.mutex);
                    host.dialogs.open_answers.push_back(
                        std::vector<std::string>{step["pick"].get<std::string>()});
                }
                auto got = host.call("backup|pick", Json::object());
                ASSERT_TRUE(got.ok && got.value.is_object()) << "pick: " << got.error;
                picked = got.value["file"].get<std::string>();
            } else if (step.contains("parallel")) {
                // All calls are sent before the first wait, so they can overlap; waiting inside
                // the sending loop would run them one after another.
                std::vector<std::shared_ptr<Capture>> pending;
                for (const auto& call : step["parallel"])
                    pending.push_back(
                        host.send(call.at("cmd").get<std::string>(), call.value("args", Json::object())));
                for (std::size_t i = 0; i < pending.size(); ++i) {
                    auto got = pending[i]->wait();
                    ASSERT_TRUE(got.ok) << "parallel step " << i << ": " << got.error;
                }
            } else {
                auto got = host.call(step.at("cmd").get<std::string>(), step.value("args", Json::object()));
                // A setup step may be expected to fail, but only if it says so; without an
                // expectation it has to succeed.
                if (step.contains("expect")) {
                    check(got, step["expect"], "setup " + step["cmd"].get<std::string>());
                } else {
                    ASSERT_TRUE(got.ok) << "setup " << step["cmd"].get<std::string>() << ": " << got.error;
                }
            }
            // A fatal failure inside make_fixture or check returns only from that function.
            // Without this line the case would go on from a half-made setup.
            if (HasFatalFailure()) return;
        }
    }
    const Json call = with_picked(c.at("call"), picked);
    if (signed_out) host.session.clear();
    auto got = host.call(call.at("cmd").get<std::string>(), call.value("args", Json::object()));
    check(got, c.at("expect"), "call " + call["cmd"].get<std::string>());
}

// The tables are read once, on the first call, and later calls copy the list already loaded.
std::vector<ContractCase> all_cases() {
    static const std::vector<ContractCase> cases = load_cases();
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Tables, ContractTest, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<ContractCase>& info) {
                             // The index counts through all files joined together, so a case added
                             // to one table renames the cases of the tables sorted after it.
                             return test_name(info.param, info.index);
                         });

}  // namespace
}  // namespace kestrova::testing
