// The restore on the host: records sealed and written in one transaction
// that a kill at any row leaves all old or all new, the rescue copy of a
// store that opens with the same rows, and the copy put back.
#include <gtest/gtest.h>
#include <malloc.h>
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

#include "backup/document.h"
#include "backup/restore.h"
#include "ext/backup.h"
#include "records/sql_records.h"

namespace fs = std::filesystem;
using namespace kestrova::ext;
using namespace kestrova::backup;
using namespace kestrova::records;

namespace {

// `IF NOT EXISTS` matters because `open_store` runs this on each opening, also on a store that
// already holds rows.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, "
    "value TEXT NOT NULL, updatedAt INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_records_tableKey ON records(tableKey);"
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL, updatedAt INTEGER NOT NULL);";

struct Folder {
    fs::path path;
    Folder() {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/kestrova-backup-XXXXXX";
        path = mkdtemp(templ);
    }
    // Removes the database with whatever files SQLite left beside it. A forked child must not run
    // this destructor, as the parent still needs the folder.
    ~Folder() { fs::remove_all(path); }
};

// Opens or creates a store in WAL mode. After a killed writer, opening it again is also the
// recovery: SQLite ignores log entries that no commit follows, so a reader sees the last committed
// state.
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

// Bytes run 1, 8, 15 and so on up to 31 * 7 + 1 = 218, so none wraps. The key is fixed, so a child
// process and its parent can open each other's rows.
DataKey test_key() {
    std::vector<unsigned char> bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return DataKey(std::move(bytes));
}

// Every row as "<tableKey>/<id>=<opened value>", in order.
std::vector<std::string> rows_of(sqlite3* db, const DataKey& key) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    // SQL orders by table and then id, while the expected lists are sorted as whole strings. The
    // two orders agree here because ids within a table have equal length. An id that is the
    // beginning of another could sort differently in each.
    sqlite3_prepare_v2(db, "SELECT tableKey, id, value FROM records ORDER BY tableKey, id", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::string value = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        auto opened = open_sealed(key, value);
        // A value that does not open is marked `<plain>` and shown as stored, so a row written
        // without sealing cannot match an expected sealed one.
        out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + "/" +
                      reinterpret_cast<const char*>(sqlite3_column_text(s, 1)) + "=" +
                      (opened ? *opened : "<plain>" + value));
    }
    sqlite3_finalize(s);
    return out;
}

// `request.texts` is a view into `texts`, so the two must live together, and any change to `texts`
// means setting the view again. `expected` holds what `rows_of` should give after the restore.
struct Restore {
    RestoreRequest request;
    std::string texts;
    std::vector<std::string> expected;
};

// `n` customers and one product, as the page sends them.
Restore customers(std::size_t n, const std::string& tag) {
    Restore r;
    // `sales` is cleared but receives no rows, so a restore may empty a collection without filling
    // it.
    r.request.clear = {"customers", "products", "sales"};
    for (std::size_t i = 0; i < n; ++i) {
        // Starting at 100000 keeps each number at six digits, so the ids sort as text in the order
        // of their numbers.
        std::string id = tag + "-" + std::to_string(100000 + i);
        std::string json = "{\"id\":\"" + id + "\",\"nome\":\"Cliente " + tag + " ç\"}";
        // Texts are joined by newlines, so no record may contain a raw one. The separator goes
        // before each text but the first, as a trailing one would add an empty text.
        if (!r.texts.empty()) r.texts += '\n';
        r.texts += json;
        r.request.ids.push_back(id);
        r.expected.push_back("customers/" + id + "=" + json);
    }
    // Ids and texts are flat lists shared by all tables: the first `n` belong to customers and the
    // next one to products. The order of `tables` has to match the order of appending.
    r.request.tables.push_back({"customers", n});
    std::string product = "{\"id\":\"p-" + tag + "\",\"preco\":1.5}";
    // The newline is added without a check, so `n` must be at least 1. With none, the list would
    // begin with an empty text.
    r.texts += "\n" + product;
    r.request.ids.push_back("p-" + tag);
    r.request.tables.push_back({"products", 1});
    r.expected.push_back("products/p-" + tag + "=" + product);
    r.request.updated_at = 1740000000000;
    // Set only when the string is complete, since appending may move its buffer and leave the view
    // pointing at the old one.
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
    // The counts cover the whole table and not just the request: `outra`, which was not named, is
    // there with its one row. `sales` was emptied and has no entry at all, not a zero.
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
        // `spoil` runs after the old rows are in and the new request is built, so it can damage
        // either the request or the database.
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
             // The trigger fires on the second customer, when the old rows are deleted and one new
             // row is in. `RAISE(ABORT)` undoes just that statement and leaves the transaction
             // open, so the old rows return only if the restore rolls back itself.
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

// Runs `restore(db, hook)` in a child on the store at `file`, killed with
// SIGKILL once `kill_after` rows are written (0: never killed). Answers
// whether the child got as far as the parent expected.
template <typename Restore>
bool restore_in_child(const fs::path& file, std::size_t kill_after, Restore restore) {
    // The pipe is made before the fork so that both processes hold it. One byte through it says
    // that the child has reached the wanted row.
    int ready[2];
    if (pipe(ready) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(ready[0]);
        // The child opens its own connection, since an SQLite connection must not be carried
        // across a fork. Callers close theirs before they come here.
        sqlite3* db = open_store(file);
        auto hook = [&](std::size_t written) {
            if (written != kill_after) return;
            char b = 1;
            (void)!write(ready[1], &b, 1);
            pause();  // the parent's SIGKILL ends it here, mid-transaction
        };
        // `_exit` skips destructors and exit handlers. A normal return would run the test's
        // cleanup in the child as well and delete the folder the parent is about to inspect.
        _exit(restore(db, RowHook(hook)) ? 0 : 1);
    }
    // The parent has to give up its own write end. Then a child that dies early closes the last
    // one and `read` returns 0; otherwise the parent would wait forever.
    close(ready[1]);
    bool as_expected = true;
    if (kill_after > 0) {
        char b = 0;
        as_expected = read(ready[0], &b, 1) == 1;
        // The child may have ended already, but until `waitpid` collects it its process id cannot
        // pass to another process, so the signal cannot hit a stranger.
        kill(child, SIGKILL);
    }
    int status = 0;
    // Waiting until the child is gone also means that its database locks are released before the
    // caller opens the store again.
    waitpid(child, &status, 0);
    close(ready[0]);
    // A killed child has no exit code to judge, so only the run without a kill looks at it.
    if (kill_after == 0) as_expected = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return as_expected;
}

TEST(RestoreRecords, a_kill_at_any_row_leaves_the_store_all_old_or_all_new) {
    // The product follows the customers, so a full restore writes kRows + 1 = 3001 rows. A kill at
    // that count falls after the last row and before the commit.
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
        ASSERT_TRUE(restore_in_child(file, c.kill_after, [&](sqlite3* db, const RowHook& hook) {
            return static_cast<bool>(restore_records(db, key, fresh.request, hook));
        })) << c.name;
        sqlite3* db = open_store(file);
        // Compares the full list and not a count, so a mix of old and new rows fails as well.
        EXPECT_EQ(rows_of(db, key), c.new_rows ? fresh.expected : old.expected) << c.name;
        sqlite3_close(db);
    }
}

// ---- a picked file restored from what the host holds ----

namespace {

// A backup of `n` customers (plus an item without an id and one that is no
// object) and a settings record, opened as the restore opens it.
HeldDocument held_backup(std::size_t n, std::size_t padding = 0) {
    // Padding makes each record larger without changing how many there are, for the test that
    // measures memory.
    const std::string notes = padding > 0 ? ",\"obs\":\"" + std::string(padding, 'x') + "\"" : "";
    std::string text = "{\"version\":\"1.2.0\",\"data\":{\"clientes\":[";
    for (std::size_t i = 0; i < n; ++i)
        text += "{\"id\":\"c-" + std::to_string(100000 + i) + "\",\"nome\":\"Cliente " + std::to_string(i) +
                " ç\"" + notes + "},";
    // The two odd items end the array, so it holds `n + 2` items of which `n` can be written. They
    // also supply what must follow the comma after the last customer.
    text += "{\"nome\":\"sem id\"},7],\"settings\":[{\"id\":\"x\",\"tema\":\"claro\"}]}}";
    OpenRequest request{"plain", std::size_t{1} << 30, 1 << 20, {"clientes", "settings"}, "usadosArquivos"};
    auto opened = open_document(std::move(text), request);
    EXPECT_FALSE(opened.refused);
    return std::move(opened.held);
}

StampRequest stamp_for(const std::string& store, std::size_t snapshot_limit) {
    StampRequest r;
    // Each pair maps a collection's name in the document to its table key. Only these tables are
    // emptied and filled.
    r.collections = {{"clientes", "customers"}, {"settings", "settings"}};
    r.store_id = store;
    r.settings_key = "settings";
    r.snapshot_tables = {"settings", "customers"};
    r.snapshot_limit = snapshot_limit;
    return r;
}

}  // namespace

TEST(RestoreHeld, every_item_is_stamped_for_the_store_and_only_records_with_an_id_are_written) {
    Folder dir;
    DataKey key = test_key();
    sqlite3* db = open_store(dir.path / "store.db");
    // The temporary `Restore` lives until the end of this statement, so the texts its request
    // views are still there during the call.
    ASSERT_TRUE(restore_records(db, key, customers(3, "old").request));
    const HeldDocument held = held_backup(20000);
    auto restored = restore_held(db, key, held, stamp_for("loja-2", 1000), 77);
    ASSERT_TRUE(restored) << restored.error();
    // The old product stays: only the restored collections are emptied.
    EXPECT_EQ(restored.value().counts,
              (std::map<std::string, std::int64_t>{{"customers", 20000}, {"products", 1}, {"settings", 1}}));
    // `lengths` counts the items in the document, 20000 and the two that cannot be written, while
    // `counts` above gives the rows in the database.
    EXPECT_EQ(restored.value().lengths,
              (std::map<std::string, std::int64_t>{{"clientes", 20002}, {"settings", 1}}));
    // The customers' list is past the limit: only the settings' snapshot is answered.
    EXPECT_EQ(
        restored.value().snapshots,
        (std::map<std::string, std::string>{
            {"settings", R"([{"id":"loja-2","tema":"claro","storeId":"loja-2","store_id":"loja-2"}])"}}));
    const auto rows = rows_of(db, key);
    // Here 20002 means 20000 customers, the old product and the settings record. That it equals
    // the length of `clientes` above is chance: the two odd items have no rows.
    ASSERT_EQ(rows.size(), 20002u);
    EXPECT_EQ(rows.front(),
              R"(customers/c-100000={"id":"c-100000","nome":"Cliente 0 ç","storeId":"loja-2"})");
    sqlite3_close(db);
}

TEST(RestoreHeld, a_large_held_backup_is_written_without_a_second_copy_of_it_in_memory) {
    Folder dir;
    DataKey key = test_key();
    sqlite3* db = open_store(dir.path / "store.db");
    // With 200 characters of padding an item takes about 250 bytes, so the held customers come to
    // some 30 MB and the limit below to about 15 MB.
    const HeldDocument held = held_backup(120000, 200);
    std::size_t held_bytes = 0;
    for (const auto& item : held.items.at("clientes")) held_bytes += item.size();
    // Taken once the held document exists, so only what the restore adds is measured. `peak`
    // starts from the same figure, which keeps the later subtraction from going below zero.
    const std::size_t before = mallinfo2().uordblks;
    std::size_t peak = before;
    auto restored = restore_held(db, key, held, stamp_for("loja-2", 0), 77, [&](std::size_t written) {
        // Sampled every 1024 rows: often enough to catch a growing copy, without asking the
        // allocator at each of 120000 rows.
        if (written % 1024 == 0) peak = std::max(peak, mallinfo2().uordblks);
    });
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(restored.value().counts.at("customers"), 120000);
    // Stamped and sealed, the rows would take more than the held items again:
    // a batch at a time they take a small part of it.
    EXPECT_LT(peak - before, held_bytes / 2)
        << "a restore of " << held_bytes << " bytes held " << peak - before;
    sqlite3_close(db);
}

TEST(RestoreHeld, a_kill_while_the_held_rows_are_written_leaves_the_old_store_whole) {
    constexpr std::size_t kItems = 20000;
    DataKey key = test_key();
    // The last value is again the final row before the commit: 20000 customers and one settings
    // record, as the two odd items are never written.
    for (std::size_t kill_after : {std::size_t{1}, std::size_t{9000}, kItems + 1}) {
        Folder dir;
        const fs::path file = dir.path / "store.db";
        auto old = customers(50, "old");
        {
            sqlite3* db = open_store(file);
            ASSERT_TRUE(restore_records(db, key, old.request));
            sqlite3_close(db);
        }
        // Opened in the parent, the held document reaches the child through the fork, so the
        // child's time goes into the restore.
        const HeldDocument held = held_backup(kItems);
        ASSERT_TRUE(restore_in_child(file, kill_after, [&](sqlite3* db, const RowHook& hook) {
            return static_cast<bool>(restore_held(db, key, held, stamp_for("loja-2", 0), 5, hook));
        })) << kill_after;
        sqlite3* db = open_store(file);
        EXPECT_EQ(rows_of(db, key), old.expected) << "killed after " << kill_after;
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
    // The copy holds the whole store, so neither group nor others may have any permission on it.
    EXPECT_EQ(fs::status(copy).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    // Neither a temporary file nor a log may be left beside the copy: a finished copy is one file
    // that needs no other.
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    EXPECT_FALSE(fs::exists(dir.path / "resgate.db-wal"));
    {
        sqlite3* opened = nullptr;
        // Opened read-only, a missing copy is an error. The default mode would create an empty
        // database in its place.
        ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(rows_of(opened, key), old.expected);
        sqlite3_close(opened);
    }
    auto fresh = customers(5, "new");
    ASSERT_TRUE(restore_records(db, key, fresh.request));
    ASSERT_EQ(rows_of(db, key), fresh.expected);
    // The copy is put back through the connection that is already open, and the next read uses
    // that same connection, so callers need not open the store again.
    auto back = put_back_database(db, copy.string());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(rows_of(db, key), old.expected);
    sqlite3_close(db);
}

TEST(RescueCopy, only_plain_names_of_database_files_name_a_rescue_copy) {
    // A rescue name is a bare file name ending in `.db`. Anything with a path separator or a
    // leading dot is refused, so a name cannot lead out of its folder, and `.db` by itself counts
    // as no name.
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
    // `rfind` with position 0 looks only at the start of the string, so this tests for the prefix.
    EXPECT_EQ(one.rfind("enc:v1:", 0), 0u);
    // The same text under the same key must give a different sealed value each time. Stored values
    // can therefore not be compared directly, which is why `rows_of` opens them first.
    EXPECT_NE(one, two);
    EXPECT_EQ(open_sealed(key, one).value_or("<none>"), plain);
    EXPECT_EQ(open_sealed(key, two).value_or("<none>"), plain);
}
