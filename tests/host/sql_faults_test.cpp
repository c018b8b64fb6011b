// The SQL bridge when the storage under it fails: a full disk, a store that
// may not be written, one that cannot be opened, and one whose folder was
// removed while it was open. Each failure carries the code the page names
// it by, and nothing already committed is lost.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bridge_harness.h"
#include "ext/sql.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

// Makes the storage under an open or opening database fail and checks the exact error text, the
// rows that still read back and, where the fault can be lifted, that writing works again. Most
// tests start from store(), which leaves one committed row, sale-1, and then cause their fault.
// Requests go through a TestHost one at a time, each awaited before the next, so a fault falls
// between two known statements.
class SqlFaults : public ::testing::Test {
protected:
    std::string load(const std::string& path) {
        std::string a = "sqlite::" + path;
        auto got = host.call("sql|load", Json{{"db", a}});
        EXPECT_TRUE(got.ok) << got.error;
        return a;
    }
    Answer exec(const std::string& db, const std::string& query, Json values = Json::array()) {
        return host.call("sql|execute", Json{{"db", db}, {"query", query}, {"values", values}});
    }
    Answer select(const std::string& db, const std::string& query) {
        return host.call("sql|select", Json{{"db", db}, {"query", query}, {"values", Json::array()}});
    }
    // The store's usual shape: write-ahead log, as the page opens it.
    std::string store(const std::string& path) {
        auto db = load(path);
        EXPECT_TRUE(exec(db, "PRAGMA journal_mode = WAL").ok);
        EXPECT_TRUE(exec(db, "CREATE TABLE records (pk TEXT PRIMARY KEY, value TEXT NOT NULL)").ok);
        // Runs outside a transaction, so it is committed on its own before any fault; the counts
        // of 1 in the tests below are this row.
        EXPECT_TRUE(exec(db, "INSERT INTO records VALUES ('sale-1', 'kept')").ok);
        return db;
    }
    std::size_t rows(const std::string& db) {
        auto got = select(db, "SELECT pk FROM records");
        EXPECT_TRUE(got.ok) << got.error;
        return got.ok ? got.value.size() : 0;
    }

    TestHost host;
};

TEST_F(SqlFaults, AWriteToAStoreWhoseFolderWasRemovedIsRefusedAndReadsGoOn) {
    struct Case {
        const char* what;
        void (*fault)(const fs::path& folder, const fs::path& file);
    };
    const Case cases[] = {
        {"the folder removed", [](const fs::path& folder, const fs::path&) { fs::remove_all(folder); }},
        {"the file deleted", [](const fs::path&, const fs::path& file) { fs::remove(file); }},
        {"the file replaced by another",
         [](const fs::path&, const fs::path& file) {
             // The new file is made beside the old one and renamed over it, so the path goes on
             // existing but names a different file. A check that the path exists would not notice
             // this case.
             const auto other = file.string() + ".new";
             std::ofstream(other) << "";
             fs::rename(other, file);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = fs::path(host.folders.data) / "db" / c.what;
        fs::create_directories(folder);
        const fs::path file = folder / "kestrova-loja.db";
        auto db = store(file.string());
        // a sale whose transaction began while the file was there
        ASSERT_TRUE(exec(db, "BEGIN IMMEDIATE").ok);
        ASSERT_TRUE(exec(db, "INSERT INTO records VALUES ('sale-2', 'in flight')").ok);
        c.fault(folder, file);

        auto commit = exec(db, "COMMIT");
        EXPECT_FALSE(commit.ok);
        EXPECT_EQ(commit.error, std::string(ext::kStoreFileGone) + file.string());
        // The rollback has to pass although writes are refused: it ends the transaction the failed
        // COMMIT left open, so sale-2 is gone from the count below.
        auto rollback = exec(db, "ROLLBACK");
        EXPECT_TRUE(rollback.ok) << rollback.error;
        // and every later one
        auto write = exec(db, "INSERT INTO records VALUES ('sale-3', 'lost?')");
        EXPECT_FALSE(write.ok);
        EXPECT_EQ(write.error, std::string(ext::kStoreFileGone) + file.string());
        EXPECT_FALSE(exec(db, "BEGIN IMMEDIATE").ok);
        // the open database still answers, so a backup can be written from it
        EXPECT_EQ(rows(db), 1u);
    }
}

TEST_F(SqlFaults, AStoreThatMayNotBeWrittenSaysSoWithItsCode) {
    auto db = store(host.folders.data + "/ro.db");
    ASSERT_TRUE(exec(db, "PRAGMA query_only = 1").ok);
    auto write = exec(db, "INSERT INTO records VALUES ('sale-2', 'x')");
    EXPECT_FALSE(write.ok);
    EXPECT_EQ(write.error, "attempt to write a readonly database (sqlite error 8)");
    ASSERT_TRUE(exec(db, "PRAGMA query_only = 0").ok);
    EXPECT_EQ(rows(db), 1u);
}

TEST_F(SqlFaults, AStoreThatCannotBeOpenedNamesTheSystemsReason) {
    struct Case {
        const char* what;
        std::string path;
        std::string error;
    };
    const std::string dir = host.folders.data + "/a-folder.db";
    fs::create_directories(dir);
    // SQLite's code 14, SQLITE_CANTOPEN, doesn't tell the two cases apart, so the system's errno
    // has to follow it: on Linux 2 is ENOENT, for the missing folder, and 21 is EISDIR.
    const Case cases[] = {
        {"a missing folder", host.folders.data + "/missing/x.db",
         "unable to open database file (sqlite error 14) (os error 2)"},
        {"a folder in the file's place", dir, "unable to open database file (sqlite error 14) (os error 21)"},
    };
    for (const auto& c : cases) {
        auto got = host.call("sql|load", Json{{"db", "sqlite::" + c.path}});
        EXPECT_FALSE(got.ok) << c.what;
        EXPECT_EQ(got.error, c.error) << c.what;
    }
}

TEST_F(SqlFaults, AFullStoreRefusesTheWriteKeepsWhatWasCommittedAndWritesAgainOnceThereIsRoom) {
    auto db = store(host.folders.data + "/full.db");
    // With SQLite's default pages of 4096 bytes, 8 pages hold 32 KiB. The 64 KiB value below can't
    // fit, so the insert fails with SQLITE_FULL, code 13, though the disk has room.
    ASSERT_TRUE(exec(db, "PRAGMA max_page_count = 8").ok);
    auto write =
        exec(db, "INSERT INTO records VALUES ('big', ?)", Json::array({std::string(64 * 1024, 'x')}));
    EXPECT_FALSE(write.ok);
    EXPECT_EQ(write.error, "database or disk is full (sqlite error 13)");
    EXPECT_EQ(rows(db), 1u);
    ASSERT_TRUE(exec(db, "PRAGMA max_page_count = 100000").ok);
    EXPECT_TRUE(
        exec(db, "INSERT INTO records VALUES ('big', ?)", Json::array({std::string(64 * 1024, 'x')})).ok);
    EXPECT_EQ(rows(db), 2u);
}

// A real small disk: the system's ENOSPC under the write-ahead log.
TEST_F(SqlFaults, AFullDiskRefusesTheSaleKeepsTheOthersAndSellsAgainOnceSpaceReturns) {
    const fs::path disk = fs::path(host.folders.data) / "small-disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    // Unmounts after a failed ASSERT too. The host is a fixture member and outlives this local, so
    // the database may still be open then; MNT_DETACH detaches the mount without waiting for it.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    auto db = store((disk / "kestrova-loja.db").string());
    // Moves the log into the database file and cuts it to zero bytes, so the writes below need new
    // disk space instead of reusing room in the log.
    ASSERT_TRUE(exec(db, "PRAGMA wal_checkpoint(TRUNCATE)").ok);
    // fill what is left of the disk
    const fs::path filler = disk / "filler";
    {
        // Flushing block by block stops the loop at the block the disk refuses, not whenever a
        // buffer happens to empty.
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }
    Answer write;
    // 64 values of 8192 bytes come to 512 KiB, twice the disk, so an insert must fail before the
    // bound ends the loop. The first failure stops it and stays in write for the checks.
    for (int i = 0;
         i < 64 && (write = exec(db, "INSERT INTO records VALUES (?, ?)",
                                 Json::array({"sale-" + std::to_string(i + 2), std::string(8192, 's')})))
                       .ok;
         ++i) {
    }
    EXPECT_FALSE(write.ok);
    // Compares just the start, because more text may follow the code, as the os error does on a
    // failed open.
    EXPECT_EQ(write.error.rfind("database or disk is full (sqlite error 13)", 0), 0u) << write.error;
    EXPECT_GE(rows(db), 1u);

    fs::remove(filler);
    EXPECT_TRUE(exec(db, "INSERT INTO records VALUES ('after', 'x')").ok);
    auto after = select(db, "SELECT pk FROM records WHERE pk = 'after' OR pk = 'sale-1'");
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_EQ(after.value.size(), 2u);
    EXPECT_TRUE(host.call("sql|close", Json{{"db", db}}).ok);
}

}  // namespace
}  // namespace kestrova::testing
