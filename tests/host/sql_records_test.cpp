// The bulk read of a collection: values sealed by Web Crypto open here, key
// files follow the page's rules, and a load answers the records, counts and
// order the page's own path would keep.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "records/sql_records.h"

namespace fs = std::filesystem;
using namespace kestrova::records;
using Json = nlohmann::ordered_json;

namespace {

// Tests the records functions in process, without the bridge, from the small parts up to whole
// reads. Sealed values, base64, the check for record texts and key files are tested alone first;
// load_records then combines them over an in-memory table filled through Db, and its JSON answer
// is parsed and compared. The stream test sets stream_values against read_values on the same rows.
// fixture() supplies the keys and sealed values the tests share, and some pick cases by index, so
// the order of cases in that file matters.
Json fixture() {
    std::ifstream in(std::string(KESTROVA_TEST_DATA) + "/host/fixtures/webcrypto_values.json");
    return Json::parse(in);
}

std::vector<unsigned char> bytes_of(const std::string& b64) { return forgiving_base64(b64).value(); }

TEST(SealedValues, values_sealed_by_web_crypto_open_and_damaged_or_foreign_ones_do_not) {
    Json f = fixture();
    DataKey key32(bytes_of(f["key32"].get<std::string>()));
    DataKey key16(bytes_of(f["key16"].get<std::string>()));
    // c is const, and the const operator[] of nlohmann::json requires the key to exist, so a case
    // must carry key, stored and plain even when plain is null.
    for (const auto& c : f["cases"]) {
        const DataKey& key = c["key"] == "key16" ? key16 : key32;
        auto opened = open_sealed(key, c["stored"].get<std::string>());
        // A null plain marks a value that must not open. Otherwise value_or turns a failed opening
        // into a readable mismatch instead of an exception.
        if (c["plain"].is_null())
            EXPECT_FALSE(opened.has_value()) << c["stored"];
        else
            EXPECT_EQ(opened.value_or("<none>"), c["plain"].get<std::string>()) << c["stored"];
    }
}

TEST(SealedValues, base64_is_read_as_atob_reads_it) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"TWE=", "Ma"},      {"TWE", "Ma"},          {" T W\nE= ", "Ma"},    {"TQ==", "M"}, {"TQ", "M"},
        {"T", std::nullopt}, {"TWE*", std::nullopt}, {"TW=E", std::nullopt}, {"", ""},
    };
    // TWE= gives the six-bit values 19, 22 and 4, or 010011 010110 000100: the bytes 0x4D and
    // 0x61, Ma, with two bits left over. Padding may be missing, but a lone T carries six bits,
    // less than a byte, and is refused. Empty text is a success with no bytes.
    for (const auto& c : cases) {
        auto got = forgiving_base64(c.text);
        if (!c.bytes) {
            EXPECT_FALSE(got.has_value()) << c.text;
        } else {
            ASSERT_TRUE(got.has_value()) << c.text;
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes) << c.text;
        }
    }
}

// What the host vouches for as a record goes into the answer as it is read;
// what it does not goes to the page's own JSON.parse as text. A text taken
// for a record that JSON.parse would refuse or read otherwise would break or
// change the load, so anything doubtful is left to the page.
TEST(RecordCheck,
     only_strict_json_objects_with_a_text_id_are_taken_and_anything_doubtful_is_left_to_the_page) {
    using namespace std::string_literals;
    // In a load, a Record is placed in the answer as an object, a NotRecord is dropped and an
    // Unparsed text is passed on as a JSON string. With a repeated id the last one decides, as in
    // JSON.parse.
    const auto R = TextShape::Record, N = TextShape::NotRecord, U = TextShape::Unparsed;
    struct Case {
        // A std::string, not a char pointer, so that the case ending in a NUL byte keeps that
        // byte; its s suffix serves the same end.
        std::string text;
        TextShape shape;
    } cases[] = {
        {R"({"id":"a"})", R},
        {" \t\n{ \"id\" : \"a\" }\r\n", R},
        {R"({"id":null,"id":"b"})", R},
        {R"({"id":"a","n":-0.5e+3,"m":0,"l":[1,true,false,null,{},[]],"o":{"id":1}})", R},
        {R"({"id":"a\u00e9\n\"\\\/"})", R},
        {"{\"id\":\"Pel\xc3\xad"
         "cula \xe2\x98\x95 \xf0\x9f\x98\x80\"}",
         R},
        {R"({"id":1})", N},
        {R"({"id":"a","id":null})", N},
        {R"({"x":{"id":"a"}})", N},
        {R"([{"id":"a"}])", N},
        {R"("texto")", N},
        {"12", N},
        {"", U},
        {"   ", U},
        {R"({"id":"a",})", U},
        {R"({"id":"a"} x)", U},
        {R"({"id":"a"})"
         "\n{}",
         U},
        {"{'id':'a'}", U},
        {R"({"id":"a")", U},
        {R"({"id":"a","n":01})", U},
        {R"({"id":"a","n":1.})", U},
        {R"({"id":"a","n":+1})", U},
        {R"({"id":"a","n":.5})", U},
        {R"({"id":"a","b":tru})", U},
        {R"({"id":"a","b":NaN})", U},
        {R"({"id":"\u00g0"})", U},
        {R"({"id":"\x41"})", U},
        {R"({"\u0069d":"a"})", U},        // might be the id: the page reads the escape
        {R"({"id":"\ud83d\ude00"})", U},  // halves of a pair
        {R"({"id":"\ud800"})", U},
        {"{\"id\":\"a\x01\"}", U},  // a raw control character
        {"{\"id\":\"a\tb\"}", U},
        {"{\"id\":\"\xff\"}", U},              // not UTF-8
        {"{\"id\":\"\xc0\xaf\"}", U},          // overlong
        {"{\"id\":\"\xed\xa0\x80\"}", U},      // an encoded surrogate
        {"{\"id\":\"\xf4\x90\x80\x80\"}", U},  // past U+10FFFF
        {"{\"id\":\"\xc3\"}", U},              // cut short
        {"\xef\xbb\xbf{\"id\":\"a\"}", U},     // a byte order mark
        {"{\"id\":\"a\"}\0"s, U},
        {"{\"id\":\"a\",\"b\":" + std::string(300, '[') + std::string(300, ']') + "}", U},
        {"{\"id\":\"a\",\"b\":" + std::string(200, '[') + std::string(200, ']') + "}", R},
    };
    // The last two cases put the nesting limit between them: 200 arrays inside the object are
    // taken, while 300 are left to the page although they are valid JSON.
    for (const auto& c : cases) EXPECT_EQ(text_shape(c.text), c.shape) << c.text;
}

class KeyFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs that overlap on one machine out of each other's folder.
        dir_ = fs::temp_directory_path() / ("kestrova-records-key-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string put(std::size_t n) {
        auto path = (dir_ / ("k" + std::to_string(n))).string();
        std::ofstream out(path, std::ios::binary);
        // Byte i holds i + 1, so a key shows which part of the file it came from.
        for (std::size_t i = 0; i < n; ++i) out.put(static_cast<char>(i + 1));
        return path;
    }
    fs::path dir_;
};

TEST_F(KeyFiles, a_key_file_gives_its_first_32_bytes_only_when_aes_can_use_them) {
    struct Case {
        std::size_t size;
        // AES takes keys of 16, 24 or 32 bytes. Longer files are cut to 32, but 20 and 31 are
        // refused and not cut down to the next smaller size.
        std::size_t key;  // 0: no key
    } cases[] = {{10, 0}, {15, 0}, {16, 16}, {20, 0}, {24, 24}, {31, 0}, {32, 32}, {40, 32}};
    for (const auto& c : cases) {
        auto key = read_data_key(put(c.size));
        if (c.key == 0) {
            EXPECT_FALSE(key.ok()) << c.size;
        } else {
            ASSERT_TRUE(key.ok()) << c.size;
            EXPECT_EQ(key.value()->bytes().size(), c.key);
            // A 1 in front means the key starts at the file's first byte; the last 32 bytes of the
            // 40-byte file would start with 9.
            EXPECT_EQ(key.value()->bytes().front(), 1);
        }
    }
    EXPECT_FALSE(read_data_key((dir_ / "absent").string()).ok());
}

struct Db {
    sqlite3* db = nullptr;
    Db() {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db,
                     "CREATE TABLE records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, "
                     "value NOT NULL, updatedAt INTEGER NOT NULL)",
                     nullptr, nullptr, nullptr);
    }
    ~Db() { sqlite3_close(db); }
    // at serves as both id and time, and pk joins it to the table name, as in itens::9. It must
    // therefore be new within its table: a repeat would break the primary key and add no row.
    void add(const std::string& table, int at, const std::string& value, bool blob = false) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?, ?, ?, ?, ?)", -1, &st, nullptr);
        std::string id = std::to_string(at);
        std::string pk = table + "::" + id;
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the binding doesn't
        // depend on the strings' lifetime. A length of -1 reads up to the first NUL, which is why
        // the blob passes its size.
        sqlite3_bind_text(st, 1, pk.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, id.c_str(), -1, SQLITE_TRANSIENT);
        if (blob)
            sqlite3_bind_blob(st, 4, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_text(st, 4, value.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 5, at);
        sqlite3_step(st);
        // A statement left unfinalized would make sqlite3_close refuse to close the database.
        sqlite3_finalize(st);
    }
};

TEST(LoadRecords, answers_the_records_in_time_order_with_the_counts_the_page_keeps) {
    Json f = fixture();
    DataKey key(bytes_of(f["key32"].get<std::string>()));
    const auto& cases = f["cases"];
    Db db;
    db.add("itens", 9, cases[0]["stored"]);              // encrypted record
    db.add("itens", 1, R"({"id":"p1","nome":"Capa"})");  // plain record, oldest
    db.add("itens", 5, cases[5]["stored"]);              // damaged: failed
    db.add("itens", 6, cases[6]["stored"]);              // another key: failed
    db.add("itens", 7, R"({"semId":1})");                // not a record: skipped
    db.add("itens", 8, "não é json");                    // the page judges it
    db.add("itens", 3, R"({"id":"a","id":5})");          // the last id is not text: skipped
    db.add("itens", 4, cases[3]["stored"]);              // record whose last id is "y"
    db.add("itens", 2, R"({"id":"\ud800"})");            // a lone surrogate: the page judges it
    db.add("itens", 10, "blob", true);                   // not text: skipped, not counted
    db.add("outra", 11, R"({"id":"fora"})");             // another collection

    auto answer = load_records(db.db, "itens", &key);
    ASSERT_TRUE(answer.ok()) << answer.error();
    Json got = Json::parse(answer.value().json);
    Json want = Json::parse(R"({"items":[
        {"id":"p1","nome":"Capa"},
        "{\"id\":\"\\ud800\"}",
        {"id":"x","itens":[{"id":1}],"id":"y"},
        "não é json",
        {"id":"a1","nome":"Película 3D","preco":19.9}
      ],"rows":10,"encrypted":4,"failed":2})");
    // duplicate keys collapse in a value tree; compare the text of each item
    ASSERT_EQ(got["items"].size(), want["items"].size()) << answer.value().json;
    EXPECT_NE(answer.value().json.find(R"({"id":"x","itens":[{"id":1}],"id":"y"})"), std::string::npos);
    EXPECT_EQ(got["items"][0], want["items"][0]);
    EXPECT_EQ(got["items"][1], want["items"][1]);
    EXPECT_EQ(got["items"][3], want["items"][3]);
    EXPECT_EQ(got["items"][4], want["items"][4]);
    // All ten itens rows count, the blob at 10 included. Encrypted are 4, 5, 6 and 9, of which 5
    // and 6 fail to open. Rows 3, 7 and 10 are skipped, which leaves the five items 1, 2, 4, 8 and
    // 9, in that order.
    EXPECT_EQ(got["rows"], 10);
    EXPECT_EQ(got["encrypted"], 4);
    EXPECT_EQ(got["failed"], 2);
}

// WebKit builds values from an ASCII answer several times faster; the
// records read back must be the same values, accents and all.
TEST(LoadRecords, the_answer_is_ascii_and_reads_back_as_the_stored_records) {
    Json f = fixture();
    DataKey key(bytes_of(f["key32"].get<std::string>()));
    Db db;
    // These cover UTF-8 sequences of two, three and four bytes, an escape already present in the
    // text, and accents in a key and a nested array. A JSON escape holds four hex digits, so the
    // four-byte character needs a surrogate pair.
    const std::string plain[] = {
        "{\"id\":\"p\xc3\xa1\",\"nome\":\"Pel\xc3\xad"
        "cula \xe2\x98\x95 \xf0\x9f\x98\x80\",\"n\":1}",
        R"({"id":"b","t":"a\u00e9\n"})",
        "{\"id\":\"c\",\"ok\xc3\xa7\":[\"\xc3\xa3\"]}",
    };
    for (int i = 0; i < 3; ++i) db.add("itens", i, plain[i]);
    db.add("itens", 3, f["cases"][0]["stored"]);
    db.add("itens", 4, "n\xc3\xa3o \xff json");  // left to the page, as text
    auto answer = load_records(db.db, "itens", &key);
    ASSERT_TRUE(answer.ok());
    const std::string& text = answer.value().json;
    // Where char is signed, a byte from 0x80 up is negative and would pass the comparison without
    // the cast.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    })) << text;
    Json got = Json::parse(text);
    ASSERT_EQ(got["items"].size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got["items"][i], Json::parse(plain[i])) << i;
        EXPECT_EQ(got["items"][i].dump(), Json::parse(plain[i]).dump()) << "keys keep their order";
    }
    EXPECT_EQ(got["items"][3], Json::parse(f["cases"][0]["plain"].get<std::string>()));
    // The byte 0xff can't occur in UTF-8, so it arrives as the replacement character U+FFFD while
    // the text around it survives.
    EXPECT_EQ(got["items"][4], "n\u00e3o \ufffd json");
}

TEST(LoadRecords, without_a_key_every_encrypted_value_counts_as_failed) {
    Json f = fixture();
    Db db;
    for (int i = 0; i < 3; ++i) db.add("vendas", i, f["cases"][0]["stored"]);
    db.add("vendas", 9, R"({"id":"plain"})");
    // A null key is no error of the load: the three sealed rows count as both encrypted and
    // failed, and the plain one is still delivered.
    auto answer = load_records(db.db, "vendas", nullptr);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(Json::parse(answer.value().json),
              Json::parse(R"({"items":[{"id":"plain"}],"rows":4,"encrypted":3,"failed":3})"));
}

TEST(LoadRecords, a_large_collection_keeps_its_order_across_the_threads) {
    Json f = fixture();
    DataKey key(bytes_of(f["key32"].get<std::string>()));
    Db db;
    sqlite3_exec(db.db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 9000; ++i) db.add("big", i, R"({"id":")" + std::to_string(i) + R"("})");
    sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr);
    auto answer = load_records(db.db, "big", &key);
    ASSERT_TRUE(answer.ok());
    Json got = Json::parse(answer.value().json);
    ASSERT_EQ(got["items"].size(), 9000u);
    // Time and id are the same number here, so item i must carry id i. A piece joined out of turn
    // shows at the first index it moved, and sorting by the text id would put 10 at index 2.
    for (int i = 0; i < 9000; ++i) ASSERT_EQ(got["items"][i]["id"], std::to_string(i));
}

// Collects the texts it is given, in order.
class Collect final : public ValueSink {
public:
    // Copies the text into a string of its own, so nothing depends on the view after the call.
    void text(std::string_view plain) override { texts.emplace_back(plain); }
    std::vector<std::string> texts;
};

TEST(StreamValues, a_streamed_read_gives_the_texts_of_the_whole_read_in_its_order_ties_included) {
    Db db;
    sqlite3_exec(db.db, "BEGIN", nullptr, nullptr, nullptr);
    // Times out of insertion order, many rows sharing a time, pieces across the threads.
    for (int i = 0; i < 9000; ++i) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db.db, "INSERT INTO records VALUES (?, 'c', ?, ?, ?)", -1, &st, nullptr);
        // 7919 and 9001 share no factor, so the 9000 ids are all different, as the primary key
        // needs, but jump about: r0, r7919, r6837.
        const std::string id = "r" + std::to_string((i * 7919) % 9001);
        const std::string pk = "c::" + id;
        const std::string value = R"({"id":")" + id + R"("})";
        sqlite3_bind_text(st, 1, pk.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, value.c_str(), -1, SQLITE_TRANSIENT);
        // Gives 0, 31, 12 and so on through 50 times, each shared by 180 rows.
        sqlite3_bind_int(st, 4, (i * 31) % 50);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr);
    auto make = [] { return std::make_unique<Collect>(); };
    std::vector<std::unique_ptr<ValueSink>> pieces;
    ASSERT_TRUE(read_values(db.db, "c", nullptr, make, pieces));
    std::vector<std::string> whole;
    // The cast holds because make creates nothing but Collect sinks.
    for (auto& p : pieces)
        for (auto& t : static_cast<Collect&>(*p).texts) whole.push_back(t);
    std::vector<std::string> streamed;
    std::size_t handed = 0;
    // The callback appends to streamed and handed without a lock, so it relies on the pieces being
    // handed over one at a time and in order.
    auto read = stream_values(db.db, "c", nullptr, make, [&](ValueSink& piece) {
        ++handed;
        for (auto& t : static_cast<Collect&>(piece).texts) streamed.push_back(t);
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value().rows, 9000);
    // More than one piece shows that the rows did not arrive as a single block, which would make
    // the comparison below say little.
    EXPECT_GT(handed, 1u);
    // Time alone leaves the 180 rows of a tie unordered, so the two reads have to settle ties in
    // the same way to match.
    EXPECT_EQ(streamed, whole);
}

TEST(LoadRecords, a_damaged_database_answers_its_error_text) {
    Db db;
    // The connection stays usable but the query can't be prepared. The load must then report
    // SQLite's own message and not answer with an empty collection.
    sqlite3_exec(db.db, "DROP TABLE records", nullptr, nullptr, nullptr);
    auto answer = load_records(db.db, "itens", nullptr);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "no such table: records");
}

}  // namespace
