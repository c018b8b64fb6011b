// Where the SQL bridge may open a database and what it may not move: a
// connection string is a file path like any other and stays inside the file
// scope; no statement may send the process's own files elsewhere.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "bridge_harness.h"
#include "ext/sql.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

// Another program's database, which the page must neither open nor create beside.
void make_foreign_db(const fs::path& file) {
    // SQLite creates a missing file but not its missing folders, so the parent is made first.
    fs::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    // An ASSERT that fails in here returns from this helper alone; the calling test carries on
    // with the failure recorded.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE clientes(n); INSERT INTO clientes VALUES (1)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

TEST(SqlScope, a_connection_string_opens_only_inside_the_file_scope) {
    TestHost host;
    // The data folder's parent, used to name the sibling folder that the "-evil" case must not
    // create.
    const fs::path root = fs::path(host.folders.data).parent_path();
    const fs::path foreign = fs::path(host.outside()) / "outro.db";
    make_foreign_db(foreign);
    fs::create_directories(host.folders.data);
    // The link sits inside the data folder but leads out of it. A path through it looks right as
    // text and is wrong once resolved, so the scope check has to follow links.
    fs::create_directory_symlink(host.outside(), fs::path(host.folders.data) / "atalho");

    struct Case {
        std::string what;
        std::string connection;
        bool opens;
        // Left empty where there is no new file to look for, as when the target is the foreign
        // database that exists already; the check at the end of the loop is then skipped.
        fs::path must_not_exist;  // a file a wrong open would have made
    };
    // The refused rows each defeat a simpler check. The data folder's path plus "-evil/x.db"
    // starts with the same characters as the folder, so a plain prefix comparison would let it in.
    // "/../outside/outro.db" also starts inside and climbs out afterwards. The accepted
    // "/sub/../dados.db" shows that dots as such are no reason to refuse: it comes down to
    // dados.db in the data folder, even though this test never makes "sub".
    const Case cases[] = {
        {"an absolute path elsewhere", "sqlite::" + foreign.string(), false, {}},
        {"an absolute path to a new file elsewhere", "sqlite::" + host.outside() + "/novo.db", false,
         fs::path(host.outside()) / "novo.db"},
        {"a relative climb", "sqlite::../outside/novo2.db", false, fs::path(host.outside()) / "novo2.db"},
        {"a climb from the data folder", "sqlite::" + host.folders.data + "/../outside/outro.db", false, {}},
        {"a sibling named like the data folder", "sqlite::" + host.folders.data + "-evil/x.db", false,
         root / "data-evil"},
        {"a link out of the data folder", "sqlite::" + host.folders.data + "/atalho/outro.db", false, {}},
        {"a link out, to a new file", "sqlite::" + host.folders.data + "/atalho/novo3.db", false,
         fs::path(host.outside()) / "novo3.db"},
        {"a relative name in the data folder", "sqlite::loja.db", true, {}},
        {"an absolute path in the data folder",
         "sqlite::" + host.folders.data + "/sub/../dados.db",
         true,
         {}},
        {"the temporary folder", "sqlite::" + host.folders.temp + "/t.db", true, {}},
        {"memory", "sqlite::memory:", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading is where the scope decision is expected; the later calls pass the same
        // connection string to find the connection again.
        auto got = host.call("sql|load", Json{{"db", c.connection}});
        if (c.opens) {
            EXPECT_TRUE(got.ok) << got.error;
            // SQLite may put off creating a file until the first write, so a table is made here.
            // The two existence checks after the loop depend on it.
            EXPECT_TRUE(host.call("sql|execute", Json{{"db", c.connection},
                                                      {"query", "CREATE TABLE IF NOT EXISTS t(v)"},
                                                      {"values", Json::array()}})
                            .ok);
            continue;
        }
        EXPECT_FALSE(got.ok);
        // rfind with position 0 tests for a prefix: the message must start with these words, and
        // the rest is left open.
        EXPECT_EQ(got.error.rfind("forbidden path: ", 0), 0u) << got.error;
        auto used = host.call("sql|select",
                              Json{{"db", c.connection}, {"query", "SELECT 1"}, {"values", Json::array()}});
        EXPECT_FALSE(used.ok) << "a refused load leaves no connection behind";
        if (!c.must_not_exist.empty()) EXPECT_FALSE(fs::exists(c.must_not_exist)) << c.must_not_exist;
    }
    // Also proves where relative names land: "loja.db" was given without a folder and has to turn
    // up in the data folder, not in the working directory.
    EXPECT_TRUE(fs::exists(fs::path(host.folders.data) / "loja.db"));
    EXPECT_TRUE(fs::exists(fs::path(host.folders.data) / "dados.db"));

    sqlite3* db = nullptr;
    // Opened read-only so that this check cannot create the file itself: had the foreign database
    // vanished, the open would fail instead of giving an empty one.
    ASSERT_EQ(sqlite3_open_v2(foreign.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM clientes", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1) << "the other program's rows are untouched";
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Each statement is tried twice, against the text check alone and through the bridge, so the two
// cannot drift apart.
TEST(SqlScope, pragmas_that_move_the_process_files_are_refused_like_attach) {
    TestHost host;
    const std::string alias = "sqlite::p.db";
    ASSERT_TRUE(host.call("sql|load", Json{{"db", alias}}).ok);
    struct Case {
        std::string sql;
        bool refused;
    };
    const Case cases[] = {
        {"PRAGMA temp_store_directory = '/tmp/elsewhere'", true},
        {"pragma TEMP_STORE_DIRECTORY='/x'", true},
        {"PRAGMA main.temp_store_directory = '/x'", true},
        {"PRAGMA \"data_store_directory\" = '/x'", true},
        {"  /* c */ PRAGMA data_store_directory('/x')", true},
        {"EXPLAIN PRAGMA temp_store_directory = '/x'", true},
        {"PRAGMA temp_store_directory", true},
        {"PRAGMA journal_mode = WAL", false},
        {"PRAGMA temp_store = MEMORY", false},
        {"SELECT 'PRAGMA temp_store_directory' AS t", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ext::is_folder_pragma(c.sql), c.refused);
        auto got = host.call("sql|execute", Json{{"db", alias}, {"query", c.sql}, {"values", Json::array()}});
        if (c.refused) {
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(got.error, ext::kMovesFilesRefused);
        } else {
            EXPECT_TRUE(got.ok) << got.error;
        }
    }
    // Past the text check, the connection itself still says no.
    sqlite3* raw = ext::open_connection(host.folders.data + "/q.db").value();
    // Calling SQLite directly goes round the bridge and its text check. Whatever error code comes
    // back will do, as long as the statement does not succeed.
    EXPECT_NE(sqlite3_exec(raw, "PRAGMA temp_store_directory = '/tmp'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The raw handle belongs to this test, so it is closed here.
    sqlite3_close_v2(raw);
}

}  // namespace
}  // namespace kestrova::testing
