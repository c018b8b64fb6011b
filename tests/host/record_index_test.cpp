// The record index: windows, searches and sums over it equal a full
// recomputation over the records after every kind of change, a move killed
// half-way and resumed neither loses nor doubles a row, and no personal
// field of a customer stands in the file in clear.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>
#include <clocale>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ext/record_index.h"
#include "ext/sql.h"

namespace fs = std::filesystem;
using namespace kestrova::ext;
using namespace kestrova::records;
using Json = nlohmann::ordered_json;

namespace {

// The length libsodium gives counts the closing NUL, so the text is cut back at it. Twelve bytes
// need a buffer of 17 and give 16 characters; without the cut the NUL would stand inside the
// sealed value.
std::string b64(const unsigned char* p, std::size_t n) {
    std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Seals a text as the page does (AES-256-GCM, 12-byte vector, tag appended).
std::string seal(const std::vector<unsigned char>& key, const std::string& plain) {
    // A fresh random vector for each call, because GCM must not use one vector twice under the
    // same key. Sealing the same record twice therefore gives two different texts.
    unsigned char iv[12];
    randombytes_buf(iv, sizeof iv);
    // The ciphertext is as long as the plain text in this mode; the 16 bytes after it are for the
    // tag.
    std::vector<unsigned char> out(plain.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv);
    EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    // Finishing writes no further bytes in GCM, but it computes the tag, so it has to come before
    // the tag is fetched.
    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    // Base64 has no colon in its alphabet, so the vector and the sealed bytes stay separable.
    return "enc:v1:" + b64(iv, sizeof iv) + ":" + b64(out.data(), out.size());
}

// A database in a folder of its own, with the records table and the key its values are sealed
// with. The constructor does not attach the index: a test either attaches it first, and then each
// write is indexed as it happens, or writes records first and attaches later, and then they have
// to be moved in by steps.
struct Store {
    fs::path dir = fs::temp_directory_path() / ("kestrova-index-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // put() seals with these bytes and the index opens with the key made from them, so both must
    // stay the same. The key is declared after the bytes because members are initialised in the
    // order of declaration.
    std::vector<unsigned char> key_bytes = std::vector<unsigned char>(32, 7);
    std::shared_ptr<const DataKey> key = std::make_shared<DataKey>(key_bytes);
    sqlite3* db = nullptr;

    Store() {
        fs::create_directories(dir);
        db = open_connection((dir / "s.db").string()).value();
        run("PRAGMA journal_mode = WAL");
        run("CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT "
            "NULL, "
            "value TEXT NOT NULL, updatedAt INTEGER NOT NULL)");
    }
    // The connection is closed before its folder goes, so SQLite is done with its files when they
    // are removed.
    ~Store() {
        sqlite3_close_v2(db);
        fs::remove_all(dir);
    }
    // The program killed and started again: an open transaction is lost,
    // and the connection's functions and triggers with it.
    void restart() {
        // Closing without a COMMIT makes SQLite roll the open transaction back, which is what a
        // killed process leaves to the next start.
        sqlite3_close_v2(db);
        db = open_connection((dir / "s.db").string()).value();
        ASSERT_TRUE(attach_record_index(db, [this] { return key; }).ok());
    }
    // A failed ASSERT in this helper leaves only the helper: the test is marked as failed but goes
    // on with its next line. The last argument is false here and true wherever this file reads
    // rows back.
    void run(const std::string& sql, const Json& values = Json::array()) {
        auto r = run_statement(db, sql, values, false);
        ASSERT_TRUE(r.ok()) << sql << ": " << r.error();
    }
    // Writes to the records table with plain SQL and never touches the index, so whatever the
    // index then holds came from the connection's own triggers. A second put of the same id takes
    // the conflict branch and updates the row in place. The id must be a text, or
    // get<std::string>() throws.
    void put(const std::string& tk, const Json& record) {
        const std::string id = record["id"].get<std::string>();
        run("INSERT INTO records (pk, tableKey, id, value, updatedAt) VALUES ($1, $2, $3, $4, $5)\n"
            "ON CONFLICT(pk) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt",
            Json::array({tk + "::" + id, tk, id, seal(key_bytes, record.dump()), 1}));
    }
    void drop(const std::string& tk, const std::string& id) {
        run("DELETE FROM records WHERE pk = $1", Json::array({tk + "::" + id}));
    }
    // A refused window fails the test and gives a null value, so the caller's comparisons fail as
    // well instead of reading an old result.
    Json window(const Json& args) {
        auto text = read_window(db, key.get(), args);
        EXPECT_TRUE(text.ok()) << (text ? "" : text.error());
        return text ? Json::parse(text.value()) : Json();
    }
};

// Builds a sale with the members the index reads its columns from. The method is "pix" for each of
// them, so grouping by method gives a single group.
Json sale(const std::string& id, int numero, const std::string& data, double total, const std::string& status,
          const std::string& cliente) {
    return Json{{"id", id},
                {"data", data},
                {"numero_venda_num", numero},
                {"total", total},
                {"status_pagamento", status},
                {"clienteNome", cliente},
                {"formaPagamento", "pix"}};
}

// The model a full recomputation reads: the sales as they should stand.
using Model = std::map<std::string, Json>;

// Compares the index with sums and lists worked out from the model in plain C++. The step's name
// goes into the messages, because the same checks run after each change and a failure must tell
// which change caused it.
void check_against(Store& s, const Model& model, const std::string& step) {
    // every sale, newest number first
    Json all = s.window({{"tableKey", "sales"}, {"order", "num"}, {"desc", true}, {"limit", 500}});
    // The model is ordered by id, so the expected list is sorted again by number. The numbers in a
    // model are distinct, which leaves just one right order.
    std::vector<Json> expected;
    for (const auto& [id, v] : model) expected.push_back(v);
    std::sort(expected.begin(), expected.end(),
              [](const Json& a, const Json& b) { return a["numero_venda_num"] > b["numero_venda_num"]; });
    // Both are asserted before the loop: the total is what the window counts, the rows are what it
    // hands out, and the loop would read past the rows if there were fewer.
    ASSERT_EQ(all["total"], expected.size()) << step;
    ASSERT_EQ(all["rows"].size(), expected.size()) << step;
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(all["rows"][k]["id"], expected[k]["id"]) << step;

    // paid sales of January and their sum
    double paid = 0;
    std::size_t paid_count = 0;
    for (const auto& [id, v] : model)
        if (v["status_pagamento"] == "pago" && v["data"].get<std::string>().rfind("2026-01", 0) == 0) {
            paid += v["total"].get<double>();
            ++paid_count;
        }
    // The range runs from midnight UTC of 1 January 2026 up to midnight of 1 February. After the
    // first change it takes sale a with 100 and sale d, rung one second before the month ends,
    // with 12.25: two sales and 112.25. Sale b is still pending and sale c is of February.
    Json filter = {{"tableKey", "sales"},
                   {"where", {{"status", "pago"}}},
                   {"range", {{"field", "at"}, {"from", 1767225600000}, {"to", 1769904000000}}}};
    auto sums = read_sums(s.db, s.key.get(), filter);
    ASSERT_TRUE(sums.ok()) << sums.error();
    EXPECT_EQ(sums.value()[0]["count"], paid_count) << step;
    EXPECT_DOUBLE_EQ(sums.value()[0]["amount"].get<double>(), paid) << step;

    // whole-history and long-range sums (answered from the running totals)
    // equal the sums of the records
    struct SumCase {
        const char* what;
        Json args;
        // The same choice as args, written in C++ over the record itself. The two must be changed
        // together, or the case compares different sets of sales.
        std::function<bool(const Json&)> in;
        // The record's own member behind the groupBy name, or null when the case asks for one sum
        // over everything.
        const char* group;
    };
    // Reads the date as UTC with timegm; mktime would shift it by the machine's time zone and move
    // sales across the ends of a range. The fraction of a second is dropped, which changes nothing
    // for the sales here, as they end in .000Z.
    const auto at_ms = [](const Json& v) {
        std::tm tm{};
        const std::string d = v["data"];
        std::sscanf(d.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec);
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        return static_cast<std::int64_t>(timegm(&tm)) * 1000;
    };
    // With these ends the paid sales by method give one group: 100 from sale a after the first
    // change, then 160 from a and b once b is edited to be paid with 60. Sale d, of 31 January,
    // lies past the end and must stay out although it is paid.
    const std::int64_t from = 1761955200000;  // 2025-11-01
    const std::int64_t to = 1769299200000;    // 2026-01-25
    SumCase sum_cases[] = {
        {"the whole history by status",
         {{"tableKey", "sales"}, {"groupBy", "status"}},
         [](const Json&) { return true; },
         "status_pagamento"},
        {"the whole history", {{"tableKey", "sales"}}, [](const Json&) { return true; }, nullptr},
        {"paid sales of a range of buckets with ragged ends, by method",
         {{"tableKey", "sales"},
          {"where", {{"status", "pago"}}},
          {"groupBy", "method"},
          {"range", {{"field", "at"}, {"from", from}, {"to", to}}}},
         [&](const Json& v) { return v["status_pagamento"] == "pago" && at_ms(v) >= from && at_ms(v) < to; },
         "formaPagamento"},
        {"everything since a day",
         {{"tableKey", "sales"}, {"range", {{"field", "at"}, {"from", from}}}},
         [&](const Json& v) { return at_ms(v) >= from; },
         nullptr},
    };
    for (const auto& c : sum_cases) {
        // Count and amount by group, with the empty text as the key when the case has no group.
        std::map<std::string, std::pair<std::int64_t, double>> want;
        for (const auto& [id, v] : model)
            if (c.in(v)) {
                auto& w = want[c.group ? v[c.group].get<std::string>() : ""];
                ++w.first;
                w.second += v["total"].get<double>();
            }
        auto got = read_sums(s.db, s.key.get(), c.args);
        ASSERT_TRUE(got.ok()) << got.error();
        // A sum without groups gives one row of zeros even when nothing matches, while a grouped
        // sum gives no row at all, so the expected zero row is added for the first kind only.
        if (!c.group && want.empty()) want[""] = {0, 0};
        ASSERT_EQ(got.value().size(), want.size()) << step << ": " << c.what << " " << got.value().dump();
        for (const auto& row : got.value()) {
            // The row of an ungrouped sum has a null key, which is matched to the empty text used
            // above.
            const std::string k = row["key"].is_null() ? "" : row["key"].get<std::string>();
            ASSERT_TRUE(want.count(k)) << step << ": " << c.what << " " << k;
            EXPECT_EQ(row["count"], want[k].first) << step << ": " << c.what << " " << k;
            // The amounts may have been added up in another order than the model's, and
            // floating-point sums can then differ in their last digits, hence the small tolerance.
            EXPECT_NEAR(row["amount"].get<double>(), want[k].second, 1e-9)
                << step << ": " << c.what << " " << k;
        }
    }

    // a search by a customer's whole first name, with or without its accents
    std::size_t joao = 0;
    // search_words brings "João" and "Joao" to the same word, so the first change gives two such
    // sales. Renaming the customer of sale a leaves one, which fails if the old name's words stay
    // in the index.
    for (const auto& [id, v] : model) {
        auto words = search_words(v["clienteNome"].get<std::string>());
        if (std::find(words.begin(), words.end(), "joao") != words.end()) ++joao;
    }
    Json found = s.window({{"tableKey", "sales"}, {"search", "JOAO"}, {"limit", 500}});
    EXPECT_EQ(found["total"], joao) << step;
}

}  // namespace

// The changes run in order on one store, each building on what the earlier ones left, and the full
// comparison runs after each. An index that drifts on one kind of change is caught at that step
// and under its name.
TEST(RecordIndex, windows_sums_and_searches_equal_a_full_recomputation_after_every_kind_of_change) {
    Store s;
    ASSERT_TRUE(attach_record_index(s.db, [&s] { return s.key; }).ok());
    Model model;
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // Writes the record and the model together. A change that must leave no trace calls s.put
    // instead, so the model stays as it was.
    auto put = [&](const Json& v) {
        s.put("sales", v);
        model[v["id"].get<std::string>()] = v;
    };
    std::vector<Change> changes = {
        {"creates",
         [&] {
             put(sale("a", 1, "2026-01-03T10:00:00.000Z", 100, "pago", "João Silva"));
             put(sale("b", 2, "2026-01-20T15:30:00.000Z", 50.5, "pendente", "Maria"));
             put(sale("c", 3, "2026-02-01T09:00:00.000Z", 70, "pago", "Joao Pereira"));
             put(sale("d", 4, "2026-01-31T23:59:59.000Z", 12.25, "pago", "Ana"));
         }},
        {"an edit that changes the status and the total",
         [&] { put(sale("b", 2, "2026-01-20T15:30:00.000Z", 60, "pago", "Maria")); }},
        {"an edit that renames the customer",
         [&] { put(sale("a", 1, "2026-01-03T10:00:00.000Z", 100, "pago", "Ana")); }},
        {"a deletion",
         [&] {
             // The row and its model entry go together; the check that follows fails if the amount
             // of 12.25 is still counted in a sum.
             s.drop("sales", "d");
             model.erase("d");
         }},
        {"a reversal written as an edit",
         [&] { put(sale("c", 3, "2026-02-01T09:00:00.000Z", 70, "estornado", "Joao Pereira")); }},
        {"a restore: the collection cleared and written again in one transaction",
         [&] {
             // Deletes and writes inside one transaction, so the index has to follow both in
             // order. Only sales x and y are left afterwards, and the later changes start from
             // these two.
             s.run("BEGIN IMMEDIATE");
             s.run("DELETE FROM records WHERE tableKey = ?", Json::array({"sales"}));
             model.clear();
             put(sale("x", 10, "2026-01-05T12:00:00.000Z", 30, "pago", "João"));
             put(sale("y", 11, "2026-01-06T12:00:00.000Z", 45, "pago", "Pedro"));
             s.run("COMMIT");
         }},
        {"a move: the index built again from the records in steps",
         [&] {
             // The stored progress is removed first, so the rebuild does not start from a
             // collection already marked as complete.
             s.run("DELETE FROM record_index_state");
             ASSERT_TRUE(reindex_collection(s.db, "sales").ok());
         }},
        {"a rolled-back write leaves no index row",
         [&] {
             // Uses s.put, so the model never learns of sale z. An index row that outlived the
             // rollback would show as one sale too many, 999 too much in the sums and one more
             // "joao" in the search.
             s.run("BEGIN IMMEDIATE");
             s.put("sales", sale("z", 12, "2026-01-07T12:00:00.000Z", 999, "pago", "João"));
             s.run("ROLLBACK");
         }},
    };
    for (auto& c : changes) {
        c.apply();
        check_against(s, model, c.what);
    }
}

TEST(RecordIndex, a_move_killed_half_way_and_resumed_neither_loses_nor_doubles_a_row) {
    Store s;
    // an existing store: records written before this version, no index
    for (int k = 0; k < 23; ++k)
        s.put("sales",
              sale("s" + std::to_string(100 + k), k + 1, "2026-01-10T10:00:00.000Z", k, "pago", "Cliente"));
    // The index is attached when 23 records are already there. They were written without it, so
    // the collection must report itself as incomplete until the steps have gone through it.
    ASSERT_TRUE(attach_record_index(s.db, [&s] { return s.key; }).ok());
    EXPECT_EQ(s.window({{"tableKey", "sales"}})["complete"], false);

    // Takes at most five records. This step commits, so its five must neither be repeated nor lost
    // by what follows.
    auto first = index_step(s.db, "sales", 5);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first.value().indexed, 5);
    // killed in the middle of the next step: its transaction never commits
    s.run("BEGIN IMMEDIATE");
    // Runs inside the transaction opened just before, so the rows and the progress of this step
    // disappear together in the rollback. If the progress survived alone, the five records would
    // be skipped for good.
    ASSERT_TRUE(index_step(s.db, "sales", 5).ok());
    s.run("ROLLBACK");
    // a sale rung meanwhile is indexed by its own write, and a deleted one leaves
    s.put("sales", sale("s999", 99, "2026-01-11T10:00:00.000Z", 1, "pago", "Cliente"));
    // One of the 23 first records goes while another arrives, so the right end result is 23 - 1 +
    // 1 = 23. The count alone would not show a mix-up, which is why both ids are looked up at the
    // end.
    s.drop("sales", "s101");

    IndexProgress p;
    // With 23 records at five a step a few rounds are enough; the bound of 20 makes a move that no
    // longer advances fail instead of running forever.
    int steps = 0;
    do {
        auto r = index_step(s.db, "sales", 5);
        ASSERT_TRUE(r.ok()) << r.error();
        p = r.value();
        ASSERT_LT(++steps, 20);
        // While steps remain, the window must say that it does not cover the whole collection yet.
        if (!p.complete) {
            EXPECT_EQ(s.window({{"tableKey", "sales"}})["complete"], false);
        }
    } while (!p.complete);
    EXPECT_EQ(p.total, 23);
    EXPECT_EQ(p.indexed, 23);
    Json all = s.window({{"tableKey", "sales"}, {"order", "num"}, {"limit", 500}});
    EXPECT_EQ(all["complete"], true);
    EXPECT_EQ(all["total"], 23);
    std::vector<std::string> ids;
    for (const auto& r : all["rows"]) ids.push_back(r["id"]);
    // std::unique finds only neighbours that are equal, so the ids are sorted first. It returns
    // the end exactly when no id stands twice.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "s101"), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "s999"), 1);
}

TEST(RecordIndex,
     customers_are_found_by_accent_free_name_cpf_and_phone_and_none_of_them_is_in_the_file_in_clear) {
    Store s;
    // Attached before the first write, so both customers are indexed by their own writes and no
    // step is needed.
    ASSERT_TRUE(attach_record_index(s.db, [&s] { return s.key; }).ok());
    s.put("customers", Json{{"id", "c1"},
                            {"nome", "Conceição Araújo"},
                            {"cpf", "123.456.789-09"},
                            {"telefone", "(11) 98765-4321"}});
    s.put(
        "customers",
        Json{{"id", "c2"}, {"nome", "Marcos Lima"}, {"cpf", "987.654.321-00"}, {"telefone", "21 3333-4444"}});
    // Words match by their beginning and in either order, so "araujo conc" finds Conceição Araújo.
    // Numbers match by their digits, with or without punctuation. "98765" finds both customers: it
    // begins the phone of c1 after the area code, and also the digits of the cpf of c2,
    // 98765432100. "(11) 9876" includes the area code and leaves c1 alone.
    struct Case {
        const char* query;
        std::vector<std::string> ids;
    } cases[] = {
        {"conceicao", {"c1"}}, {"CONCEI", {"c1"}},      {"araujo conc", {"c1"}}, {"Araújo", {"c1"}},
        {"123.456", {"c1"}},   {"12345678909", {"c1"}}, {"98765", {"c1", "c2"}}, {"(11) 9876", {"c1"}},
        {"mar", {"c2"}},       {"3333-4444", {"c2"}},   {"silva", {}},           {"987.654.321-00", {"c2"}},
    };
    for (const auto& c : cases) {
        // Ordered by id, because the two lists are compared place by place and c1 must come before
        // c2.
        Json found = s.window({{"tableKey", "customers"}, {"search", c.query}, {"order", "id"}});
        std::vector<std::string> ids;
        for (const auto& r : found["rows"]) ids.push_back(r["id"]);
        EXPECT_EQ(ids, c.ids) << c.query;
    }
    // Moves the pages still waiting in the write-ahead log into the main database file, so the
    // search below reads the stored data at its final place. The loop covers each file in the
    // folder, so the log would be read as well.
    s.run("PRAGMA wal_checkpoint(TRUNCATE)");
    for (const auto& entry : fs::directory_iterator(s.dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as the
        // declaration of a function.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The cpf is looked for both with its points and as bare digits, since an index could
        // store either form.
        for (const char* clear :
             {"Concei", "Araújo", "Marcos", "123.456", "12345678909", "98765", "4321", "Lima"})
            EXPECT_EQ(bytes.find(clear), std::string::npos) << clear << " in " << entry.path();
    }
}

// Names of columns and collections cannot be bound as SQL parameters, so they must come from a
// fixed list. Values can be bound. The cases check that each wrong name gets its own message, and
// the end of the test checks a value.
TEST(RecordIndex, a_window_refuses_names_outside_its_fixed_list_and_binds_every_value) {
    Store s;
    ASSERT_TRUE(attach_record_index(s.db, [&s] { return s.key; }).ok());
    s.put("sales", sale("a", 1, "2026-01-03T10:00:00.000Z", 100, "pago", "Ana"));
    struct Case {
        Json args;
        const char* error;
    } cases[] = {
        {{{"tableKey", "sales"}, {"order", "value; DROP TABLE records"}}, "window: unknown order"},
        {{{"tableKey", "sales"}, {"where", {{"value", "x"}}}}, "window: unknown field value"},
        {{{"tableKey", "sales"}, {"range", {{"field", "updatedAt"}, {"from", 0}}}},
         "window: range needs a known field"},
        {{{"tableKey", "kv"}}, "window: the collection kv has no index"},
        {{{"tableKey", "sales"}, {"where", {{"status", {{"a", 1}}}}}},
         "a filter value must be a text, a number or a boolean"},
    };
    for (const auto& c : cases) {
        // Calls read_window directly, because the helper of Store counts an error as a failure of
        // the test.
        auto r = read_window(s.db, s.key.get(), c.args);
        ASSERT_FALSE(r.ok()) << c.args.dump();
        EXPECT_EQ(r.error(), c.error);
    }
    // Put into the SQL text, this value would close the quote and match each sale. Bound, it is
    // just a status that no sale has, so the total is 0. The next line asks for the plain status
    // and finds the sale, which shows that the 0 does not come from an empty index.
    Json quoted = s.window({{"tableKey", "sales"}, {"where", {{"status", "pago' OR '1'='1"}}}});
    EXPECT_EQ(quoted["total"], 0);
    EXPECT_EQ(s.window({{"tableKey", "sales"}, {"where", {{"status", "pago"}}}})["total"], 1);
}

namespace {

// What the index holds, by record rather than by rowid: two builds of the
// same records must give the same text.
std::string index_dump(Store& s) {
    // Each statement is ordered by what it selects, so the order in which the rows were written
    // cannot change the text.
    std::string out;
    // Tokens are listed through a join with their index row, which hides a token whose row is
    // gone; the plain counts in the third statement bring such leftovers to light. Sums are
    // rounded to six places, because totals kept by adding and taking away may differ in their
    // last digits from totals added up once.
    for (const char* sql :
         {"SELECT tableKey, id, at, num, amount, qty, kind, status, method, ref, origin, category FROM "
          "record_index ORDER BY tableKey, id",
          "SELECT i.tableKey, i.id, t.token FROM record_tokens t JOIN record_index i ON i.rowid = t.rid "
          "ORDER BY "
          "1, 2, 3",
          "SELECT (SELECT COUNT(1) FROM record_tokens), (SELECT COUNT(1) FROM record_index)",
          "SELECT tableKey, bucket, kind, status, method, origin, category, n, round(amount, 6), round(qty, "
          "6) "
          "FROM record_totals ORDER BY 1, 2, 3, 4, 5, 6, 7"}) {
        auto rows = run_statement(s.db, sql, Json::array(), true);
        EXPECT_TRUE(rows.ok()) << rows.error();
        if (rows) out += rows.value().dump() + "\n";
    }
    return out;
}

// A finance record worked out from k alone, with version changing just the amount. posting(5, 2)
// is m5, an "entrada" of 10 + 5 + 2 = 17 dated 2026-06-15, category "Vendas", paid by pix. Equal
// arguments give equal records, so two builds can be compared.
Json posting(int k, int version) {
    return Json{
        {"id", "m" + std::to_string(k)},
        {"tipo", k % 3 ? "entrada" : "saida"},
        {"valor", 10 + k % 7 + version},
        {"data", "2026-0" + std::to_string(1 + k % 9) + "-1" + std::to_string(k % 10) + "T12:00:00.000Z"},
        {"origem_tipo", "venda"},
        {"categoria", k % 2 ? "Vendas" : "Serviços"},
        {"forma_pagamento", k % 4 ? "pix" : "dinheiro"}};
}

// How many of the index rows' secondary indexes the file holds.
int row_indexes(Store& s) {
    // The indexes SQLite makes by itself for keys are named sqlite_autoindex_ and do not match the
    // pattern, so the count covers the named ones alone.
    auto rows = run_statement(
        s.db,
        "SELECT COUNT(1) AS n FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_record_index_%'",
        Json::array(), true);
    EXPECT_TRUE(rows.ok());
    // On failure -1, a count that equals neither the 0 nor the 5 the callers look for.
    return rows ? rows.value()[0]["n"].get<int>() : -1;
}

}  // namespace

// Mixes ordinary steps, kills and writes at random, then checks that the index is the same as one
// built in a single go from the records as they stand at the end. The seeds are fixed, and the
// seed is named in the messages, so that a failing mix can be run again.
TEST(RecordIndex, a_move_killed_at_random_steps_and_resumed_equals_a_fresh_full_build) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        Store s;
        std::srand(seed);
        for (int k = 0; k < 40; ++k) {
            s.put("sales", sale("s" + std::to_string(k), k + 1,
                                "2026-01-1" + std::to_string(k % 10) + "T10:00:00.000Z", k * 1.5,
                                k % 4 ? "pago" : "pendente", k % 2 ? "João Silva" : "Ana Lima"));
            s.put("finance", posting(k, 0));
        }
        // The index is attached here for the first time, after 40 sales and 40 postings were
        // written without it.
        s.restart();
        // Counts the rounds of both collections together. A killed step makes no progress, so the
        // bound is generous, but a move that never ends still fails.
        int steps = 0;
        bool filled_without_row_indexes = false;
        for (const char* tk : {"sales", "finance"}) {
            for (;;) {
                ASSERT_LT(++steps, 400) << "seed " << seed;
                // One to nine records a step, so that kills and writes fall at ever different
                // places of the collection.
                const int batch = 1 + std::rand() % 9;
                switch (std::rand() % 4) {
                    case 0: {  // killed inside a step: it never commits
                        // Taken before the killed step, because that step may itself drop or make
                        // indexes, and the rollback has to undo this too.
                        const int before = row_indexes(s);
                        s.run("BEGIN IMMEDIATE");
                        ASSERT_TRUE(index_step(s.db, tk, batch).ok());
                        s.restart();
                        // a start half-way through a fill does not sort the whole index early
                        EXPECT_EQ(row_indexes(s), before) << "seed " << seed;
                        // Starts the next round of the loop at once, so a kill is not followed by
                        // a committed step in the same round.
                        continue;
                    }
                    case 1: {  // the counter works meanwhile: a sale, an edit, a deletion
                        // Only 0 to 39 existed at the start, so a number from 40 to 59 adds a new
                        // posting or deletes one that may not be there, while a lower one edits or
                        // deletes a record the fill may or may not have reached.
                        const int k = std::rand() % 60;
                        if (std::rand() % 3 == 0)
                            s.drop("finance", "m" + std::to_string(k));
                        else
                            s.put("finance", posting(k, std::rand() % 5));
                        // a sale renamed, rung or deleted, whether the fill has passed it or not
                        const int v = std::rand() % 50;
                        if (std::rand() % 4 == 0)
                            s.drop("sales", "s" + std::to_string(v));
                        else
                            s.put("sales", sale("s" + std::to_string(v), v + 1,
                                                "2026-02-0" + std::to_string(1 + v % 9) + "T10:00:00.000Z",
                                                v * 2.5, v % 3 ? "pago" : "pendente",
                                                std::rand() % 2 ? "Pedro Araújo" : "Marcos Rocha"));
                        // Leaves the switch and not the loop, so the writes are followed by an
                        // ordinary step.
                        break;
                    }
                    default:
                        break;
                }
                // The only step of a round that commits: no transaction is open here, unlike in
                // the killed case above.
                auto p = index_step(s.db, tk, batch);
                ASSERT_TRUE(p.ok()) << p.error();
                // Remembers that the indexes were really absent at some point. Without it the test
                // would also pass if the fill kept them all the time.
                if (row_indexes(s) == 0) filled_without_row_indexes = true;
                if (p.value().complete) break;
                // Holds although writes change the collection between steps: a record counted
                // twice, or one deleted but still counted, would push the first number over the
                // second.
                EXPECT_LE(p.value().indexed, p.value().total) << "seed " << seed;
            }
        }
        // the fills ran without the row indexes, and the last one made them again
        EXPECT_TRUE(filled_without_row_indexes) << "seed " << seed;
        EXPECT_EQ(row_indexes(s), 5) << "seed " << seed;
        // Both tables must be empty when the two collections are complete; a row left in one of
        // them would be work never brought into the index.
        for (const char* waiting : {"record_index_bulk", "record_tokens_fill"}) {
            auto left =
                run_statement(s.db, std::string("SELECT COUNT(1) AS n FROM ") + waiting, Json::array(), true);
            EXPECT_EQ(left.value()[0]["n"], 0) << waiting << " seed " << seed;
        }
        // SQLite's own check compares the indexes with their tables, so it finds an index that was
        // made again without some of the rows. It answers with a single row "ok" when nothing is
        // wrong.
        auto sound = run_statement(s.db, "PRAGMA integrity_check", Json::array(), true);
        EXPECT_EQ(sound.value()[0]["integrity_check"], "ok") << "seed " << seed;
        for (const char* tk : {"sales", "finance"}) {
            Json w = s.window({{"tableKey", tk}, {"limit", 500}});
            // The expected number is counted in the records table, since the random writes leave
            // no fixed total to compare with.
            EXPECT_EQ(w["complete"], true) << tk;
            auto records = run_statement(s.db, "SELECT COUNT(1) AS n FROM records WHERE tableKey = $1",
                                         Json::array({tk}), true);
            EXPECT_EQ(w["total"], records.value()[0]["n"]) << tk << " seed " << seed;
        }
        // Taken before the progress state is deleted: the same store is then built again without
        // interruption, and both texts must be equal.
        const std::string moved = index_dump(s);
        s.run("DELETE FROM record_index_state");
        for (const char* tk : {"sales", "finance"}) ASSERT_TRUE(reindex_collection(s.db, tk).ok());
        EXPECT_EQ(moved, index_dump(s)) << "seed " << seed;
    }
}

// The index rows are kept and the totals alone are deleted, which gives the state of a store whose
// index is older than its totals. The restart attaches the index again, and the dump, which
// includes the totals, must then equal the one taken before.
TEST(RecordIndex, running_totals_of_an_index_built_before_them_are_made_once_from_its_rows) {
    Store s;
    ASSERT_TRUE(attach_record_index(s.db, [&s] { return s.key; }).ok());
    for (int k = 0; k < 12; ++k) s.put("finance", posting(k, 0));
    const std::string built = index_dump(s);
    s.run("DELETE FROM record_totals");
    s.restart();
    EXPECT_EQ(built, index_dump(s));
}

// Each value is put in turn into each of five members, and the columns the index stores are
// compared with what SQLite's JSON functions make of the same record. SQLite is the reference
// here, so odd values need no expected results written by hand.
TEST(RecordIndex, index_columns_read_every_kind_of_json_value_as_sqlites_own_json_functions_do) {
    Store s;
    ASSERT_TRUE(attach_record_index(s.db, [&s] { return s.key; }).ok());
    // The first two name the same instant, once as text and once in milliseconds. The third has a
    // fraction, which the cast to an integer cuts off. The large number is the highest unsigned
    // 64-bit value and does not fit SQLite's signed integers.
    const Json values[] = {"2026-01-03T10:00:00.000Z",
                           1767434400000,
                           1767434400000.7,
                           "12",
                           "abc",
                           true,
                           false,
                           nullptr,
                           Json{{"a", 1}},
                           Json::array({1, "b"}),
                           18446744073709551615ull,
                           -42,
                           49.9,
                           "Cartão de crédito"};
    int k = 0;
    for (const auto& v : values) {
        for (const char* member :
             {"data", "numero_venda_num", "total", "formaPagamento", "status_pagamento"}) {
            const std::string id = "v" + std::to_string(k++);
            // Only one of the indexed members is present, so the same comparison also covers
            // members that are missing.
            Json record = {{"id", id}, {member, v}};
            s.put("sales", record);
            // A date given as text goes through julianday: 2440587.5 is the Julian day of 1
            // January 1970, and a day has 86400000 milliseconds, so the result is in Unix
            // milliseconds. A type without a branch in a CASE, such as a boolean or an object,
            // gives NULL.
            const char* sqlite_reading =
                "WITH r(j) AS (SELECT $1) INSERT INTO temp.w SELECT (CASE json_type(j, '$.data') WHEN "
                "'integer' THEN "
                "json_extract(j, '$.data') WHEN 'real' THEN CAST(json_extract(j, '$.data') AS INTEGER) WHEN "
                "'text' "
                "THEN CAST(round((julianday(json_extract(j, '$.data')) - 2440587.5) * 86400000) AS INTEGER) "
                "END), "
                "(CASE json_type(j, '$.numero_venda_num') WHEN 'integer' THEN json_extract(j, "
                "'$.numero_venda_num') WHEN 'real' THEN json_extract(j, '$.numero_venda_num') WHEN 'text' "
                "THEN "
                "CAST(json_extract(j, '$.numero_venda_num') AS REAL) END), (CASE json_type(j, "
                "'$.total') WHEN 'integer' THEN json_extract(j, '$.total') WHEN 'real' THEN json_extract(j, "
                "'$.total') WHEN 'text' THEN CAST(json_extract(j, '$.total') AS REAL) END), "
                "CAST(json_extract(j, '$.formaPagamento') AS TEXT), CAST(json_extract(j, "
                "'$.status_pagamento') AS "
                "TEXT) FROM r";
            // stored in columns of the index's own types, as the index stores them
            s.run(
                "CREATE TEMP TABLE IF NOT EXISTS w (at INTEGER, num INTEGER, amount REAL, method TEXT, "
                "status TEXT)");
            // Emptied before each reading, so the comparison sees one row and not those of earlier
            // values.
            s.run("DELETE FROM temp.w");
            s.run(sqlite_reading, Json::array({record.dump()}));
            // quote() writes the type along with the value: 12, 12.0 and '12' come out as three
            // different texts, and so does NULL. The text "12" is cast to a real number and then
            // stored as 12 in the integer column num but as 12.0 in the real column amount.
            auto want = run_statement(s.db,
                                      "SELECT quote(at) AS at, quote(num) AS num, quote(amount) AS amount, "
                                      "quote(method) AS method, quote(status) AS status FROM temp.w",
                                      Json::array(), true);
            ASSERT_TRUE(want.ok()) << want.error();
            auto got =
                run_statement(s.db,
                              "SELECT quote(at) AS at, quote(num) AS num, quote(amount) AS amount, "
                              "quote(method) AS method, quote(status) AS status FROM record_index WHERE "
                              "tableKey = 'sales' AND id = $1",
                              Json::array({id}), true);
            ASSERT_TRUE(got.ok()) << got.error();
            // Both statements give their columns the same names, so the whole rows can be compared
            // at once.
            EXPECT_EQ(got.value(), want.value()) << member << " = " << v.dump();
        }
    }
}

// The program runs under the shop's locale (pt_BR: a comma is the decimal
// mark); a sum of 150.50 and 40.25 must not come back as 190.
TEST(RecordIndex, amounts_keep_their_fractions_under_a_locale_with_a_decimal_comma) {
    // Copied into a string, because the text setlocale points to may be overwritten by the next
    // call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The same locale is spelled in two ways on different systems, so the test is skipped only
    // when neither name is known.
    if (std::setlocale(LC_ALL, "pt_BR.UTF-8") == nullptr && std::setlocale(LC_ALL, "pt_BR.utf8") == nullptr)
        GTEST_SKIP() << "no pt_BR locale on this machine";
    {
        // The inner block closes the store while the comma locale still holds, so writing, reading
        // and closing all happen under it.
        Store s;
        ASSERT_TRUE(attach_record_index(s.db, [&s] { return s.key; }).ok());
        s.put("sales", sale("a", 1, "2026-01-03T10:00:00.000Z", 150.5, "pago", "Ana"));
        s.put("sales", sale("b", 2, "2026-01-04T10:00:00.000Z", 40.25, "pago", "Bia"));
        auto sums = read_sums(s.db, s.key.get(), Json{{"tableKey", "sales"}});
        ASSERT_TRUE(sums.ok()) << sums.error();
        // 150.5 + 40.25 = 190.75. A number parser that follows the locale would stop at the point
        // and read 150 and 40.
        EXPECT_DOUBLE_EQ(sums.value()[0]["amount"].get<double>(), 190.75);
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, before.c_str());
}

namespace {

Json product(const std::string& id, const std::string& created, const std::string& nome, double estoque,
             bool ativo, Json extra = Json::object()) {
    Json p = {{"id", id},       {"nome", nome},          {"preco", 10},          {"estoque", estoque},
              {"ativo", ativo}, {"created_at", created}, {"updated_at", created}};
    // Members of extra are added, or replace a default of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    return p;
}

// A product a query finds: every query word begins a word of its name, brand,
// model or category, or is a whole word of its description; a query of 3 or
// more digits also finds a bar code that begins with them, whole or not.
bool product_matches(const Json& p, const std::string& query) {
    // A member that is missing or is not a text has no words, so it can never match.
    auto words_of_member = [&](const char* member) {
        return p.contains(member) && p[member].is_string() ? search_words(p[member].get<std::string>())
                                                           : std::vector<std::string>{};
    };
    std::string digits;
    for (char c : query)
        if (c >= '0' && c <= '9') digits += c;
    // Equal lengths mean the query is made of digits alone: "789100" takes this branch, while
    // "a15" goes on to the search by words.
    if (digits.size() >= 3 && digits.size() == query.size()) {
        const std::string code = p.value("codigoBarras", std::string());
        if (code.rfind(digits, 0) == 0) return true;
        for (const char* member : {"nome", "marca", "modelo", "categoria"})
            for (const auto& w : words_of_member(member))
                if (w.rfind(digits, 0) == 0) return true;
        // A number is not looked for in the description, so the search ends here.
        return false;
    }
    for (const auto& q : search_words(query)) {
        // Words are compared by their first 12 characters at most. A query for "transparentes" is
        // cut to "transparente" and so also finds a name with that shorter word.
        const std::string head = q.substr(0, 12);
        bool found = false;
        for (const char* member : {"nome", "marca", "modelo", "categoria"})
            for (const auto& w : words_of_member(member))
                if (w.rfind(head, 0) == 0) found = true;
        // Both sides are cut to 12 characters and must then be equal, so "protecao" finds a
        // description with "Proteção" but its beginning "prote" does not.
        for (const auto& w : words_of_member("descricao"))
            if (w.substr(0, 12) == head) found = true;
        // One word without a match is enough to refuse the product. A query without words never
        // gets here and matches each product.
        if (!found) return false;
    }
    return true;
}

}  // namespace

// Keeps a model of the catalogue beside the store and compares each query's rows, order and count
// with a plain pass over the model, after each change.
TEST(RecordIndex, the_catalogue_window_lists_searches_and_counts_as_a_full_recomputation_after_every_change) {
    Store s;
    ASSERT_TRUE(attach_record_index(s.db, [&s] { return s.key; }).ok());
    Model model;
    auto put = [&](const Json& p) {
        s.put("products", p);
        model[p["id"].get<std::string>()] = p;
    };
    struct Query {
        const char* what;
        // Says the same as the function below it, which picks the products from the model; a
        // change to one needs the same change to the other.
        Json args;  // beside tableKey
        std::function<bool(const Json&)> in;
        bool by_stock;  // ordered by stock, else by creation
    };
    // The low-stock range starts at 1e-9 because its lower end is included and products with no
    // stock must stay out. After the first change it gives p4 with 3 and then p1 with 5; p3 has
    // 12. "a15 capa" needs both words and finds p4 alone: p1 has the model but no word beginning
    // with "capa", and p2 has "Capas" but not the model.
    const std::vector<Query> queries = {
        {"the whole catalogue in creation order", Json::object(), [](const Json&) { return true; }, false},
        {"the active products",
         {{"where", {{"status", "1"}}}},
         [](const Json& p) { return p["ativo"] == true; },
         false},
        {"the inactive products",
         {{"where", {{"status", "0"}}}},
         [](const Json& p) { return p["ativo"] == false; },
         false},
        {"low stock, lowest first",
         {{"range", {{"field", "qty"}, {"from", 1e-9}, {"to", 10}}}, {"order", "qty"}},
         [](const Json& p) { return p["estoque"].get<double>() > 0 && p["estoque"].get<double>() < 10; },
         true},
        {"out of stock", {{"where", {{"qty", 0}}}}, [](const Json& p) { return p["estoque"] == 0; }, false},
        {"a brand by its beginning",
         {{"search", "SAMS"}},
         [](const Json& p) { return product_matches(p, "SAMS"); },
         false},
        {"a model and a category word",
         {{"search", "a15 capa"}},
         [](const Json& p) { return product_matches(p, "a15 capa"); },
         false},
        {"a description word, accents aside",
         {{"search", "protecao"}},
         [](const Json& p) { return product_matches(p, "protecao"); },
         false},
        {"the beginning of a bar code",
         {{"search", "789100"}},
         [](const Json& p) { return product_matches(p, "789100"); },
         false},
        {"a whole bar code of 13 digits, as scanned",
         {{"search", "7891000100103"}},
         [](const Json& p) { return product_matches(p, "7891000100103"); },
         false},
        {"an active product by name",
         {{"search", "pel"}, {"where", {{"status", "1"}}}},
         [](const Json& p) { return p["ativo"] == true && product_matches(p, "pel"); },
         false},
    };
    auto check = [&](const std::string& step) {
        for (const auto& q : queries) {
            Json args = q.args;
            args["tableKey"] = "products";
            // Queries that name no order are listed by creation time, which is what the sort below
            // expects of them.
            if (!args.contains("order")) args["order"] = "at";
            args["limit"] = 500;
            std::vector<Json> want;
            for (const auto& [id, p] : model)
                if (q.in(p)) want.push_back(p);
            std::sort(want.begin(), want.end(), [&](const Json& a, const Json& b) {
                // Stock is compared as a number. Creation times are compared as texts, which sorts
                // them by time because they share one format.
                const auto ka = q.by_stock ? Json(a["estoque"]) : Json(a["created_at"]);
                const auto kb = q.by_stock ? Json(b["estoque"]) : Json(b["created_at"]);
                // Products with equal keys follow their ids, so the expected order is settled for
                // ties too.
                return ka != kb ? ka < kb : a["id"] < b["id"];
            });
            Json got = s.window(args);
            ASSERT_EQ(got["total"], want.size()) << step << ": " << q.what;
            std::vector<std::string> got_ids, want_ids;
            for (const auto& r : got["rows"]) got_ids.push_back(r["id"]);
            for (const auto& p : want) want_ids.push_back(p["id"]);
            EXPECT_EQ(got_ids, want_ids) << step << ": " << q.what;
            Json sum_args = args;
            // The sums get the same filter and search but no order or limit, as these concern the
            // listing and must not change the count.
            sum_args.erase("order");
            sum_args.erase("limit");
            auto sums = read_sums(s.db, s.key.get(), sum_args);
            ASSERT_TRUE(sums.ok()) << sums.error();
            EXPECT_EQ(sums.value()[0]["count"], want.size()) << step << ": " << q.what;
        }
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    std::vector<Change> changes = {
        {"creates",
         [&] {
             // p4 is written last but was created first, on 31 December, so a list in the order of
             // writing or of the ids would not pass as creation order.
             put(product("p1", "2026-01-01T10:00:00.000Z", "Película de vidro", 5, true,
                         {{"marca", "Samsung"},
                          {"modelo", "A15"},
                          {"categoria", "Películas"},
                          {"descricao", "Proteção total da tela"}}));
             put(product("p2", "2026-01-02T10:00:00.000Z", "Capinha silicone", 0, true,
                         {{"marca", "Apple"},
                          {"modelo", "iPhone 13"},
                          {"categoria", "Capas"},
                          {"codigoBarras", "7891000100103"}}));
             put(product("p3", "2026-01-03T10:00:00.000Z", "Carregador turbo", 12, false,
                         {{"marca", "Samsung"}, {"categoria", "Carregadores"}}));
             put(product("p4", "2025-12-31T10:00:00.000Z", "Fone Bluetooth", 3, true,
                         {{"modelo", "A15"}, {"categoria", "Capa"}, {"descricao", "sem protecao"}}));
         }},
        {"an edit that keeps the product's place and changes stock and status",
         [&] {
             // A copy, so the model changes only when put() writes the record and the model
             // together.
             Json p = model["p1"];
             // Moves p1 from low stock to out of stock and, with the next line, from the active to
             // the inactive products. Its creation time stays, and with it its place in the
             // catalogue.
             p["estoque"] = 0;
             p["ativo"] = false;
             p["updated_at"] = "2026-02-01T10:00:00.000Z";
             put(p);
         }},
        {"an edit that renames and rebrands",
         [&] {
             Json p = model["p3"];
             // p3 must now be missing from the search for "SAMS", as its old brand is gone. It
             // gains a word beginning with "pel" but is inactive, so the search among active
             // products still leaves it out, and its stock of 7 brings it into the low-stock list.
             p["nome"] = "Película privacidade";
             p["marca"] = "Motorola";
             p["estoque"] = 7;
             put(p);
         }},
        {"a deletion",
         [&] {
             // p2 is the one product with a bar code, so both bar code searches must find nothing
             // from here on.
             s.drop("products", "p2");
             model.erase("p2");
         }},
        {"a move: the catalogue indexed again from its records",
         [&] {
             s.run("DELETE FROM record_index_state");
             ASSERT_TRUE(reindex_collection(s.db, "products").ok());
         }},
    };
    for (auto& c : changes) {
        c.apply();
        check(c.what);
    }
    // The names, brands, descriptions and codes searched are never in the file
    // in clear (a category is a column of the index, as a sale's method is).
    s.run("PRAGMA wal_checkpoint(TRUNCATE)");
    for (const auto& entry : fs::directory_iterator(s.dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Words from names, brands and a description, and the beginning of the bar code; both the
        // brand p3 had before its edit and the one it got are among them.
        for (const char* clear :
             {"vidro", "Capinha", "Samsung", "Motorola", "Proteção", "privacidade", "7891000"})
            EXPECT_EQ(bytes.find(clear), std::string::npos) << clear << " in " << entry.path();
    }
}

namespace {

// A store of every collection with records of every kind a shop's file may
// hold: values of each JSON type in the indexed members, personal texts
// with accents and punctuation, a value that does not open, text that is
// not a record, a byte-order mark, a value that is not text. Enough rows
// that a step of the move spreads them over several threads.
void put_every_kind(Store& s) {
    // Thirteen values in five members make 65 rounds, each of which writes a sale, a customer and
    // a posting.
    const Json kinds[] = {"2026-01-03T10:00:00.000Z",
                          1767434400000,
                          1767434400000.7,
                          "12",
                          "abc",
                          true,
                          nullptr,
                          Json{{"a", 1}},
                          Json::array({1, "b"}),
                          18446744073709551615ull,
                          -42,
                          49.9,
                          "Cartão de crédito"};
    int k = 0;
    for (const auto& v : kinds)
        for (const char* member :
             {"data", "numero_venda_num", "total", "formaPagamento", "status_pagamento"}) {
            const std::string id = "v" + std::to_string(k);
            // One indexed member carries the value under test, while the customer's name and the
            // item give the record words to search by.
            s.put("sales",
                  Json{{"id", id},
                       {member, v},
                       {"clienteNome", k % 2 ? "Conceição Araújo" : "João Silva"},
                       {"itens", Json::array({{{"produtoNome", "Película " + std::to_string(k)}}})}});
            s.put("customers", Json{{"id", "c" + std::to_string(k)},
                                    {"nome", "Cliente Ñandu " + std::to_string(k)},
                                    {"cpf", "123.456.789-" + std::to_string(10 + k)},
                                    {"telefone", "+55 (11) 98765-" + std::to_string(1000 + k)}});
            s.put("finance", posting(k, 0));
            ++k;
        }
    // Written directly, because put() would seal the values with the store's key. The first is
    // sealed with another key, so its tag does not verify; the second is plain text that is not
    // JSON; the third is readable JSON behind the three bytes of a byte-order mark; the last holds
    // the bytes of "{}" as a blob.
    s.run(
        "INSERT INTO records (pk, tableKey, id, value, updatedAt) VALUES ('sales::sealed-elsewhere', "
        "'sales', "
        "'sealed-elsewhere', $1, 1), ('sales::not-json', 'sales', 'not-json', 'não é json', 1), "
        "('sales::bom', 'sales', 'bom', $2, 1), ('sales::blob', 'sales', 'blob', X'7B7D', 1)",
        Json::array({seal(std::vector<unsigned char>(32, 9), R"({"id":"sealed-elsewhere","total":5})"),
                     "\xEF\xBB\xBF" + Json{{"id", "bom"}, {"total", 7}, {"clienteNome", "Ana"}}.dump()}));
}

}  // namespace

TEST(RecordIndex, a_move_indexes_every_kind_of_record_exactly_as_the_records_own_writes_index_it) {
    Store s;
    ASSERT_TRUE(attach_record_index(s.db, [&s] { return s.key; }).ok());
    put_every_kind(s);
    // The index as the triggers made it, one write at a time. The move that follows reads the same
    // records in bulk and has to reach the same text, for the unreadable rows too.
    const std::string written = index_dump(s);
    s.run("DELETE FROM record_index_state");
    for (const char* tk : {"sales", "customers", "finance"}) {
        auto p = reindex_collection(s.db, tk);
        ASSERT_TRUE(p.ok()) << p.error();
        EXPECT_TRUE(p.value().complete) << tk;
    }
    EXPECT_EQ(written, index_dump(s));
}

TEST(RecordIndex, a_worker_that_fails_fails_its_whole_step_and_the_move_resumes_from_where_it_was) {
    struct Case {
        const char* what;
        // Counted from 0 within the step, so 119 is the last of its 120 rows.
        std::size_t failing_row;  // its place in the failing step
    } cases[] = {
        {"the step's first row", 0},
        {"the last row of the first worker's first piece", 31},
        {"a row in the middle of the step", 77},
        {"the step's last row", 119},
    };
    for (const auto& c : cases) {
        Store s;
        // 300 records at 120 a step take three steps: the first commits, the second is the one
        // made to fail, and after it 120 and 60 remain.
        for (int k = 0; k < 300; ++k) {
            s.put("sales", sale("s" + std::to_string(1000 + k), k + 1,
                                "2026-01-1" + std::to_string(k % 10) + "T10:00:00.000Z", k * 1.5,
                                k % 4 ? "pago" : "pendente", k % 2 ? "João Silva" : "Ana Lima"));
        }
        s.restart();
        ASSERT_TRUE(index_step(s.db, "sales", 120).ok()) << c.what;
        const std::string before = index_dump(s);
        // Read before and after the failure, to show that the progress did not move on without its
        // rows.
        auto state = [&s] {
            return run_statement(s.db, "SELECT * FROM record_index_state", Json::array(), true)
                .value()
                .dump();
        };
        const std::string state_before = state();

        // The move calls this with the place of the row it is working on. The function only reads
        // the case, so calls from several threads at once do not disturb each other.
        move_worker_probe() = [&c](std::size_t row) {
            if (row == c.failing_row) throw std::runtime_error("disco cheio");
        };
        auto failed = index_step(s.db, "sales", 120);
        // Cleared before anything is asserted: a failed ASSERT leaves the test at once, and the
        // probe would otherwise stay set for the tests that follow.
        move_worker_probe() = nullptr;
        ASSERT_FALSE(failed.ok()) << c.what;
        // The text of the exception must reach the caller, so that the reason for a failed step is
        // not lost on the way.
        EXPECT_NE(failed.error().find("disco cheio"), std::string::npos) << c.what << ": " << failed.error();
        // The rows before the failing one may already have been worked on, yet nothing of the step
        // may stay: the index must equal the one left by the first step.
        EXPECT_EQ(index_dump(s), before) << c.what;
        EXPECT_EQ(state(), state_before) << c.what;
        EXPECT_EQ(s.window({{"tableKey", "sales"}})["complete"], false) << c.what;

        IndexProgress p;
        do {
            auto r = index_step(s.db, "sales", 120);
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
            p = r.value();
        } while (!p.complete);
        // The 120 of the first step and the 180 after the failure; a failed step that counted its
        // rows would give more.
        EXPECT_EQ(p.indexed, 300) << c.what;
        auto sound = run_statement(s.db, "PRAGMA integrity_check", Json::array(), true);
        EXPECT_EQ(sound.value()[0]["integrity_check"], "ok") << c.what;
        const std::string moved = index_dump(s);
        s.run("DELETE FROM record_index_state");
        // A second build without a failure, to compare with the one that was interrupted.
        ASSERT_TRUE(reindex_collection(s.db, "sales").ok());
        EXPECT_EQ(moved, index_dump(s)) << c.what;
    }
}

TEST(RecordIndex, a_move_gives_the_connection_back_its_own_page_cache_and_checkpoint_size_when_it_ends) {
    struct Case {
        const char* how;
        bool fails;  // the last step fails instead of finishing
    } cases[] = {{"the move finishes", false}, {"a step fails", true}};
    for (const auto& c : cases) {
        Store s;
        for (int k = 0; k < 30; ++k) s.put("finance", posting(k, 0));
        s.restart();
        // Set after the restart, because both settings belong to the connection and a new one
        // starts with defaults. The values are odd ones, so a return to a default would not be
        // mistaken for a return to them. A negative cache size is in KiB.
        s.run("PRAGMA cache_size = -12345");
        s.run("PRAGMA wal_autocheckpoint = 777");
        auto setting = [&s](const char* pragma) {
            auto rows = run_statement(s.db, std::string("PRAGMA ") + pragma, Json::array(), true);
            return rows.value()[0][pragma].get<std::int64_t>();
        };
        // Takes 10 of 30 records, so the move is still under way when the cache is looked at.
        ASSERT_TRUE(index_step(s.db, "finance", 10).ok()) << c.how;
        // Below -12345 means a larger cache, since the size is given as a negative number.
        EXPECT_LT(setting("cache_size"), -12345) << c.how << ": a move keeps a larger cache";
        // Throws at the first row it is called for, so the second step cannot finish.
        if (c.fails) move_worker_probe() = [](std::size_t) { throw std::runtime_error("falha"); };
        // A step of 100 is more than the 20 records left, so without the probe this call ends the
        // move.
        auto last = index_step(s.db, "finance", 100);
        move_worker_probe() = nullptr;
        EXPECT_EQ(last.ok(), !c.fails) << c.how;
        // The same values are expected in both cases: a step that fails has to hand the settings
        // back just as a finished move does.
        EXPECT_EQ(setting("cache_size"), -12345) << c.how;
        EXPECT_EQ(setting("wal_autocheckpoint"), 777) << c.how;
    }
}
