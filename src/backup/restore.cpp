/*
 * Replaces rows of the records table inside one transaction, sealing each value with AES-GCM, and
 * copies whole SQLite databases to and from a file. A flat request is checked and cut into rows
 * first, then handed over in batches through a callback that the transaction loop pulls until a
 * batch comes back empty. That loop clears the named tables, seals a batch, writes it in order and
 * finally counts the rows by table. The database copies move pages as they are, so sealed values
 * stay sealed and no key is needed.
 */
#include "backup/restore.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/os_error.h"

namespace kestrova::backup {
namespace {

// A sealed value reads prefix, base64 IV, colon, base64 of ciphertext followed by tag. Standard
// base64 has no colon, so the separator cannot be mistaken for data.
constexpr std::string_view kPrefix = "enc:v1:";
constexpr std::size_t kIvBytes = 12;
constexpr std::size_t kTagBytes = 16;

constexpr std::string_view kDeleteTable = "DELETE FROM records WHERE tableKey = ?";
// The repositories' upsert: a later row of one pk replaces an earlier one.
constexpr std::string_view kUpsert =
    "INSERT INTO records (pk, tableKey, id, value, updatedAt) VALUES (?, ?, ?, ?, ?)\n"
    "ON CONFLICT(pk) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt";
constexpr std::string_view kCountByTable = "SELECT tableKey, COUNT(1) FROM records GROUP BY tableKey";

// Owns one prepared statement. Finalizing null does nothing, so a failed prepare needs no special
// care; a copy would finalize twice, so pass it by reference.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

Result<Unit> exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return Unit{};
    // The message is copied before SQLite's buffer is freed; freeing null is harmless.
    std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    return fail(message);
}

Result<Unit> prepare(sqlite3* db, std::string_view sql, Stmt& st) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st.s, nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    return Unit{};
}

void bind_text(sqlite3_stmt* s, int i, std::string_view text) {
    // SQLITE_TRANSIENT has SQLite take its own copy, so callers may reuse their buffer, as the row
    // loop does with `pk`.
    sqlite3_bind_text64(s, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string base64(const unsigned char* bytes, std::size_t n) {
    // The encoded length includes a closing NUL, which the resize below cuts off: 12 bytes ask for
    // 17 and leave 16 characters.
    std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Seals values one after another with one cipher context.
class Sealer {
public:
    explicit Sealer(const records::DataKey& key) : key_(key) {
        // Idempotent; the random source needs it once per process.
        if (sodium_init() < 0) ctx_.reset();
    }

    // Returns false on any cipher failure and then leaves `out` untouched. The key's length picks
    // the cipher: 16 bytes AES-128, 24 AES-192, and everything else is taken as a 32-byte AES-256
    // key.
    bool seal(std::string_view plain, std::string& out) {
        const EVP_CIPHER* cipher = key_.bytes().size() == 16   ? EVP_aes_128_gcm()
                                   : key_.bytes().size() == 24 ? EVP_aes_192_gcm()
                                                               : EVP_aes_256_gcm();
        // Fresh IVs fetched many at once: one system call per value cost
        // more than the sealing of a short one.
        if (random_at_ + kIvBytes > random_.size()) {
            randombytes_buf(random_.data(), random_.size());
            random_at_ = 0;
        }
        const unsigned char* iv = random_.data() + random_at_;
        // Moved on before encrypting, so an IV is spent even when sealing fails. GCM breaks down
        // if one key ever meets the same IV twice.
        random_at_ += kIvBytes;
        // GCM ciphertext is as long as the plain text; the extra room takes the tag. A 5-byte
        // value gives 21 bytes, 28 characters in base64.
        sealed_.resize(plain.size() + kTagBytes);
        int n = 0;
        int tail = 0;
        if (!ctx_ || EVP_EncryptInit_ex(ctx_.get(), cipher, nullptr, key_.bytes().data(), iv) != 1 ||
            EVP_EncryptUpdate(ctx_.get(), sealed_.data(), &n,
                              reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx_.get(), sealed_.data() + n, &tail) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                                sealed_.data() + n + tail) != 1)
            return false;
        out.assign(kPrefix);
        out += base64(iv, kIvBytes);
        out += ':';
        out += base64(sealed_.data(), static_cast<std::size_t>(n + tail) + kTagBytes);
        return true;
    }

private:
    // Held by reference: the key must outlive the sealer.
    const records::DataKey& key_;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx_{EVP_CIPHER_CTX_new(),
                                                                         EVP_CIPHER_CTX_free};
    std::vector<unsigned char> sealed_;
    std::array<unsigned char, kIvBytes * 32> random_{};
    // Starts at the end so that the first seal fills the buffer. It holds 384 bytes, 32 IVs, and
    // the 33rd seal fetches again.
    std::size_t random_at_ = random_.size();
};

// "/d/a.db" gives "/d", "/a.db" gives "/", and a bare "a.db" gives ".".
std::string parent_of(const std::string& path) {
    auto cut = path.rfind('/');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
}

Result<Unit> sync_path(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return fail(platform::os_error_text(errno));
    int rc = ::fsync(fd);
    // Kept aside because close may overwrite errno.
    int saved = errno;
    ::close(fd);
    if (rc != 0) return fail(platform::os_error_text(saved));
    return Unit{};
}

Result<Unit> backup_pages(sqlite3* dest, sqlite3* src) {
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", src, "main");
    if (!b) return fail(sqlite3_errmsg(dest));
    // -1 copies all pages in one step. A busy or locked database ends the copy with an error;
    // nothing here retries.
    int rc = sqlite3_backup_step(b, -1);
    // Finish comes before either check because it releases the backup handle on failure too.
    int done = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) return fail(sqlite3_errstr(rc));
    if (done != SQLITE_OK) return fail(sqlite3_errmsg(dest));
    return Unit{};
}

}  // namespace

// For a single value; each call sets up a cipher context and draws a new block of random bytes. An
// empty result means failure, since a sealed text always carries the prefix.
std::string seal_value(const records::DataKey& key, std::string_view plain) {
    Sealer sealer(key);
    std::string out;
    if (!sealer.seal(plain, out)) return {};
    return out;
}

Result<std::map<std::string, std::int64_t>> restore_rows(sqlite3* db, const records::DataKey& key,
                                                         const std::vector<std::string>& clear,
                                                         const RowBatches& next, std::int64_t updated_at,
                                                         const RowHook& hook) {
    // Takes the write lock at once, so a competing writer is met before anything is deleted.
    // Inside an open transaction this fails and returns without rolling that one back.
    auto begun = exec(db, "BEGIN IMMEDIATE");
    if (!begun) return fail(begun.error());
    // A lambda so that every early return still reaches the rollback below, and so that its
    // statements are finalized before the transaction ends.
    auto body = [&]() -> Result<std::map<std::string, std::int64_t>> {
        Stmt del;
        if (auto r = prepare(db, kDeleteTable, del); !r) return fail(r.error());
        for (const auto& table_key : clear) {
            bind_text(del.s, 1, table_key);
            if (sqlite3_step(del.s) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
            sqlite3_reset(del.s);
        }
        Stmt up;
        if (auto r = prepare(db, kUpsert, up); !r) return fail(r.error());
        std::string pk;
        std::size_t written = 0;
        std::vector<RestoreRow> rows;
        std::vector<std::string> sealed;
        for (;;) {
            rows.clear();
            if (auto got = next(rows); !got) return fail(got.error());
            // An empty batch is the only end signal: a callback must not return one while it still
            // has rows.
            if (rows.empty()) break;
            // Sealing is most of the work: a batch on the machine's cores, then written in order.
            sealed.assign(rows.size(), std::string());
            std::atomic<bool> unsealed{false};
            records::in_pieces(rows.size(), 2048, [&](std::size_t begin, std::size_t end) {
                // One sealer per piece, as the cipher context and IV buffer cannot be shared
                // between threads. Each piece fills only its own range of `sealed`.
                Sealer sealer(key);
                for (std::size_t i = begin; i < end; ++i)
                    if (!sealer.seal(rows[i].text, sealed[i])) unsealed = true;
            });
            if (unsealed) return fail("could not seal a record");
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // Table "notes" with id "7" becomes "notes::7". A pair repeated in the input keeps
                // its last value and counts as one row.
                pk.assign(rows[i].table_key).append("::").append(rows[i].id);
                bind_text(up.s, 1, pk);
                bind_text(up.s, 2, rows[i].table_key);
                bind_text(up.s, 3, rows[i].id);
                bind_text(up.s, 4, sealed[i]);
                sqlite3_bind_int64(up.s, 5, updated_at);
                if (sqlite3_step(up.s) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
                sqlite3_reset(up.s);
                // The running count spans batches and starts at 1. Rows reported here are not yet
                // committed and can still be rolled back.
                if (hook) hook(++written);
            }
        }
        // Counted within the transaction, over every table in records and not just the restored
        // ones.
        Stmt count;
        if (auto r = prepare(db, kCountByTable, count); !r) return fail(r.error());
        std::map<std::string, std::int64_t> counts;
        for (;;) {
            int rc = sqlite3_step(count.s);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(count.s, 0));
            counts[name ? name : ""] = sqlite3_column_int64(count.s, 1);
        }
        return counts;
    };
    auto result = body();
    if (result) {
        auto committed = exec(db, "COMMIT");
        if (committed) return result;
        result = fail(committed.error());
    }
    // Also reached when COMMIT fails, which can leave the transaction open. Its own outcome is
    // ignored so the first error is the one returned.
    exec(db, "ROLLBACK");
    return result;
}

Result<std::map<std::string, std::int64_t>> restore_records(sqlite3* db, const records::DataKey& key,
                                                            const RestoreRequest& request,
                                                            const RowHook& hook) {
    std::size_t total = 0;
    for (const auto& t : request.tables) total += t.rows;
    if (total != request.ids.size()) return fail(std::string(kRowsMismatch));
    // One text per row: no rows, no text; otherwise the lines of `texts`.
    std::vector<std::string_view> texts;
    texts.reserve(total);
    // Splitting an empty string would yield one empty text, so zero rows skip it. A trailing
    // newline counts as one more, empty text: "a\nb\n" fits three rows.
    if (total > 0) {
        for (std::size_t at = 0;;) {
            auto end = request.texts.find('\n', at);
            if (end == std::string_view::npos) {
                texts.push_back(request.texts.substr(at));
                break;
            }
            texts.push_back(request.texts.substr(at, end - at));
            at = end + 1;
        }
    }
    if (texts.size() != total || (total == 0 && !request.texts.empty()))
        return fail(std::string(kRowsMismatch));

    // Cursors that live across calls of `next`. Tables of 2, 0 and 1 rows take ids 0 and 1, none,
    // and 2; 10000 rows go out as 8192, then 1808, then an empty batch.
    std::size_t table = 0;
    std::size_t in_table = 0;
    std::size_t row = 0;
    auto next = [&](std::vector<RestoreRow>& rows) -> Result<Unit> {
        constexpr std::size_t kBatch = 8192;
        while (rows.size() < kBatch && table < request.tables.size()) {
            if (in_table == request.tables[table].rows) {
                ++table;
                in_table = 0;
                continue;
            }
            rows.push_back({request.tables[table].table_key, request.ids[row], texts[row]});
            ++row;
            ++in_table;
        }
        return Unit{};
    };
    return restore_rows(db, key, request.clear, next, request.updated_at, hook);
}

// Accepts a plain file name such as "a.db". A slash would leave the folder, a NUL would cut the
// name short in C calls, and the leading-dot rule also shuts out the temporary names made below.
bool is_rescue_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name.front() != '.' && name.size() > 3 &&
           name.substr(name.size() - 3) == ".db";
}

Result<Unit> copy_database(sqlite3* src, const std::string& dest) {
    // The temporary name is made private before SQLite opens it.
    const std::string temp =
        parent_of(dest) + "/." + dest.substr(dest.rfind('/') + 1) + "." + std::to_string(::getpid()) + ".tmp";
    // O_EXCL fails on a leftover of the same name instead of writing into it. For "/d/a.db" and
    // process 42 the name is "/d/.a.db.42.tmp", beside the target because rename works only within
    // one file system.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(platform::os_error_text(errno));
    ::close(fd);
    auto drop = [&] {
        ::unlink(temp.c_str());
        ::unlink((temp + "-journal").c_str());
    };
    sqlite3* out = nullptr;
    if (sqlite3_open_v2(temp.c_str(), &out, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::string message = out ? sqlite3_errmsg(out) : "unable to open database file";
        // SQLite usually hands back a handle even when opening fails, and it must be closed after
        // its message is copied.
        sqlite3_close_v2(out);
        drop();
        return fail(message);
    }
    auto copied = backup_pages(out, src);
    // A store in WAL mode copies as WAL mode: fold the copy into one file.
    if (copied) exec(out, "PRAGMA journal_mode = DELETE");
    sqlite3_close_v2(out);
    if (!copied) {
        drop();
        return copied;
    }
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    if (auto s = sync_path(temp, O_RDONLY); !s) {
        drop();
        return s;
    }
    if (::rename(temp.c_str(), dest.c_str()) != 0) {
        int saved = errno;
        drop();
        return fail(platform::os_error_text(saved));
    }
    // Syncing the folder makes the rename itself durable. The copy is already in place, so a
    // failure here is not reported.
    sync_path(parent_of(dest), O_RDONLY | O_DIRECTORY);
    return Unit{};
}

// Overwrites the main database behind the open handle `dest` with the file's pages; the file is
// only read.
Result<Unit> put_back_database(sqlite3* dest, const std::string& src_path) {
    sqlite3* in = nullptr;
    if (sqlite3_open_v2(src_path.c_str(), &in, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::string message = in ? sqlite3_errmsg(in) : "unable to open database file";
        sqlite3_close_v2(in);
        return fail(message);
    }
    auto r = backup_pages(dest, in);
    sqlite3_close_v2(in);
    return r;
}

}  // namespace kestrova::backup
