// The backup file written and read on the host: the same bytes as the page's
// file for the same store (one committed file both sides are held to), and
// a picked file refused for what the page refuses it.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "backup/archive.h"
#include "backup/document.h"
#include "backup/restore.h"
#include "ext/backup.h"
#include "json/json.h"

namespace fs = std::filesystem;
using namespace kestrova::ext;
using namespace kestrova::backup;
using namespace kestrova::records;
namespace archive = kestrova::backup::archive;

namespace {

// The path climbs out of the test data directory with `..`, so the fixtures are read in place from
// the web tree and the host tests keep no copy of their own.
const fs::path kFixtures = fs::path(KESTROVA_TEST_DATA) / ".." / "web" / "backup" / "fixtures";

// Binary mode keeps line endings as they are on disk, which a byte-for-byte comparison needs. A
// file that cannot be opened reads as an empty string: no error is raised here, and the comparison
// or the JSON parse that uses the text fails instead.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fixed 32-byte key running 3, 8, 13 and so on up to 31 * 5 + 3 = 158, so no byte wraps. It must
// differ from the key of thirty-two 9s with which a later test tries to open the same rows.
DataKey test_key() {
    std::vector<unsigned char> bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 5 + 3);
    return DataKey(std::move(bytes));
}

// An in-memory store filled from the shared fixture, with the file that an export of it must
// equal. `db` is public so that tests can add or delete rows before they export. It is a raw
// handle closed by the destructor, so one object must stay its only owner.
struct GoldenStore {
    nlohmann::json fixture = nlohmann::json::parse(read_file(kFixtures / "host-golden.store.json"));
    std::string golden = read_file(kFixtures / "host-golden.backup.json");
    DataKey key = test_key();
    sqlite3* db = nullptr;

    // Every other row sealed, as a store mid-way through sealing holds them.
    GoldenStore() {
        // Checks in this constructor use EXPECT, since gtest's ASSERT returns from the function
        // and cannot be used in a constructor. A failure here is recorded, and the test body still
        // runs.
        EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        // The result is not looked at: without the table, the INSERT below would not prepare and
        // its step would fail the check in the loop.
        sqlite3_exec(db,
                     "CREATE TABLE records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, "
                     "value TEXT NOT NULL, updatedAt INTEGER NOT NULL)",
                     nullptr, nullptr, nullptr);
        // One counter serves twice: its parity picks the sealed rows, and after the increment at
        // the last bind it is the row's `updatedAt`. The first row is sealed with time 1, the
        // second plain with time 2. Incrementing earlier in the loop would swap the sealed and the
        // plain rows.
        int at = 0;
        for (const auto& row : fixture["rows"]) {
            const std::string table = row["tableKey"], id = row["id"], plain = row["value"];
            const std::string value = at % 2 == 0 ? seal_value(key, plain) : plain;
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?, ?, ?, ?, ?)", -1, &s, nullptr);
            // The primary key joins table and id, so a fixture that listed the same pair twice
            // would fail at the step below and not overwrite the first row.
            const std::string pk = table + "::" + id;
            sqlite3_bind_text(s, 1, pk.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, table.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 4, value.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 5, ++at);
            EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
            sqlite3_finalize(s);
        }
    }
    ~GoldenStore() { sqlite3_close(db); }

    // Everything but `kind` is the same for each format, so the JSON, gzip and ZIP exports can be
    // held to one golden document. The DOS time and date are constants because a ZIP stores them
    // in its headers: the current time would change the bytes on every run.
    ExportRequest request(const std::string& kind) const {
        ExportRequest r;
        r.kind = kind;
        r.document = fixture["document"];
        r.store_fallback = fixture["storeFallback"];
        // Each collection has two names: `key` is the one in the document, such as `clientes`, and
        // `tableKey` the one in the table, such as `customers`. Requests to open a file use the
        // first, and the export's error for a collection uses the second.
        for (const auto& c : fixture["collections"]) r.collections.push_back({c["key"], c["tableKey"]});
        r.attachment_rows = "usadosArquivos";
        r.meta = R"({"format":"zip"})";
        r.dos_time = 0x7A21;
        r.dos_date = 0x5C61;
        return r;
    }

    // Exports without any attachment file, as the reader answers nullopt for each path. A refused
    // export is recorded as a failure and gives an empty string, so the caller's comparison fails
    // too and does not read a missing value.
    std::string exported(const std::string& kind) const {
        auto written = write_export(db, &key, request(kind), [](const std::string&) { return std::nullopt; });
        EXPECT_TRUE(written) << (written ? "" : written.error());
        return written ? written.value().file : std::string();
    }
};

// Gives the text of `backup.json`, or a short reason in its place. A broken archive then shows up
// in the caller's EXPECT_EQ as, for example, "no backup.json" beside the golden text, and no
// missing value is dereferenced on the way.
std::string backup_member(const std::string& zip) {
    auto index = archive::zip_index(zip);
    if (!index) return "refused: " + index.refusal.kind;
    auto entry = index.value->entries.find("backup.json");
    if (entry == index.value->entries.end()) return "no backup.json";
    auto member = archive::zip_member(zip, entry->second, std::size_t{1} << 30);
    return member ? *member.value : "refused: " + member.refusal.kind;
}

TEST(BackupDocument, the_json_file_is_byte_for_byte_the_page_s_file_for_the_same_rows) {
    GoldenStore store;
    // Half of the rows were sealed in the store, and the file must equal the golden one all the
    // same: whether a row was sealed may not show in the export.
    EXPECT_EQ(store.exported("json"), store.golden);
}

TEST(BackupDocument, the_gzip_and_the_zip_hold_the_page_s_file_byte_for_byte) {
    GoldenStore store;
    auto unpacked = archive::gunzip(store.exported("json.gz"), std::size_t{1} << 30);
    // gtest evaluates the streamed message only when the assertion fails, so the refusal is read
    // only when there is one. The other assertions here that stream a refusal or an error rely on
    // the same.
    ASSERT_TRUE(unpacked) << unpacked.refusal.kind;
    EXPECT_EQ(*unpacked.value, store.golden);
    const std::string zip = store.exported("zip");
    EXPECT_EQ(backup_member(zip), store.golden);
    // The page-side test opens this file with the page's own ZIP reader.
    if (std::getenv("KESTROVA_WRITE_GOLDEN_ZIP"))
        std::ofstream(kFixtures / "host-golden.backup.zip", std::ios::binary) << zip;
}

TEST(BackupDocument, a_store_whose_rows_the_key_cannot_open_is_not_written_as_empty) {
    GoldenStore store;
    // A well-formed key of the right length, but not the one that sealed the rows: sealed values
    // fail to open, while plain rows would still be read.
    DataKey other(std::vector<unsigned char>(32, 9));
    // Only the sealed rows of collections with nothing else: customers has one
    // plain row, so a collection wholly sealed is needed.
    sqlite3_exec(store.db, "DELETE FROM records WHERE tableKey = 'customers' AND id = 'c2'", nullptr, nullptr,
                 nullptr);
    auto written = write_export(store.db, &other, store.request("json"),
                                [](const std::string&) { return std::nullopt; });
    ASSERT_FALSE(written);
    // The error ends with the collection's table key, `customers`, and not with its name in the
    // document, `clientes`.
    EXPECT_EQ(written.error(), std::string(kCollectionNotLoaded) + "customers");
}

TEST(BackupDocument, an_opened_file_is_hashed_as_the_page_hashes_it) {
    GoldenStore store;
    OpenRequest request{"plain", std::size_t{1} << 29, std::size_t{1} << 20, {}, "usadosArquivos"};
    // `lengths` in the answer and `held.items` are checked below by these document names, so the
    // request has to list them first.
    for (const auto& c : store.fixture["collections"]) request.collections.push_back(c["key"]);
    auto opened = open_document(store.golden, request);
    ASSERT_FALSE(opened.refused) << opened.refused->kind;
    auto answer = nlohmann::json::parse(opened.answer);
    // The golden text holds a lone surrogate half, which nlohmann refuses to parse.
    const auto at = store.golden.find("\"hash\": \"") + 9;
    // The 9 skipped characters are the marker `"hash": "` itself, so the 64 that follow are the
    // hash as the golden file carries it. The spacing in the marker must match the golden file's
    // own. Were it not found, the offset would wrap round and the comparison would fail.
    EXPECT_EQ(answer["hash"], store.golden.substr(at, 64));
    EXPECT_EQ(answer["lengths"]["clientes"], 2);
    EXPECT_EQ(answer["lengths"]["taxasPagamento"], 1);
    // Besides the JSON answer, the opened document keeps the items of each collection, which is
    // what a restore later writes from.
    EXPECT_EQ(opened.held.items.at("produtos").size(), 2u);
}

// ---- a picked file that is not what it says ----

std::string zip_of(const std::vector<std::pair<std::string, std::string>>& members) {
    // A vector of pairs and not a map: the members keep their order, and one name can occur twice,
    // which the duplicate-member case needs.
    std::vector<archive::ZipMember> list;
    for (const auto& [name, data] : members) list.push_back({name, false, data});
    return archive::zip(list, 0, 0).value();
}

// The archive has no ZIP64 records: a field that would wrap is refused when
// the backup is made, since the file could never be opened again.
TEST(BackupArchive, a_zip_with_more_members_than_its_count_field_holds_is_not_written) {
    // 0x10000 is 65536, one more than the 16-bit member count of a ZIP can hold. The members are
    // empty, so sizes and offsets stay far below their own limits. The shared name is not the
    // cause of the refusal either, since `zip_of` writes two members of one name without trouble.
    std::vector<archive::ZipMember> list(std::size_t{0x10000}, archive::ZipMember{"a", false, ""});
    EXPECT_FALSE(archive::zip(list, 0, 0).has_value());
}

// One file that must not open, with the refusal it must give. `kind` is the format the file is
// opened as, so a case can hand over bytes of another format, and "plain" is used as well. `cap`
// bounds the size after unpacking.
struct Refused {
    const char* name;
    std::string file;
    const char* kind;  // "zip" or "gzip"
    std::size_t cap;
    const char* refusal;
};

// `from_end` counts from 1 for the last byte, and must lie between 1 and the length. The string is
// taken by value, so the caller's copy stays intact for its other cases.
std::string with_byte(std::string s, std::size_t from_end, char c) {
    s[s.size() - from_end] = c;
    return s;
}

TEST(BackupDocument, a_picked_file_is_refused_for_what_it_is) {
    const std::string doc = R"({"version":"1.2.0","data":{}})";
    const std::string gz = archive::gzip(doc);
    // 4 MiB against the 1 MiB cap of its cases. One repeated character packs very small, so it is
    // the unpacked size that has to be held to the cap, not the size of the picked file.
    const std::string big(std::size_t{4} << 20, 'x');
    // The 600 arrays sit inside the root object, `data`, the collection's array and the record,
    // 604 levels in all. The text is little over a kilobyte, so size cannot be the reason for its
    // refusal.
    const std::string deep =
        R"({"data":{"clientes":[{"id":"a","x":)" + std::string(600, '[') + std::string(600, ']') + "}]}}";
    // A gzip stream ends in eight bytes: four of CRC-32, then four of length. Cutting 6 leaves the
    // compressed data whole and only two bytes of trailer, which must count as truncated. The
    // eighth byte from the end is the first of the CRC, and flipping its lowest bit makes the
    // checksum wrong without touching the data.
    const std::vector<Refused> cases = {
        // gzip
        {"inflates past the cap", archive::gzip(big), "gzip", std::size_t{1} << 20, "too-large"},
        {"cut short", gz.substr(0, gz.size() - 6), "gzip", 1 << 20, "truncated"},
        {"wrong CRC-32", with_byte(gz, 8, static_cast<char>(gz[gz.size() - 8] ^ 1)), "gzip", 1 << 20, "crc"},
        {"not gzip at all", doc, "gzip", 1 << 20, "not-gzip"},
        // ZIP
        {"two backup.json members", zip_of({{"backup.json", doc}, {"backup.json", doc}}), "zip", 1 << 20,
         "duplicate-member"},
        {"backup.json past the cap", zip_of({{"backup.json", big}}), "zip", std::size_t{1} << 20,
         "too-large"},
        {"no backup.json", zip_of({{"meta.json", "{}"}}), "zip", 1 << 20, "no-backup"},
        {"not a ZIP", doc, "zip", 1 << 20, "not-zip"},
        // nesting past what any backup the program writes holds
        {"a plain document too deep", deep, "plain", 1 << 20, "too-deep"},
        {"a ZIP whose backup.json is too deep", zip_of({{"backup.json", deep}}), "zip", 1 << 20, "too-deep"},
    };
    for (const auto& c : cases) {
        // No collections are named, so these refusals come from the file alone and not from what
        // the request asks of it.
        OpenRequest request{c.kind, c.cap, 1 << 20, {}, "usadosArquivos"};
        auto opened = open_document(c.file, request);
        // This must be an ASSERT, as the next line dereferences the refusal. It ends the whole
        // test at the first case that opens, while a wrong kind of refusal lets the later cases
        // run.
        ASSERT_TRUE(opened.refused) << c.name;
        EXPECT_EQ(opened.refused->kind, c.refusal) << c.name;
    }
}

// A record the reader could not follow inside the document is refused when
// the backup is made; one just within it is written and opens again.
TEST(BackupDocument, a_backup_is_never_written_that_its_own_reader_refuses_for_nesting) {
    struct Case {
        int depth;  // of the record, itself one level
        bool written;
    };
    // Around the record lie three levels: the root object, `data` and the collection's array. A
    // record of depth kMaxDepth - 3 therefore brings the document exactly to kMaxDepth and is
    // written, and one level more goes past it and is refused.
    for (const auto& c :
         {Case{kestrova::json::kMaxDepth - 3, true}, Case{kestrova::json::kMaxDepth - 2, false}}) {
        // A new store for each case: the row's primary key is fixed, so a second insert into the
        // same store would fail.
        GoldenStore store;
        // The record's own object is the first level, so `depth - 1` arrays bring it to `depth`.
        const std::string value =
            R"({"id":"fundo","x":)" + std::string(c.depth - 1, '[') + std::string(c.depth - 1, ']') + "}";
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(store.db,
                           "INSERT INTO records VALUES ('customers::fundo', 'customers', 'fundo', ?, 1)", -1,
                           &s, nullptr);
        sqlite3_bind_text(s, 1, value.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        auto written = write_export(store.db, &store.key, store.request("json"),
                                    [](const std::string&) { return std::nullopt; });
        ASSERT_EQ(static_cast<bool>(written), c.written) << c.depth;
        if (!c.written) {
            // An export that is refused for nesting reports the general `kExportUnsure` and does
            // not name the collection.
            EXPECT_EQ(written.error(), kExportUnsure);
            continue;
        }
        OpenRequest request{"plain", std::size_t{1} << 29, 1 << 20, {"clientes"}, "usadosArquivos"};
        auto opened = open_document(written.value().file, request);
        EXPECT_FALSE(opened.refused) << (opened.refused ? opened.refused->kind : "");
    }
}

TEST(BackupDocument, a_zip_member_that_inflates_past_its_declared_size_is_refused) {
    std::string zip = zip_of({{"backup.json", std::string(100000, 'a')}});
    auto index = archive::zip_index(zip);
    ASSERT_TRUE(index);
    // `auto` copies the entry, so the size changed below is given only to this call and the index
    // keeps the true one.
    auto entry = index.value->entries.at("backup.json");
    entry.size = 1000;  // as a forged header declares
    // The cap of 1 MiB is well above the 100000 bytes the member holds. The refusal can then only
    // come from passing the declared 1000 bytes, which is why its kind is "size" and not
    // "too-large".
    auto member = archive::zip_member(zip, entry, std::size_t{1} << 20);
    ASSERT_FALSE(member);
    EXPECT_EQ(member.refusal.kind, "size");
}

TEST(BackupDocument, a_document_deflated_in_many_pieces_inflates_whole) {
    std::string text;
    // At least 5 MiB of varied text, so that the input spans several of the 1 MiB blocks in which
    // it is deflated.
    for (int i = 0; text.size() < (std::size_t{5} << 20); ++i)
        text += "{\"id\":\"v" + std::to_string(i) + "\",\"total\":" + std::to_string(i * 37 % 1000) + "},";
    auto back = archive::gunzip(archive::gzip(text), std::size_t{1} << 30);
    ASSERT_TRUE(back) << back.refusal.kind;
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text. The other
    // large comparisons here do the same.
    EXPECT_TRUE(*back.value == text);
}

// The ZIP committed beside the golden document was written when the host
// still packed the whole file in memory: the streamed one is the same bytes.
TEST(BackupDocument, the_zip_written_as_the_store_is_read_is_byte_for_byte_the_committed_one) {
    GoldenStore store;
    // A missing ZIP fixture reads as empty and fails here. The file is written by the earlier gzip
    // and ZIP test when `KESTROVA_WRITE_GOLDEN_ZIP` is set, so in such a run this compares with
    // bytes written moments before and proves nothing about the committed ones.
    EXPECT_TRUE(store.exported("zip") == read_file(kFixtures / "host-golden.backup.zip"));
}

// Input text that deflates like a store's records, `bytes` long.
std::string records_text(std::size_t bytes) {
    std::string text;
    // `i * 7919` is computed in an int and fits up to i = 271181, which is roughly 13 MB of text.
    // The lengths asked for below stay under that, and a much longer one needs a wider type for
    // `i`.
    for (int i = 0; text.size() < bytes; ++i)
        text += "{\"id\":\"v" + std::to_string(i) + "\",\"total\":" + std::to_string(i * 37 % 1000) +
                ",\"nome\":\"Cliente " + std::to_string(i * 7919 % 100003) + "\"},";
    // The loop overshoots by part of a record, so the cut gives exactly `bytes` characters. The
    // text may end mid-record: it is input for the compressor and not JSON to parse.
    text.resize(bytes);
    return text;
}

TEST(BackupArchive, the_deflate_gives_the_same_bytes_however_its_input_is_cut) {
    // Past one batch of pieces (eight at most), and ending mid-piece.
    const std::size_t batch = 8;
    // Eleven blocks of 1 MiB and 12345 bytes more: one full batch of eight, three blocks of a
    // second batch, and a last block that is only partly filled.
    const std::string text = records_text((batch + 3) * (std::size_t{1} << 20) + 12345);
    // The reference is the output for the whole text given at once. Each case below must reproduce
    // it exactly, so block borders have to depend on the position in the input and never on how
    // the caller cut it.
    const std::string whole = archive::deflate_raw(text);
    struct Case {
        const char* name;
        std::size_t step;
    };
    // 4093 does not divide a block, so those cuts drift across the borders. The last case makes
    // two feeds: 9 MiB and 1 byte, more than a batch in one call, then the remaining 2 MiB and
    // 12344 bytes.
    const std::vector<Case> cases = {
        {"odd small pieces", 4093},
        {"pieces just past a block", (std::size_t{1} << 20) + 7},
        {"exactly one block at a time", std::size_t{1} << 20},
        {"pieces larger than a batch", (batch + 1) * (std::size_t{1} << 20) + 1},
    };
    for (const auto& c : cases) {
        // The output is declared before the stream that is built on it, so it is destroyed after
        // it. Both are new for each case, since count, checksum and bytes add up over the life of
        // a stream.
        archive::StringOutput out;
        archive::DeflateStream deflate(out);
        for (std::size_t at = 0; at < text.size(); at += c.step)
            deflate.feed(std::string_view(text).substr(at, c.step));
        // The checks wait for `finish`, which tells the stream that the last, partly filled block
        // is complete. `substr` has already shortened the final piece to what was left.
        deflate.finish();
        EXPECT_EQ(deflate.in(), text.size()) << c.name;
        EXPECT_EQ(deflate.crc(), archive::crc32_of(text)) << c.name;
        EXPECT_TRUE(out.bytes == whole) << c.name;
    }
    // A length that is a whole number of blocks ends with the last block, not an empty one after it.
    const std::string blocks = records_text(std::size_t{3} << 20);
    auto back = archive::gunzip(archive::gzip(blocks), std::size_t{1} << 30);
    ASSERT_TRUE(back) << back.refusal.kind;
    EXPECT_TRUE(*back.value == blocks);
}

// Counts what is written and samples the heap in use at each write: the
// export writes often, so the largest sample is close to its peak.
class CountingOutput final : public archive::Output {
public:
    std::size_t peak = 0;

protected:
    // The bytes are dropped, so the output adds nothing to the heap it measures. nullopt reports
    // that the write succeeded.
    std::optional<std::string> append(std::string_view) override {
        sample();
        return std::nullopt;
    }
    std::optional<std::string> overwrite(std::uint64_t, std::string_view) override { return std::nullopt; }

private:
    void sample() {
        // glibc counts chunks from its arenas in `uordblks` and large blocks mapped on their own
        // in `hblkhd`. Both are added, since a big buffer may appear only in the second.
        const auto m = mallinfo2();
        peak = std::max(peak, m.uordblks + m.hblkhd);
    }
};

// The same sum as in `CountingOutput::sample`. The two have to stay alike, because the test
// subtracts one from the other.
std::size_t heap_in_use() {
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

TEST(BackupDocument, an_export_holds_a_bounded_part_of_a_large_store_in_memory) {
    GoldenStore store;
    // Exported before the large history goes in, this gives the record count of the fixture's rows
    // alone, to which the number of sales is added below.
    auto base = write_export(store.db, &store.key, store.request("json"),
                             [](const std::string&) { return std::nullopt; });
    ASSERT_TRUE(base);
    // The store keeps SQLite's temporary data in memory, as the program's does.
    sqlite3_exec(store.db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // A long history of sales, far larger than what the export may hold.
    const std::size_t sales = 400000;
    // One transaction around the 400000 inserts spares a commit for each row.
    sqlite3_exec(store.db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(store.db, "INSERT INTO records VALUES (?, 'sales', ?, ?, ?)", -1, &s, nullptr);
    std::string padding(300, 'x');
    for (std::size_t i = 0; i < sales; ++i) {
        const std::string id = "venda-" + std::to_string(i);
        // Each record takes about 375 bytes, so the history comes to some 150 MB of JSON.
        const std::string value = "{\"id\":\"" + id + "\",\"total\":" + std::to_string(i % 997) +
                                  ",\"itens\":[{\"nome\":\"Capa " + std::to_string(i) + "\",\"obs\":\"" +
                                  padding + "\"}]}";
        const std::string pk = "sales::" + id;
        sqlite3_bind_text(s, 1, pk.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, value.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 4, static_cast<sqlite3_int64>(1000 + i));
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        // A statement that has been stepped must be reset before SQLite accepts new bindings on
        // it.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(store.db, "COMMIT", nullptr, nullptr, nullptr);
    malloc_trim(0);

    // Set once, from the first kind in the list, so it is the size of the uncompressed JSON.
    // "json" must stay first: with a packed format there, all three limits would be derived from
    // the much smaller packed size.
    std::uint64_t document = 0;
    for (const char* kind : {"json", "json.gz", "zip"}) {
        CountingOutput out;
        // The store itself lives in memory, so its rows are already on the heap. Taking this
        // figure just before the export leaves them out of what the export is said to hold.
        const std::size_t before = heap_in_use();
        auto written = write_export(
            store.db, &store.key, store.request(kind), [](const std::string&) { return std::nullopt; }, out);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(written.value().records, base.value().records + static_cast<std::int64_t>(sales)) << kind;
        if (document == 0) document = out.size();
        // Both figures are unsigned, so a peak below the starting point has to give 0 and not wrap
        // to a huge number.
        const std::size_t held = out.peak > before ? out.peak - before : 0;
        // Rows in flight on a few cores and one deflate batch, never the
        // history: holding the document once would be twice this.
        EXPECT_LT(held, document / 2)
            << kind << ": " << held << " bytes held for a " << document << "-byte document";
    }
}

// ---- attachments ----

struct AttachmentCase {
    const char* kind;
    std::vector<std::string> members;  // in the ZIP, in order
    // Counts attachment rows whose file was found, not distinct files: two rows share
    // `foto-1.png`, one has `nota.pdf`, and the row of the missing file is not counted, which
    // makes 3.
    std::int64_t files;
};

TEST(BackupDocument, attachment_files_go_in_once_in_row_order_and_a_missing_file_is_left_out) {
    GoldenStore store;
    std::string table_key;
    for (const auto& c : store.fixture["collections"])
        if (c["key"] == "usadosArquivos") table_key = c["tableKey"];
    // The statement is built by joining strings, so ids and paths must hold no quote characters. A
    // failed ASSERT in here returns from the lambda only, and the test goes on.
    auto add_row = [&](const std::string& id, const std::string& path) {
        // Every row claims `image/png`, the PDF's row too. The expected values below depend on
        // that.
        const std::string value = "{\"id\":\"" + id +
                                  "\",\"usadoId\":\"u1\",\"bucket\":\"__local__\",\"path\":\"" + path +
                                  "\",\"mimeType\":\"image/png\",\"originalName\":\"f.png\"}";
        const std::string sql = "INSERT INTO records VALUES ('" + table_key + "::" + id + "', '" + table_key +
                                "', '" + id + "', '" + value + "', 9000)";
        ASSERT_EQ(sqlite3_exec(store.db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    };
    // The customer with a lone surrogate half is one nlohmann cannot read back.
    sqlite3_exec(store.db, "DELETE FROM records WHERE id = 'c1'", nullptr, nullptr, nullptr);
    add_row("a1", "foto-1.png");
    add_row("a2", "sumiu.png");
    add_row("a3", "foto-1.png");
    add_row("a4", "nota.pdf");
    const std::map<std::string, std::string> disk = {{"foto-1.png", std::string(70000, 'p')},
                                                     {"nota.pdf", "%PDF-1.4"}};
    // nullopt is how a reader says that a file is not there. The export must then leave out that
    // row's file and still succeed.
    AttachmentReader reader = [&](const std::string& clean) -> std::optional<std::string> {
        auto found = disk.find(clean);
        if (found == disk.end()) return std::nullopt;
        return found->second;
    };

    const std::vector<AttachmentCase> cases = {
        {"zip",
         {"meta.json", "backup.json", "files/usados/foto-1.png", "files/usados/nota.pdf",
          "usados_files_manifest.json"},
         3},
        {"json", {}, 3},
    };
    for (const auto& c : cases) {
        auto request = store.request(c.kind);
        request.attachments = true;
        auto written = write_export(store.db, &store.key, request, reader);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(written.value().files, c.files) << c.kind;
        const std::string& file = written.value().file;
        if (std::string_view(c.kind) == "zip") {
            auto index = archive::zip_index(file);
            ASSERT_TRUE(index);
            // The index is looked up by name and its order says nothing about the file. Sorting by
            // local header offset recovers the order in which the members were written.
            std::vector<std::pair<std::uint32_t, std::string>> at;
            for (const auto& [name, e] : index.value->entries) at.emplace_back(e.local_offset, name);
            std::sort(at.begin(), at.end());
            std::vector<std::string> names;
            for (const auto& [offset, name] : at) names.push_back(name);
            EXPECT_EQ(names, c.members);
            auto photo =
                archive::zip_member(file, index.value->entries.at("files/usados/foto-1.png"), 1 << 20);
            ASSERT_TRUE(photo);
            EXPECT_TRUE(*photo.value == disk.at("foto-1.png"));
            auto manifest =
                archive::zip_member(file, index.value->entries.at("usados_files_manifest.json"), 1 << 20);
            ASSERT_TRUE(manifest);
            auto entries = nlohmann::json::parse(*manifest.value);
            // The manifest has an entry for each row whose file was found, so the shared photo is
            // listed twice although the ZIP holds its bytes once.
            ASSERT_EQ(entries.size(), 3u);
            // An entry's id is the file's name and not the row's id `a1`, so two entries can carry
            // the same one.
            EXPECT_EQ(entries[0]["id"], "foto-1.png");
            EXPECT_EQ(entries[0]["sizeBytes"], 70000);
            EXPECT_EQ(entries[1]["id"], "foto-1.png");
            EXPECT_EQ(entries[2]["id"], "nota.pdf");
            // The manifest calls the PDF a document although its row says `image/png`.
            EXPECT_EQ(entries[2]["kind"], "document");
            // In the ZIP the bytes are members under `files/usados/`, so the manifest does not
            // repeat them as a data URL.
            EXPECT_FALSE(entries[2].contains("dataUrl"));
        } else {
            // With exceptions turned off a parse error gives a discarded value, which the next
            // line reports as an ordinary failure.
            auto doc = nlohmann::json::parse(file, nullptr, false);
            ASSERT_FALSE(doc.is_discarded());
            const auto& embedded = doc["data"]["usadosFiles"];
            ASSERT_EQ(embedded.size(), 3u);
            // Embedded files take the MIME type from the row, hence `image/png` before the PDF's
            // bytes. Its 8 bytes become 12 characters of base64.
            EXPECT_EQ(embedded[2]["dataUrl"], "data:image/png;base64,JVBERi0xLjQ=");
            EXPECT_EQ(doc["integrity"]["attachments"]["count"], 3);
            // The photo is embedded for both of its rows and counted both times: 70000 * 2 + 8 =
            // 140008 bytes, measured before base64.
            EXPECT_EQ(doc["integrity"]["attachments"]["bytes"], 70000 * 2 + 8);
        }
    }
}

}  // namespace
