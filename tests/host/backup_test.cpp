// The restore on the host: records sealed and written in one transaction
// that a kill at any row leaves all old or all new, the rescue copy of a
// store that opens with the same rows, and the copy put back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "backup/restore.h"
#include "ext/backup.h"
#include "records/sql_records.h"

namespace fs = std::filesystem;
using namespace kestrova::ext;
using namespace kestrova::backup;
using namespace kestrova::records;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, "
    "value TEXT NOT NULL, updatedAt INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_records_tableKey ON records(tableKey);"
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL, updatedAt INTEGER NOT NULL);";

struct Folder {
    fs::path path;
    Folder() {
        char templ[] = "/tmp/kestrova-backup-XXXXXX";
        path = mkdtemp(templ);
    }
    ~Folder() { fs::remove_all(path); }
};

sqlite3* open_store(const fs::path& file) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    return db;
}

DataKey test_key() {
    std::vector<unsigned char> bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return DataKey(std::move(bytes));
}

// Every row as "<tableKey>/<id>=<opened value>", in order.
std::vector<std::string> rows_of(sqlite3* db, const DataKey& key) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT tableKey, id, value FROM records ORDER BY tableKey, id", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::string value = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        auto opened = open_sealed(key, value);
        out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + "/" +
                      reinterpret_cast<const char*>(sqlite3_column_text(s, 1)) + "=" +
                      (opened ? *opened : "<plain>" + value));
    }
    sqlite3_finalize(s);
    return out;
}

struct Restore {
    RestoreRequest request;
    std::string texts;
    std::vector<std::string> expected;
};

// `n` customers and one product, as the page sends them.
Restore customers(std::size_t n, const std::string& tag) {
    Restore r;
    r.request.clear = {"customers", "products", "sales"};
    for (std::size_t i = 0; i < n; ++i) {
        std::string id = tag + "-" + std::to_string(100000 + i);
        std::string json = "{\"id\":\"" + id + "\",\"nome\":\"Cliente " + tag + " ç\"}";
        if (!r.texts.empty()) r.texts += '\n';
        r.texts += json;
        r.request.ids.push_back(id);
        r.expected.push_back("customers/" + id + "=" + json);
    }
    r.request.tables.push_back({"customers", n});
    std::string product = "{\"id\":\"p-" + tag + "\",\"preco\":1.5}";
    r.texts += "\n" + product;
    r.request.ids.push_back("p-" + tag);
    r.request.tables.push_back({"products", 1});
    r.expected.push_back("products/p-" + tag + "=" + product);
    r.request.updated_at = 1740000000000;
    r.request.texts = r.texts;
    std::sort(r.expected.begin(), r.expected.end());
    return r;
}

}  // namespace

TEST(RestoreRecords, rows_are_sealed_under_the_key_and_replace_the_emptied_collections_counted_from_sql) {
    Folder dir;
    DataKey key = test_key();
    sqlite3* db = open_store(dir.path / "store.db");
    auto old = customers(3, "old");
    ASSERT_TRUE(restore_records(db, key, old.request));
    // A collection the restore does not name stays.
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO records VALUES ('kv-like::x', 'outra', 'x', 'v', 1)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    auto fresh = customers(2, "new");
    auto counts = restore_records(db, key, fresh.request);
    ASSERT_TRUE(counts) << counts.error();
    EXPECT_EQ(counts.value(),
              (std::map<std::string, std::int64_t>{{"customers", 2}, {"outra", 1}, {"products", 1}}));
    auto rows = rows_of(db, key);
    std::vector<std::string> want = fresh.expected;
    want.push_back("outra/x=<plain>v");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rows, want);
    sqlite3_close(db);
}

TEST(RestoreRecords, a_refused_request_or_a_failing_row_changes_nothing) {
    struct Case {
        const char* name;
        std::function<void(Restore&, sqlite3*)> spoil;
    } cases[] = {
        {"more texts than ids", [](Restore& r, sqlite3*) { r.request.ids.pop_back(); }},
        {"fewer texts than rows",
         [](Restore& r, sqlite3*) {
             // The request only views its texts: the shorter text must live in `r`.
             r.texts.resize(r.texts.rfind('\n'));
             r.request.texts = r.texts;
         }},
        {"a row the database refuses halfway",
         [](Restore&, sqlite3* db) {
             sqlite3_exec(db,
                          "CREATE TRIGGER boom BEFORE INSERT ON records WHEN NEW.id = 'new-100001' "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                          nullptr, nullptr, nullptr);
         }},
    };
    DataKey key = test_key();
    for (auto& c : cases) {
        Folder dir;
        sqlite3* db = open_store(dir.path / "store.db");
        auto old = customers(3, "old");
        ASSERT_TRUE(restore_records(db, key, old.request));
        auto fresh = customers(3, "new");
        c.spoil(fresh, db);
        EXPECT_FALSE(restore_records(db, key, fresh.request)) << c.name;
        EXPECT_EQ(rows_of(db, key), old.expected) << c.name;
        sqlite3_close(db);
    }
}

TEST(RestoreRecords, a_kill_at_any_row_leaves_the_store_all_old_or_all_new) {
    constexpr std::size_t kRows = 3000;
    struct Case {
        const char* name;
        std::size_t kill_after;  // rows written when the process dies; 0: never
        bool new_rows;
    } cases[] = {
        {"first row", 1, false},
        {"halfway", kRows / 2, false},
        {"every row written, before the commit", kRows + 1, false},
        {"no kill", 0, true},
    };
    DataKey key = test_key();
    for (const auto& c : cases) {
        Folder dir;
        const fs::path file = dir.path / "store.db";
        auto old = customers(50, "old");
        {
            sqlite3* db = open_store(file);
            ASSERT_TRUE(restore_records(db, key, old.request));
            sqlite3_close(db);
        }
        auto fresh = customers(kRows, "new");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            sqlite3* db = open_store(file);
            auto hook = [&](std::size_t written) {
                if (written != c.kill_after) return;
                char b = 1;
                (void)!write(ready[1], &b, 1);
                pause();  // the parent's SIGKILL ends it here, mid-transaction
            };
            auto done = restore_records(db, key, fresh.request, hook);
            _exit(done ? 0 : 1);
        }
        close(ready[1]);
        int status = 0;
        if (c.kill_after > 0) {
            char b = 0;
            ASSERT_EQ(read(ready[0], &b, 1), 1) << c.name;
            kill(child, SIGKILL);
        }
        waitpid(child, &status, 0);
        close(ready[0]);
        if (c.kill_after == 0) ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        sqlite3* db = open_store(file);
        EXPECT_EQ(rows_of(db, key), c.new_rows ? fresh.expected : old.expected) << c.name;
        sqlite3_close(db);
    }
}

TEST(RescueCopy, the_copy_of_a_store_in_wal_mode_opens_alone_with_the_same_rows_and_puts_them_back) {
    Folder dir;
    DataKey key = test_key();
    sqlite3* db = open_store(dir.path / "store.db");
    // Rows still in the write-ahead log must reach the copy too.
    sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr);
    auto old = customers(40, "old");
    ASSERT_TRUE(restore_records(db, key, old.request));
    const fs::path copy = dir.path / "resgate.db";
    ASSERT_TRUE(copy_database(db, copy.string()));
    EXPECT_EQ(fs::status(copy).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    EXPECT_FALSE(fs::exists(dir.path / "resgate.db-wal"));
    {
        sqlite3* opened = nullptr;
        ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(rows_of(opened, key), old.expected);
        sqlite3_close(opened);
    }
    auto fresh = customers(5, "new");
    ASSERT_TRUE(restore_records(db, key, fresh.request));
    ASSERT_EQ(rows_of(db, key), fresh.expected);
    auto back = put_back_database(db, copy.string());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(rows_of(db, key), old.expected);
    sqlite3_close(db);
}

TEST(RescueCopy, only_plain_names_of_database_files_name_a_rescue_copy) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"resgate-antes-restore-loja-2026-12-17T13-00-00-000Z.db", true},
        {"../fora.db", false},
        {"sub/resgate.db", false},
        {".escondido.db", false},
        {"resgate.json", false},
        {".db", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_rescue_name(c.name), c.ok) << c.name;
}

TEST(SealValue, a_sealed_value_opens_under_its_key_and_each_seal_is_fresh) {
    DataKey key = test_key();
    const std::string plain = "{\"id\":\"a\",\"nome\":\"José\"}";
    auto one = seal_value(key, plain);
    auto two = seal_value(key, plain);
    EXPECT_EQ(one.rfind("enc:v1:", 0), 0u);
    EXPECT_NE(one, two);
    EXPECT_EQ(open_sealed(key, one).value_or("<none>"), plain);
    EXPECT_EQ(open_sealed(key, two).value_or("<none>"), plain);
}
