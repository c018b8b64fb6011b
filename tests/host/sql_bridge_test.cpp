// The SQL bridge on real files: arrival order per alias under overlapping
// calls, binding and reading back values, transactions sent as plain
// statements, and the statements it refuses.
#include <gtest/gtest.h>

#include "bridge_harness.h"
#include "ext/sql.h"

namespace kestrova::testing {
namespace {

// Drives the SQL bridge through a TestHost: a test loads a database under an alias, sends
// sql|execute and sql|select requests as JSON and checks the ok, error and value of the answers.
// alias() comes before exec() and select(), because it sends the load. The two ordering tests use
// host.send and wait afterwards, so that requests overlap; the other bridge tests await each
// answer in turn. The SqlText tests at the end need no host and call the checks in ext directly.
class SqlBridge : public ::testing::Test {
protected:
    // The alias is returned even when the load fails: a function that returns a value can't use
    // ASSERT, so the failure is recorded and the test runs on.
    std::string alias(const std::string& file) {
        std::string a = "sqlite::" + host.folders.data + "/" + file;
        auto got = host.call("sql|load", Json{{"db", a}});
        EXPECT_TRUE(got.ok) << got.error;
        return a;
    }
    Answer exec(const std::string& db, const std::string& query, Json values = Json::array()) {
        return host.call("sql|execute", Json{{"db", db}, {"query", query}, {"values", values}});
    }
    Answer select(const std::string& db, const std::string& query, Json values = Json::array()) {
        return host.call("sql|select", Json{{"db", db}, {"query", query}, {"values", values}});
    }

    TestHost host;
};

TEST_F(SqlBridge, StatementsOfOneAliasKeepArrivalOrderUnderOverlappingCalls) {
    const auto a = alias("a.db");
    const auto b = alias("b.db");
    for (const auto& db : {a, b}) ASSERT_TRUE(exec(db, "CREATE TABLE t(seq INTEGER)").ok);

    // Everything is sent before anything is awaited, the two aliases
    // interleaved, transactions as plain statements among the inserts.
    std::vector<std::shared_ptr<Capture>> pending;
    auto send = [&](const std::string& db, const std::string& q, Json v = Json::array()) {
        pending.push_back(host.send("sql|execute", Json{{"db", db}, {"query", q}, {"values", v}}));
    };
    constexpr int kRows = 300;
    for (int i = 0; i < kRows; ++i) {
        const auto& db = i % 2 ? a : b;
        // Even numbers go to b, so in each block of 50, i = 0 opens a transaction on b and i = 1
        // one on a; 48 and 49 commit them. Each transaction holds 25 inserts. A BEGIN or COMMIT
        // out of turn would meet an open or a missing transaction and fail, so the answers test
        // the order too.
        if (i % 50 < 2) send(db, "BEGIN IMMEDIATE");
        send(db, "INSERT INTO t(seq) VALUES (?)", Json::array({i}));
        if (i % 50 == 48 || i % 50 == 49) send(db, "COMMIT");
    }
    for (auto& p : pending) {
        auto got = p->wait();
        ASSERT_TRUE(got.ok) << got.error;
    }
    for (const auto& db : {a, b}) {
        auto rows = select(db, "SELECT seq FROM t ORDER BY rowid");
        ASSERT_TRUE(rows.ok) << rows.error;
        ASSERT_EQ(rows.value.size(), static_cast<std::size_t>(kRows / 2));
        // Alias a must read 1, 3, 5 and so on, b 0, 2, 4. No row is deleted, so rowid follows the
        // order of insertion.
        for (std::size_t i = 1; i < rows.value.size(); ++i)
            EXPECT_LT(rows.value[i - 1]["seq"].get<int>(), rows.value[i]["seq"].get<int>()) << "row " << i;
    }
}

TEST_F(SqlBridge, ALoadSentJustBeforeItsStatementsIsInPlaceForThem) {
    const std::string db = "sqlite::" + host.folders.data + "/fresh.db";
    auto load = host.send("sql|load", Json{{"db", db}});
    auto create =
        host.send("sql|execute", Json{{"db", db}, {"query", "CREATE TABLE t(v)"}, {"values", Json::array()}});
    // Leaves out values altogether, which has to work like an empty list. Nothing has been awaited
    // yet at this point.
    auto insert = host.send("sql|execute", Json{{"db", db}, {"query", "INSERT INTO t VALUES (1)"}});
    EXPECT_TRUE(load->wait().ok);
    EXPECT_TRUE(create->wait().ok);
    EXPECT_EQ(insert->wait().value["rowsAffected"], 1);
}

TEST_F(SqlBridge, Int64ValuesRoundTripWithoutLosingDigits) {
    const auto db = alias("n.db");
    ASSERT_TRUE(exec(db, "CREATE TABLE n(v INTEGER)").ok);
    // 9007199254740991 is 2^53 - 1, the last integer a JavaScript number tells apart from its
    // neighbours. Up to that size, with either sign, the answer holds a number; from 2^53 on it
    // holds the digits as text, so the page can't round them.
    const Json values = Json::array({INT64_MAX, INT64_MIN, 9007199254740991LL, -9007199254740991LL,
                                     9007199254740992LL, "9223372036854775807"});
    ASSERT_TRUE(exec(db, "INSERT INTO n(v) VALUES (?), (?), (?), (?), (?), (?)", values).ok);
    auto rows = select(db, "SELECT v, typeof(v) AS t FROM n ORDER BY rowid");
    ASSERT_TRUE(rows.ok) << rows.error;
    const Json expected = Json::array({
        {{"v", "9223372036854775807"}, {"t", "integer"}},
        {{"v", "-9223372036854775808"}, {"t", "integer"}},
        {{"v", 9007199254740991LL}, {"t", "integer"}},
        {{"v", -9007199254740991LL}, {"t", "integer"}},
        {{"v", "9007199254740992"}, {"t", "integer"}},
        {{"v", "9223372036854775807"}, {"t", "integer"}},  // an integer-looking text takes the column's type
    });
    EXPECT_EQ(rows.value, expected);
}

TEST_F(SqlBridge, NumberedParametersTakeTheirValueWhereverTheyStand) {
    const auto db = alias("p.db");
    // SQLite takes $3 and $1 as names and numbers parameters by first appearance: $3 is 1, $1 is
    // 2, ? is 3. Binding by that index would give c the value x, so the digits in the name have to
    // choose the value.
    auto got = select(db, "SELECT $3 AS c, $1 AS a, ? AS q, $1 AS a2", Json::array({"x", "y", "z"}));
    ASSERT_TRUE(got.ok) << got.error;
    // "?" after "$3" and "$1" is SQLite's third parameter: the third value.
    EXPECT_EQ(got.value, Json::array({{{"c", "z"}, {"a", "x"}, {"q", "z"}, {"a2", "x"}}}));

    auto missing = select(db, "SELECT $2 AS b, :name AS n", Json::array({"only"}));
    ASSERT_TRUE(missing.ok) << missing.error;
    EXPECT_EQ(missing.value, Json::array({{{"b", nullptr}, {"n", nullptr}}})) << "no value: NULL";
}

TEST_F(SqlBridge, RowsKeepTheirColumnOrder) {
    const auto db = alias("o.db");
    auto got = select(db, "SELECT 1 AS zeta, 2 AS alpha, 3 AS mid");
    ASSERT_TRUE(got.ok);
    // Compared as text because the key order itself is under test; a map sorted by key would put
    // alpha first.
    EXPECT_EQ(got.value.dump(), R"([{"zeta":1,"alpha":2,"mid":3}])");
}

TEST_F(SqlBridge, AFailedStatementInsideATransactionLeavesItOpenForTheRollback) {
    const auto db = alias("tx.db");
    ASSERT_TRUE(exec(db, "CREATE TABLE u(id TEXT PRIMARY KEY)").ok);
    ASSERT_TRUE(exec(db, "BEGIN IMMEDIATE").ok);
    ASSERT_TRUE(exec(db, "INSERT INTO u VALUES ('a')").ok);
    auto dup = exec(db, "INSERT INTO u VALUES ('a')");
    EXPECT_EQ(dup.error, "UNIQUE constraint failed: u.id");
    // ROLLBACK fails when no transaction is open, so its success shows that the failed INSERT
    // undid just itself. The first 'a' then goes with the rollback.
    ASSERT_TRUE(exec(db, "ROLLBACK").ok);
    EXPECT_EQ(select(db, "SELECT count(*) AS n FROM u").value, Json::array({{{"n", 0}}}));
}

TEST_F(SqlBridge, ExecuteCountsOnlyTheRowsItsOwnStatementChanged) {
    const auto db = alias("c.db");
    ASSERT_TRUE(exec(db, "CREATE TABLE t(v)").ok);
    ASSERT_TRUE(exec(db, "INSERT INTO t VALUES (1), (2), (3)").ok);
    auto pragma = exec(db, "PRAGMA journal_mode = WAL");
    ASSERT_TRUE(pragma.ok) << pragma.error;
    EXPECT_EQ(pragma.value["rowsAffected"], 0);
    auto update = exec(db, "UPDATE t SET v = v + 1 WHERE v > 1");
    EXPECT_EQ(update.value["rowsAffected"], 2);
    EXPECT_EQ(exec(db, "SELECT * FROM t").value["rowsAffected"], 0);
}

TEST_F(SqlBridge, ExtensionsCannotBeLoaded) {
    const auto db = alias("e.db");
    auto got = select(db, "SELECT load_extension('/tmp/evil.so') AS x");
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.error, "not authorized");
}

TEST_F(SqlBridge, ASecondStatementIsRefusedBeforeTheFirstRuns) {
    const auto db = alias("m.db");
    ASSERT_TRUE(exec(db, "CREATE TABLE m(v)").ok);
    for (const char* q :
         {"INSERT INTO m VALUES (1); INSERT INTO m VALUES (2)", "INSERT INTO m VALUES (1);;x",
          "INSERT INTO m VALUES (1); -- c\nDROP TABLE m", "INSERT INTO m VALUES (1) /* */ ; SELECT 1"}) {
        auto got = exec(db, q);
        EXPECT_EQ(got.error, "only one SQL statement per call is allowed") << q;
    }
    // A count of 0 shows that the leading INSERT of each text did not run, and the table still
    // answering shows that the DROP did not either.
    EXPECT_EQ(select(db, "SELECT count(*) AS n FROM m").value, Json::array({{{"n", 0}}}));
}

TEST(SqlText, AttachDetachAndVacuumIntoAreRecognisedWhereverTheyHide) {
    struct Case {
        const char* sql;
        bool refused;
    };
    // Words count by their place: the first keyword after blanks, comments, empty statements and
    // EXPLAIN, or a bare INTO within VACUUM. In VACUUM 'into' the quoted word is a schema name, so
    // it passes.
    const Case cases[] = {
        {"ATTACH DATABASE 'x.db' AS x", true},
        {"  attach 'x.db' as x", true},
        {"/* c */ -- d\n ATTACH 'x' AS x", true},
        {";; ATTACH 'x' AS x", true},
        {"EXPLAIN ATTACH 'x' AS x", true},
        {"EXPLAIN QUERY PLAN DETACH x", true},
        {"DETACH x", true},
        {"VACUUM INTO '/tmp/copy.db'", true},
        {"VACUUM main INTO '/tmp/copy.db'", true},
        {"vacuum \"main\" into 'x'", true},
        {"VACUUM", false},
        {"VACUUM main", false},
        {"VACUUM 'into'", false},
        {"SELECT 'ATTACH' AS a", false},
        {"CREATE TABLE attach_log(v)", false},
        {"INSERT INTO detach VALUES (1)", false},
        {"SELECT 1 -- ATTACH 'x' AS x", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ext::is_refused_statement(c.sql), c.refused) << c.sql;
}

TEST(SqlText, ConnectionStringsResolveAgainstTheDataFolder) {
    struct Case {
        const char* connection;
        std::optional<std::string> path;
    };
    // One or two colons may follow sqlite, so sqlite::memory: has to be read as one colon plus
    // :memory:, not as two plus a file called memory:. Relative paths are joined to the folder and
    // absolute ones kept; an empty path, another scheme or upper case gives none.
    const Case cases[] = {
        {"sqlite::/abs/x.db", "/abs/x.db"}, {"sqlite:/abs/x.db", "/abs/x.db"},
        {"sqlite::x.db", "/data/x.db"},     {"sqlite:db/x.db", "/data/db/x.db"},
        {"sqlite::memory:", ":memory:"},    {"sqlite:::memory:", ":memory:"},
        {"sqlite:", std::nullopt},          {"sqlite::", std::nullopt},
        {"postgres://h/x", std::nullopt},   {"SQLITE::x.db", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ext::connection_path(c.connection, "/data"), c.path) << c.connection;
}

}  // namespace
}  // namespace kestrova::testing
