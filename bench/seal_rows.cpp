// Writes sealed records into a store file at native speed, for the window
// benches' large stores (a 10^6 history sealed in Node under a loaded machine
// took minutes; here seconds). Reads lines "<tableKey>\t<id>\t<JSON text>" on
// standard input, seals each text as the program seals a stored value
// (AES-256-GCM under the store's data key, a fresh 12-byte IV,
// "enc:v1:<iv>:<ciphertext+tag>" in base64) and inserts it into `records`,
// BATCH rows per transaction, updatedAt counting up from the given start.
// Prints the rows written and the CPU time spent. Not a test.
//   seal_rows <store file> <key file> [first updatedAt]
#include <openssl/evp.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "ext/sql.h"
#include "records/sql_records.h"

namespace {

// Splits each input line at its first two tabs, seals the text and stores it through one prepared
// insert, reusing a single cipher context and the same string buffers for every row. A row is
// sealed before its transaction is opened, and a transaction opens only when there is a row to put
// in it. The first bad line, failed seal or failed insert ends the program with status 1: batches
// already committed stay in the store, while the rows of the open batch are lost.
constexpr int kBatch = 100000;

// The encoded length libsodium reports includes a terminating NUL, so the buffer starts one
// character too long and is cut back to the text. For the 12-byte IV that is 17 characters
// allocated and 16 kept.
std::string b64(const unsigned char* p, std::size_t len) {
    std::string text(sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), p, len, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// `out` is written only on success. The key must hold 32 bytes, since OpenSSL reads that many for
// AES-256 without being told the length.
bool seal(EVP_CIPHER_CTX* ctx, const std::vector<unsigned char>& key, std::string_view plain,
          std::string& out) {
    unsigned char iv[12];
    randombytes_buf(iv, sizeof iv);
    // GCM ciphertext is as long as the plaintext, and the extra 16 bytes take the tag. The 7
    // characters {"a":1} give 23 bytes, which become 32 base64 characters.
    std::vector<unsigned char> body(plain.size() + 16);
    int n = 0;
    int tail = 0;
    // The order is fixed: the tag exists only after the final step. Starting with a new IV also
    // resets the context, so one context serves every row.
    if (EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv) != 1 ||
        EVP_EncryptUpdate(ctx, body.data(), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx, body.data() + n, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, body.data() + plain.size()) != 1)
        return false;
    out = "enc:v1:" + b64(iv, sizeof iv) + ":" + b64(body.data(), body.size());
    return true;
}

bool run(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err ? err : "");
        sqlite3_free(err);
        return false;
    }
    return true;
}

// Sums user and kernel time since the process began; 1 s and 250000 µs make 1250 ms.
double cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || sodium_init() < 0) {
        std::fprintf(stderr, "usage: seal_rows <store file> <key file> [first updatedAt]\n");
        return 2;
    }
    auto key = kestrova::records::read_data_key(argv[2]);
    if (!key) {
        std::fprintf(stderr, "no data key in %s\n", argv[2]);
        return 1;
    }
    const std::vector<unsigned char>& key_bytes = key.value()->bytes();
    // Each row takes the next number, so three rows from 1740000000000 end at 1740000000002.
    long long updated_at = argc > 3 ? std::atoll(argv[3]) : 1'740'000'000'000LL;
    auto opened = kestrova::ext::open_connection(argv[1]);
    if (!opened) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    sqlite3* db = opened.value();
    // The journal mode cannot change inside a transaction, so this comes before any BEGIN. An
    // existing `records` table is kept as it is and must have these five columns in this order,
    // because the insert names none.
    if (!run(db, "PRAGMA journal_mode = WAL") || !run(db, "PRAGMA synchronous = NORMAL") ||
        !run(db,
             "CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT "
             "NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)"))
        return 1;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO records VALUES (?, ?, ?, ?, ?)", -1, &insert,
                           nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::ios::sync_with_stdio(false);
    std::string line;
    std::string sealed;
    std::string pk;
    long long rows = 0;
    // True while a transaction is open. It stays false for empty input and after an exact multiple
    // of kBatch rows, when the final COMMIT must be skipped.
    bool open_batch = false;
    while (std::getline(std::cin, line)) {
        const auto a = line.find('\t');
        // A missing first tab also leaves `b` at npos, so one test covers both. Later tabs belong
        // to the text. In "sales\tvenda-1\t{}", a is 5 and b is 13, giving an id of 7 characters.
        const auto b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) {
            std::fprintf(stderr, "line %lld: not <tableKey>\\t<id>\\t<JSON>\n", rows + 1);
            return 1;
        }
        // These views point into `line` and hold only until the next getline.
        const std::string_view table(line.data(), a);
        const std::string_view id(line.data() + a + 1, b - a - 1);
        const std::string_view text(line.data() + b + 1, line.size() - b - 1);
        if (!seal(ctx, key_bytes, text, sealed)) {
            std::fprintf(stderr, "sealing failed at line %lld\n", rows + 1);
            return 1;
        }
        if (!open_batch && !run(db, "BEGIN")) return 1;
        open_batch = true;
        pk.assign(table);
        pk += "::";
        pk += id;
        // SQLITE_STATIC means SQLite makes no copy, so `pk`, `line` and `sealed` must stay
        // unchanged until the step is done. The lengths are passed because the views do not end in
        // a NUL.
        sqlite3_bind_text(insert, 1, pk.data(), static_cast<int>(pk.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, sealed.data(), static_cast<int>(sealed.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 5, updated_at++);
        // A repeated pk replaces the earlier row, yet still adds one to `rows`.
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return 1;
        }
        // Without the reset, the next row's binds would be refused.
        sqlite3_reset(insert);
        if (++rows % kBatch == 0) {
            if (!run(db, "COMMIT")) return 1;
            open_batch = false;
        }
    }
    if (open_batch && !run(db, "COMMIT")) return 1;
    EVP_CIPHER_CTX_free(ctx);
    // An unfinalized statement would make sqlite3_close refuse to close the connection.
    sqlite3_finalize(insert);
    // Moves the log's contents into the store file and empties the log; it has to follow the last
    // COMMIT.
    run(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
    std::printf("%lld rows, %.0f ms CPU\n", rows, cpu_ms());
    return 0;
}
