#include "ext/backup.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "ext/backup_document.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/random.h"
#include "shell/args.h"

namespace kestrova::ext {
namespace {

using shell::Json;

constexpr std::string_view kPrefix = "enc:v1:";
constexpr std::size_t kIvBytes = 12;
constexpr std::size_t kTagBytes = 16;

constexpr std::string_view kDeleteTable = "DELETE FROM records WHERE tableKey = ?";
// The repositories' upsert: a later row of one pk replaces an earlier one.
constexpr std::string_view kUpsert =
    "INSERT INTO records (pk, tableKey, id, value, updatedAt) VALUES (?, ?, ?, ?, ?)\n"
    "ON CONFLICT(pk) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt";
constexpr std::string_view kCountByTable = "SELECT tableKey, COUNT(1) FROM records GROUP BY tableKey";

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

Result<Unit> exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return Unit{};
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
    sqlite3_bind_text64(s, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string base64(const unsigned char* bytes, std::size_t n) {
    std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Seals values one after another with one cipher context.
class Sealer {
public:
    explicit Sealer(const DataKey& key) : key_(key) {
        // Idempotent; the random source needs it once per process.
        if (sodium_init() < 0) ctx_.reset();
    }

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
        random_at_ += kIvBytes;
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
    const DataKey& key_;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx_{EVP_CIPHER_CTX_new(),
                                                                         EVP_CIPHER_CTX_free};
    std::vector<unsigned char> sealed_;
    std::array<unsigned char, kIvBytes * 32> random_{};
    std::size_t random_at_ = random_.size();
};

std::string parent_of(const std::string& path) {
    auto cut = path.rfind('/');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
}

Result<Unit> sync_path(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return fail(platform::os_error_text(errno));
    int rc = ::fsync(fd);
    int saved = errno;
    ::close(fd);
    if (rc != 0) return fail(platform::os_error_text(saved));
    return Unit{};
}

Result<Unit> backup_pages(sqlite3* dest, sqlite3* src) {
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", src, "main");
    if (!b) return fail(sqlite3_errmsg(dest));
    int rc = sqlite3_backup_step(b, -1);
    int done = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) return fail(sqlite3_errstr(rc));
    if (done != SQLITE_OK) return fail(sqlite3_errmsg(dest));
    return Unit{};
}

}  // namespace

std::string seal_value(const DataKey& key, std::string_view plain) {
    Sealer sealer(key);
    std::string out;
    if (!sealer.seal(plain, out)) return {};
    return out;
}

Result<std::map<std::string, std::int64_t>> restore_records(sqlite3* db, const DataKey& key,
                                                            const RestoreRequest& request,
                                                            const RowHook& hook) {
    std::size_t total = 0;
    for (const auto& t : request.tables) total += t.rows;
    if (total != request.ids.size()) return fail(std::string(kRowsMismatch));
    // One text per row: no rows, no text; otherwise the lines of `texts`.
    std::vector<std::string_view> texts;
    texts.reserve(total);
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

    // Sealing is most of the work: done on the machine's cores before the
    // store is locked, then written in order.
    std::vector<std::string> sealed(total);
    std::atomic<bool> unsealed{false};
    in_pieces(total, 2048, [&](std::size_t begin, std::size_t end) {
        Sealer sealer(key);
        for (std::size_t i = begin; i < end; ++i)
            if (!sealer.seal(texts[i], sealed[i])) unsealed = true;
    });
    if (unsealed) return fail("could not seal a record");

    auto begun = exec(db, "BEGIN IMMEDIATE");
    if (!begun) return fail(begun.error());
    auto body = [&]() -> Result<std::map<std::string, std::int64_t>> {
        Stmt del;
        if (auto r = prepare(db, kDeleteTable, del); !r) return fail(r.error());
        for (const auto& table_key : request.clear) {
            bind_text(del.s, 1, table_key);
            if (sqlite3_step(del.s) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
            sqlite3_reset(del.s);
        }
        Stmt up;
        if (auto r = prepare(db, kUpsert, up); !r) return fail(r.error());
        std::string pk;
        std::size_t row = 0;
        for (const auto& table : request.tables) {
            for (std::size_t i = 0; i < table.rows; ++i, ++row) {
                const std::string& id = request.ids[row];
                pk.assign(table.table_key).append("::").append(id);
                bind_text(up.s, 1, pk);
                bind_text(up.s, 2, table.table_key);
                bind_text(up.s, 3, id);
                bind_text(up.s, 4, sealed[row]);
                sqlite3_bind_int64(up.s, 5, request.updated_at);
                if (sqlite3_step(up.s) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
                sqlite3_reset(up.s);
                if (hook) hook(row + 1);
            }
        }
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
    exec(db, "ROLLBACK");
    return result;
}

bool is_rescue_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name.front() != '.' && name.size() > 3 &&
           name.substr(name.size() - 3) == ".db";
}

Result<Unit> copy_database(sqlite3* src, const std::string& dest) {
    // The temporary name is made private before SQLite opens it.
    const std::string temp =
        parent_of(dest) + "/." + dest.substr(dest.rfind('/') + 1) + "." + std::to_string(::getpid()) + ".tmp";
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
    if (auto s = sync_path(temp, O_RDONLY); !s) {
        drop();
        return s;
    }
    if (::rename(temp.c_str(), dest.c_str()) != 0) {
        int saved = errno;
        drop();
        return fail(platform::os_error_text(saved));
    }
    sync_path(parent_of(dest), O_RDONLY | O_DIRECTORY);
    return Unit{};
}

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

namespace {

// The data folder's backups folder, made private when missing.
Result<std::string> backups_folder(const std::string& data_dir) {
    std::string folder = data_dir + "/" + std::string(kBackupsFolder);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(platform::os_error_text(errno));
    return folder;
}

Result<std::string> rescue_path(const std::string& data_dir, const Json& args, std::string_view cmd,
                                std::string_view key) {
    auto name = shell::args::string(args, cmd, key);
    if (!name) return fail(name.error());
    if (!is_rescue_name(name.value())) return fail(std::string(kBadRescueName) + ": " + name.value());
    auto folder = backups_folder(data_dir);
    if (!folder) return fail(folder.error());
    return folder.value() + "/" + name.value();
}

Result<RestoreRequest> restore_request(const shell::Call& call, std::string& texts) {
    RestoreRequest r;
    auto clear = shell::args::value(call.args, call.cmd, "clear");
    if (!clear) return fail(clear.error());
    if (!clear.value().is_array())
        return fail(
            shell::args::invalid(call.cmd, "clear", shell::args::type_reason(clear.value(), "a sequence")));
    for (const auto& k : clear.value()) {
        if (!k.is_string()) return fail(shell::args::invalid(call.cmd, "clear", shell::args::unexpected(k)));
        r.clear.push_back(k.get<std::string>());
    }
    auto tables = shell::args::value(call.args, call.cmd, "tables");
    if (!tables) return fail(tables.error());
    if (!tables.value().is_array())
        return fail(
            shell::args::invalid(call.cmd, "tables", shell::args::type_reason(tables.value(), "a sequence")));
    for (const auto& t : tables.value()) {
        if (!t.is_object() || !t.contains("tableKey") || !t["tableKey"].is_string() || !t.contains("rows") ||
            !t["rows"].is_number_unsigned())
            return fail(shell::args::invalid(call.cmd, "tables", shell::args::unexpected(t)));
        r.tables.push_back({t["tableKey"].get<std::string>(), t["rows"].get<std::size_t>()});
    }
    auto ids = shell::args::value(call.args, call.cmd, "ids");
    if (!ids) return fail(ids.error());
    if (!ids.value().is_array())
        return fail(
            shell::args::invalid(call.cmd, "ids", shell::args::type_reason(ids.value(), "a sequence")));
    r.ids.reserve(ids.value().size());
    for (const auto& id : ids.value()) {
        if (!id.is_string()) return fail(shell::args::invalid(call.cmd, "ids", shell::args::unexpected(id)));
        r.ids.push_back(id.get<std::string>());
    }
    auto text = shell::args::string(call.args, call.cmd, "texts");
    if (!text) return fail(text.error());
    texts = std::move(text).value();
    auto at = shell::args::integer(call.args, call.cmd, "updatedAt");
    if (!at) return fail(at.error());
    r.updated_at = at.value();
    return r;
}

// Reads the alias on the delivering thread, queues the body on its strand.
using AliasBody = std::function<Result<Json>(sqlite3* db, const shell::Call& call)>;
shell::CommandStart on_store(const std::shared_ptr<SqlStrands>& sql, std::string_view key, AliasBody body) {
    return [sql, key = std::string(key), body = std::move(body)](shell::Call call) {
        auto alias = shell::args::string(call.args, call.cmd, key);
        if (!alias) {
            call.reply->reject(alias.error());
            return;
        }
        auto name = alias.value();
        sql->post(name, [name, body, call = std::move(call)](sqlite3* db) {
            try {
                if (!db) {
                    call.reply->reject(database_not_loaded(name));
                    return;
                }
                shell::answer(*call.reply, body(db, call));
            } catch (const std::exception& e) {
                call.reply->reject(e.what());
            }
        });
    };
}

Result<std::vector<BackupCollection>> collections_arg(const shell::Call& call) {
    auto list = shell::args::value(call.args, call.cmd, "collections");
    if (!list) return fail(list.error());
    if (!list.value().is_array())
        return fail(shell::args::invalid(call.cmd, "collections",
                                         shell::args::type_reason(list.value(), "a sequence")));
    std::vector<BackupCollection> out;
    for (const auto& c : list.value()) {
        if (!c.is_object() || !c.contains("key") || !c["key"].is_string() || !c.contains("tableKey") ||
            !c["tableKey"].is_string())
            return fail(shell::args::invalid(call.cmd, "collections", shell::args::unexpected(c)));
        out.push_back({c["key"].get<std::string>(), c["tableKey"].get<std::string>()});
    }
    return out;
}

Result<std::vector<std::string>> strings_arg(const shell::Call& call, std::string_view key) {
    auto list = shell::args::value(call.args, call.cmd, key);
    if (!list) return fail(list.error());
    if (!list.value().is_array())
        return fail(
            shell::args::invalid(call.cmd, key, shell::args::type_reason(list.value(), "a sequence")));
    std::vector<std::string> out;
    for (const auto& v : list.value()) {
        if (!v.is_string()) return fail(shell::args::invalid(call.cmd, key, shell::args::unexpected(v)));
        out.push_back(v.get<std::string>());
    }
    return out;
}

Result<std::shared_ptr<const DataKey>> key_arg(SqlStrands& sql, const shell::FileScope& scope,
                                               const shell::Call& call) {
    auto key_file = shell::args::optional_string(call.args, call.cmd, "keyFile");
    if (!key_file) return fail(key_file.error());
    if (!key_file.value()) return std::shared_ptr<const DataKey>();
    auto path = scope.check(*key_file.value());
    if (!path) return fail(path.error());
    auto key = sql.data_key(path.value());
    if (!key) return fail(std::string(kDataKeyUnavailable) + ": " + key.error());
    return key.value();
}

Result<std::string> read_scoped(const shell::FileScope& scope, const std::string& path) {
    int fd = scope.open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(platform::os_error_text(errno));
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            return fail(platform::os_error_text(saved));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// A new file at a scoped path, written whole and flushed; nothing is left
// under the name when the write fails.
Result<Unit> write_new_file(const shell::FileScope& scope, const std::string& path, std::string_view bytes) {
    int fd = scope.open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(platform::os_error_text(errno));
    int err = platform::write_all(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(path.c_str());
        return fail(platform::os_error_text(err));
    }
    return Unit{};
}

// A file at a scoped path replaced whole (temporary name, flush, rename).
Result<Unit> replace_file(const shell::FileScope& scope, const std::string& path, std::string_view bytes) {
    int folder = scope.open_folder_of(path);
    if (folder < 0) return fail(platform::os_error_text(errno));
    auto file = platform::WholeFile::create(folder, path.substr(path.rfind('/') + 1), 0600);
    ::close(folder);
    if (!file) return fail(file.error());
    if (auto w = file.value().write(bytes); !w) return fail(w.error());
    return file.value().commit();
}

// The one opened document the page may restore, until it opens another.
struct HeldSlot {
    std::mutex mutex;
    std::string token;
    std::shared_ptr<const HeldDocument> document;

    std::shared_ptr<const HeldDocument> get(const std::string& t) {
        std::lock_guard lock(mutex);
        return !t.empty() && t == token ? document : nullptr;
    }
};

}  // namespace

void register_backup(shell::CommandTable& table, HostServices& services,
                     const std::shared_ptr<SqlStrands>& sql) {
    const shell::FileScope* scope = &services.scope;
    const std::string data_dir = services.folders.data;

    table.add("backup|restore_records",
              on_store(sql, "db", [sql, scope](sqlite3* db, const shell::Call& call) -> Result<Json> {
                  auto key_file = shell::args::string(call.args, call.cmd, "keyFile");
                  if (!key_file) return fail(key_file.error());
                  auto path = scope->check(key_file.value());
                  if (!path) return fail(path.error());
                  auto key = sql->data_key(path.value());
                  if (!key) return fail(std::string(kDataKeyUnavailable) + ": " + key.error());
                  std::string texts;
                  auto request = restore_request(call, texts);
                  if (!request) return fail(request.error());
                  request.value().texts = texts;
                  auto counts = restore_records(db, *key.value(), request.value());
                  if (!counts) return fail(counts.error());
                  Json answer = Json::object();
                  for (const auto& [table_key, n] : counts.value()) answer[table_key] = n;
                  return Json{{"counts", answer}};
              }));

    // The store first, then the key-value file, each on its own alias's strand.
    table.add("backup|rescue_copy", [sql, data_dir](const shell::Call& call) {
        auto store = shell::args::string(call.args, call.cmd, "db");
        auto kv = shell::args::string(call.args, call.cmd, "kvDb");
        if (!store || !kv) {
            call.reply->reject(!store ? store.error() : kv.error());
            return;
        }
        auto store_path = rescue_path(data_dir, call.args, call.cmd, "name");
        auto kv_path = rescue_path(data_dir, call.args, call.cmd, "kvName");
        if (!store_path || !kv_path) {
            call.reply->reject(!store_path ? store_path.error() : kv_path.error());
            return;
        }
        auto reply = call.reply;
        const std::string kv_alias = kv.value();
        sql->post(store.value(), [sql, reply, store_alias = store.value(), kv_alias,
                                  store_path = store_path.value(), kv_path = kv_path.value()](sqlite3* db) {
            if (!db) return reply->reject(database_not_loaded(store_alias));
            if (auto r = copy_database(db, store_path); !r) return reply->reject(r.error());
            sql->post(kv_alias, [reply, kv_alias, store_path, kv_path](sqlite3* kv_db) {
                if (!kv_db) {
                    ::unlink(store_path.c_str());
                    return reply->reject(database_not_loaded(kv_alias));
                }
                if (auto r = copy_database(kv_db, kv_path); !r) {
                    ::unlink(store_path.c_str());
                    return reply->reject(r.error());
                }
                reply->resolve(true);
            });
        });
    });

    // ---- the backup document written and read on the host ----

    table.add("backup|export",
              on_store(sql, "db", [sql, scope](sqlite3* db, const shell::Call& call) -> Result<Json> {
                  auto key = key_arg(*sql, *scope, call);
                  if (!key) return fail(key.error());
                  ExportRequest request;
                  auto kind = shell::args::string(call.args, call.cmd, "kind");
                  if (!kind) return fail(kind.error());
                  if (kind.value() != "json" && kind.value() != "json.gz" && kind.value() != "zip")
                      return fail(shell::args::invalid(call.cmd, "kind",
                                                       shell::args::unexpected(Json(kind.value()))));
                  request.kind = kind.value();
                  auto document = shell::args::string(call.args, call.cmd, "document");
                  if (!document) return fail(document.error());
                  request.document = std::move(document).value();
                  auto collections = collections_arg(call);
                  if (!collections) return fail(collections.error());
                  request.collections = std::move(collections).value();
                  auto fallback = shell::args::optional_string(call.args, call.cmd, "storeFallback");
                  if (!fallback) return fail(fallback.error());
                  request.store_fallback = fallback.value().value_or("");
                  auto rows = shell::args::string(call.args, call.cmd, "attachmentRows");
                  if (!rows) return fail(rows.error());
                  request.attachment_rows = rows.value();
                  auto folder = shell::args::optional_string(call.args, call.cmd, "attachmentFolder");
                  if (!folder) return fail(folder.error());
                  std::string resolved_folder;
                  if (folder.value()) {
                      auto checked = scope->check(*folder.value());
                      if (!checked) return fail(checked.error());
                      resolved_folder = checked.value();
                      request.attachments = true;
                  }
                  if (request.kind == "zip") {
                      auto meta = shell::args::string(call.args, call.cmd, "meta");
                      if (!meta) return fail(meta.error());
                      request.meta = meta.value();
                      auto time = shell::args::unsigned_integer(call.args, call.cmd, "dosTime");
                      if (!time) return fail(time.error());
                      auto date = shell::args::unsigned_integer(call.args, call.cmd, "dosDate");
                      if (!date) return fail(date.error());
                      request.dos_time = static_cast<std::uint16_t>(time.value());
                      request.dos_date = static_cast<std::uint16_t>(date.value());
                  }
                  auto target = shell::args::string(call.args, call.cmd, "path");
                  if (!target) return fail(target.error());
                  auto path = scope->check(target.value());
                  if (!path) return fail(path.error());
                  AttachmentReader reader =
                      [scope, resolved_folder](const std::string& clean) -> std::optional<std::string> {
                      auto file = scope->check(resolved_folder + "/" + clean);
                      if (!file) return std::nullopt;
                      auto bytes = read_scoped(*scope, file.value());
                      if (!bytes) return std::nullopt;
                      return std::move(bytes).value();
                  };
                  auto written = write_export(db, key.value().get(), request, reader);
                  // A record the host cannot write as the page does: the page writes the file.
                  if (!written && written.error() == kExportUnsure) return Json{{"unsure", true}};
                  if (!written) return fail(written.error());
                  if (auto w = write_new_file(*scope, path.value(), written.value().file); !w)
                      return fail(w.error());
                  return Json{{"records", written.value().records},
                              {"files", written.value().files},
                              {"bytes", written.value().file.size()}};
              }));

    auto held = std::make_shared<HeldSlot>();
    shell::Runtime* runtime = &services.runtime;

    table.add("backup|open", [runtime, held](shell::Call call) {
        runtime->spawn([held, call = std::move(call)] {
            shell::guard_body(*call.reply, call.cmd, [&] {
                auto fail_with = [&](const std::string& text) { call.reply->reject(text); };
                auto data = shell::args::string(call.args, call.cmd, "data");
                if (!data) return fail_with(data.error());
                OpenRequest request;
                auto kind = shell::args::string(call.args, call.cmd, "kind");
                if (!kind) return fail_with(kind.error());
                if (kind.value() != "zip" && kind.value() != "gzip" && kind.value() != "plain")
                    return fail_with(
                        shell::args::invalid(call.cmd, "kind", shell::args::unexpected(Json(kind.value()))));
                request.kind = kind.value();
                auto max_document = shell::args::unsigned_integer(call.args, call.cmd, "maxDocument");
                if (!max_document) return fail_with(max_document.error());
                auto max_manifest = shell::args::unsigned_integer(call.args, call.cmd, "maxManifest");
                if (!max_manifest) return fail_with(max_manifest.error());
                request.max_document = max_document.value();
                request.max_manifest = max_manifest.value();
                auto collections = strings_arg(call, "collections");
                if (!collections) return fail_with(collections.error());
                request.collections = std::move(collections).value();
                auto rows = shell::args::string(call.args, call.cmd, "attachmentRows");
                if (!rows) return fail_with(rows.error());
                request.attachment_rows = rows.value();
                const std::string& b64 = data.value();
                std::string bytes(b64.size() / 4 * 3 + 3, '\0');
                std::size_t length = 0;
                if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                                      b64.data(), b64.size(), nullptr, &length, nullptr,
                                      sodium_base64_VARIANT_ORIGINAL) != 0)
                    return fail_with(shell::args::invalid(call.cmd, "data", "not base64"));
                bytes.resize(length);
                Opened opened = open_document(std::move(bytes), request);
                if (opened.refused) {
                    call.reply->resolve(Json{
                        {"refused", {{"kind", opened.refused->kind}, {"member", opened.refused->member}}}});
                    return;
                }
                if (opened.unsure) {
                    call.reply->resolve(Json{{"unsure", true}});
                    return;
                }
                const std::string token = platform::random_name_suffix(16);
                std::string answer = "{\"token\":\"" + token + "\",\"opened\":" + opened.answer + "}";
                {
                    std::lock_guard lock(held->mutex);
                    held->token = token;
                    held->document = std::make_shared<const HeldDocument>(std::move(opened.held));
                }
                const std::size_t size = answer.size();
                call.reply->resolve_text(std::move(answer));
                return_freed_memory(size);
            });
        });
    });

    table.add("backup|restore_held",
              on_store(sql, "db", [sql, scope, held](sqlite3* db, const shell::Call& call) -> Result<Json> {
                  auto token = shell::args::string(call.args, call.cmd, "token");
                  if (!token) return fail(token.error());
                  auto document = held->get(token.value());
                  if (!document) return fail(std::string(kNoHeldDocument));
                  auto key_file = shell::args::string(call.args, call.cmd, "keyFile");
                  if (!key_file) return fail(key_file.error());
                  auto key = key_arg(*sql, *scope, call);
                  if (!key) return fail(key.error());
                  StampRequest stamp;
                  auto store = shell::args::string(call.args, call.cmd, "storeId");
                  if (!store) return fail(store.error());
                  stamp.store_id = store.value();
                  auto collections = collections_arg(call);
                  if (!collections) return fail(collections.error());
                  stamp.collections = std::move(collections).value();
                  auto settings = shell::args::string(call.args, call.cmd, "settingsKey");
                  if (!settings) return fail(settings.error());
                  stamp.settings_key = settings.value();
                  auto snapshots = strings_arg(call, "snapshotTables");
                  if (!snapshots) return fail(snapshots.error());
                  stamp.snapshot_tables = std::move(snapshots).value();
                  auto limit = shell::args::unsigned_integer(call.args, call.cmd, "snapshotLimit");
                  if (!limit) return fail(limit.error());
                  stamp.snapshot_limit = limit.value();
                  auto at = shell::args::integer(call.args, call.cmd, "updatedAt");
                  if (!at) return fail(at.error());
                  StampedRows rows = stamped_rows(*document, stamp);
                  RestoreRequest request;
                  request.clear = rows.clear;
                  for (const auto& [table_key, n] : rows.tables) request.tables.push_back({table_key, n});
                  request.texts = rows.texts;
                  request.ids = std::move(rows.ids);
                  request.updated_at = at.value();
                  auto counts = restore_records(db, *key.value(), request);
                  if (!counts) return fail(counts.error());
                  Json answer = Json::object();
                  Json count_json = Json::object();
                  for (const auto& [table_key, n] : counts.value()) count_json[table_key] = n;
                  Json length_json = Json::object();
                  for (const auto& [k, n] : rows.lengths) length_json[k] = n;
                  Json snapshot_json = Json::object();
                  for (auto& [table_key, text] : rows.snapshots) snapshot_json[table_key] = std::move(text);
                  return Json{{"counts", count_json}, {"lengths", length_json}, {"snapshots", snapshot_json}};
              }));

    table.add("backup|put_attachment",
              shell::on_worker(services.runtime, [held, scope](const shell::Call& call) -> Result<Json> {
                  auto token = shell::args::string(call.args, call.cmd, "token");
                  if (!token) return fail(token.error());
                  auto document = held->get(token.value());
                  if (!document) return fail(std::string(kNoHeldDocument));
                  auto from = shell::args::string(call.args, call.cmd, "from");
                  if (!from) return fail(from.error());
                  AttachmentBytes got;
                  if (from.value() == "zip") {
                      auto member = shell::args::string(call.args, call.cmd, "member");
                      if (!member) return fail(member.error());
                      auto limit = shell::args::unsigned_integer(call.args, call.cmd, "limit");
                      if (!limit) return fail(limit.error());
                      auto budget = shell::args::unsigned_integer(call.args, call.cmd, "budget");
                      if (!budget) return fail(budget.error());
                      got = held_zip_member(*document, member.value(), limit.value());
                      // Past what the restore may still take: read and checked, never written.
                      if (got.bytes && got.bytes->size() > budget.value())
                          return Json{{"refused", "over-budget"}, {"declared", got.bytes->size()}};
                  } else if (from.value() == "json") {
                      auto index = shell::args::unsigned_integer(call.args, call.cmd, "index");
                      if (!index) return fail(index.error());
                      got = held_data_url(*document, index.value());
                  } else {
                      return fail(shell::args::invalid(call.cmd, "from",
                                                       shell::args::unexpected(Json(from.value()))));
                  }
                  if (!got.error.empty()) return fail(got.error);
                  if (!got.refused.empty()) return Json{{"refused", got.refused}, {"declared", got.declared}};
                  auto target = shell::args::optional_string(call.args, call.cmd, "path");
                  if (!target) return fail(target.error());
                  const std::size_t size = got.bytes->size();
                  if (!target.value())
                      return Json{
                          {"size", size},
                          {"data", base64(reinterpret_cast<const unsigned char*>(got.bytes->data()), size)}};
                  auto path = scope->check(*target.value());
                  if (!path) return fail(path.error());
                  if (auto w = replace_file(*scope, path.value(), *got.bytes); !w) return fail(w.error());
                  return Json{{"size", size}};
              }));

    table.add("backup|drop",
              shell::on_worker(services.runtime, [held](const shell::Call& call) -> Result<Json> {
                  auto token = shell::args::string(call.args, call.cmd, "token");
                  if (!token) return fail(token.error());
                  std::lock_guard lock(held->mutex);
                  if (token.value() == held->token) {
                      held->token.clear();
                      held->document.reset();
                  }
                  return Json(true);
              }));

    table.add("backup|put_back",
              on_store(sql, "db", [data_dir](sqlite3* db, const shell::Call& call) -> Result<Json> {
                  auto path = rescue_path(data_dir, call.args, call.cmd, "name");
                  if (!path) return fail(path.error());
                  auto r = put_back_database(db, path.value());
                  if (!r) return fail(r.error());
                  return Json(true);
              }));
}

}  // namespace kestrova::ext
