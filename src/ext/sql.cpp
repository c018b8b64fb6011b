#include "ext/sql.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "ext/record_index.h"
#include "ext/session_gate.h"
#include "platform/os_error.h"
#include "records/sql_records.h"
#include "shell/args.h"

namespace kestrova::ext {
namespace {

using shell::Json;

constexpr int kBusyTimeoutMs = 5000;
constexpr std::int64_t kMaxSafeInteger = 9007199254740991;  // 2^53 - 1: beyond it a JS number loses digits

// Skips white space, ";" and comments: what may follow the one statement.
std::size_t skip_filler(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == ';' || (c >= '\t' && c <= '\r')) {
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            auto end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            auto end = s.find('\n', i + 2);
            i = end == std::string_view::npos ? s.size() : end + 1;
        } else {
            break;
        }
    }
    return i;
}

// The next token: a bare word (upper-cased), or a quoted or other token
// reported as empty so it never matches a keyword.
std::pair<std::string, std::size_t> next_token(std::string_view s, std::size_t i) {
    i = skip_filler(s, i);
    if (i >= s.size()) return {"", i};
    char c = s[i];
    auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    if (word(c)) {
        std::string w;
        while (i < s.size() && word(s[i]))
            w += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
        return {w, i};
    }
    char close = c == '[' ? ']' : c;
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
        ++i;
        while (i < s.size()) {
            if (s[i] == close) {
                // A doubled quote stays inside the token.
                if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
        return {"\x01", i};
    }
    return {"\x01", i + 1};
}

Json safe_integer(std::int64_t v) {
    return (v > kMaxSafeInteger || v < -kMaxSafeInteger) ? Json(std::to_string(v)) : Json(v);
}

Json execute_answer(sqlite3* db, std::int64_t changes) {
    return Json{{"rowsAffected", changes}, {"lastInsertId", safe_integer(sqlite3_last_insert_rowid(db))}};
}

Json column_value(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER:
            return safe_integer(sqlite3_column_int64(stmt, col));
        case SQLITE_FLOAT:
            return Json(sqlite3_column_double(stmt, col));
        case SQLITE_TEXT: {
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
            return Json(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))));
        }
        case SQLITE_BLOB: {
            auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
            int n = sqlite3_column_bytes(stmt, col);
            Json out = Json::array();
            for (int i = 0; i < n; ++i) out.push_back(bytes[i]);
            return out;
        }
        default:
            return nullptr;
    }
}

int bind_value(sqlite3_stmt* stmt, int index, const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return sqlite3_bind_null(stmt, index);
        case Json::value_t::boolean:
            return sqlite3_bind_int(stmt, index, v.get<bool>() ? 1 : 0);
        case Json::value_t::number_integer:
            return sqlite3_bind_int64(stmt, index, v.get<std::int64_t>());
        case Json::value_t::number_unsigned: {
            auto u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(u));
            return sqlite3_bind_double(stmt, index, static_cast<double>(u));
        }
        case Json::value_t::number_float:
            return sqlite3_bind_double(stmt, index, v.get<double>());
        case Json::value_t::string: {
            const auto& s = v.get_ref<const std::string&>();
            return sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        default: {
            // Arrays and objects are stored as their JSON text.
            auto text = v.dump(-1, ' ', false, Json::error_handler_t::replace);
            return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }
}

// "$N" is the N-th value wherever it stands; "?" and "?N" take the value at
// their own index. A parameter without a value stays NULL, as SQLite leaves
// an unbound one; so does a name of another form (":x"), which a list of
// values cannot name. Surplus values are ignored.
Result<Unit> bind_all(sqlite3* db, sqlite3_stmt* stmt, const Json& values) {
    const int count = sqlite3_bind_parameter_count(stmt);
    const std::size_t given = values.is_array() ? values.size() : 0;
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        std::size_t position = static_cast<std::size_t>(i - 1);
        if (name && name[0] != '?') {
            std::string_view digits(name + 1);
            bool numbered = name[0] == '$' && !digits.empty() && digits.size() < 10 &&
                            digits.front() != '0' &&
                            digits.find_first_not_of("0123456789") == std::string_view::npos;
            if (!numbered) continue;
            position = static_cast<std::size_t>(std::stoul(std::string(digits))) - 1;
        }
        if (position >= given) continue;
        if (bind_value(stmt, i, values[position]) != SQLITE_OK) return fail(sqlite3_errmsg(db));
    }
    return Unit{};
}

// Behind the text check: no statement may attach a file. VACUUM itself
// attaches a nameless temporary database (""), which reaches no file.
// Nor may one move the process's temporary or data files elsewhere.
int authorize(void*, int action, const char* file, const char*, const char*, const char*) {
    if (action == SQLITE_ATTACH && !(file && *file == '\0')) return SQLITE_DENY;
    if (action == SQLITE_PRAGMA && file &&
        (sqlite3_stricmp(file, "temp_store_directory") == 0 ||
         sqlite3_stricmp(file, "data_store_directory") == 0))
        return SQLITE_DENY;
    return SQLITE_OK;
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// True when the file the connection opened was deleted or replaced since:
// the connection still reads and writes its open (unlinked) file, so a
// write would be confirmed and then lost with the process.
bool file_has_moved(sqlite3* db) {
    int moved = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
    return moved != 0;
}

// A statement that makes a change last: a write, or the end of a
// transaction (whose writes were taken while the file was still there).
bool makes_change_last(sqlite3_stmt* stmt, std::string_view sql) {
    if (!sqlite3_stmt_readonly(stmt)) return true;
    auto word = next_token(sql, 0).first;
    return word == "COMMIT" || word == "END" || word == "RELEASE";
}

// Why a database file cannot be opened for reading and writing.
int open_errno(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return errno;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
    if (::access(path.c_str(), R_OK | W_OK) != 0 && errno != ENOENT) return errno;
    return 0;
}

// ---- connections and strands ----------------------------------------------------------

struct SqlState final : SqlStrands {
    shell::Runtime& runtime;
    std::string data_dir;
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<shell::Strand>> strands;
    std::map<std::string, sqlite3*> connections;
    // Window reads run on a second, read-only connection of the same file
    // with a strand of its own, so a long read never holds up the alias's
    // writes (a sale's statements); the file's write-ahead log lets both run.
    std::map<std::string, sqlite3*> readers;
    std::set<std::string> indexed;             // aliases whose connection carries the record index
    std::map<std::string, std::string> paths;  // alias → the file its load opened
    // Data keys by key file, with the file's identity when read: a replaced
    // file is read again. Wiped when dropped.
    struct KeyEntry {
        dev_t dev;
        ino_t ino;
        off_t size;
        struct timespec mtime;
        std::shared_ptr<const records::DataKey> key;
    };
    std::map<std::string, KeyEntry> keys;

    SqlState(shell::Runtime& r, std::string dir) : runtime(r), data_dir(std::move(dir)) {}
    ~SqlState() override {
        for (auto& [alias, db] : connections) sqlite3_close_v2(db);
        for (auto& [alias, db] : readers) sqlite3_close_v2(db);
    }

    // Chosen on the delivering thread, so arrival order is strand order.
    std::shared_ptr<shell::Strand> strand(const std::string& alias) {
        std::lock_guard lock(mutex);
        auto& s = strands[alias];
        if (!s) s = shell::Strand::create(runtime);
        return s;
    }

    std::shared_ptr<shell::Strand> read_strand(const std::string& alias) { return strand(alias + "\n#read"); }

    // Only the alias's read strand calls these for that alias.
    sqlite3* reader(const std::string& alias) {
        std::lock_guard lock(mutex);
        auto it = readers.find(alias);
        return it == readers.end() ? nullptr : it->second;
    }
    void put_reader(const std::string& alias, sqlite3* db) {
        std::lock_guard lock(mutex);
        readers[alias] = db;
    }
    sqlite3* take_reader(const std::string& alias) {
        std::lock_guard lock(mutex);
        auto it = readers.find(alias);
        if (it == readers.end()) return nullptr;
        sqlite3* db = it->second;
        readers.erase(it);
        return db;
    }
    void set_indexed(const std::string& alias, bool on) {
        std::lock_guard lock(mutex);
        if (on)
            indexed.insert(alias);
        else
            indexed.erase(alias);
    }
    bool is_indexed(const std::string& alias) {
        std::lock_guard lock(mutex);
        return indexed.count(alias) > 0;
    }

    // Only the alias's strand calls these for that alias.
    sqlite3* connection(const std::string& alias) {
        std::lock_guard lock(mutex);
        auto it = connections.find(alias);
        return it == connections.end() ? nullptr : it->second;
    }
    void put(const std::string& alias, sqlite3* db, std::string path) {
        std::lock_guard lock(mutex);
        connections[alias] = db;
        paths[alias] = std::move(path);
    }
    // The name of the file the alias opened ("" in memory or not loaded):
    // what the sign-in gate judges by, whatever text the alias is.
    std::string file_name(const std::string& alias) {
        std::lock_guard lock(mutex);
        auto it = paths.find(alias);
        if (it == paths.end() || it->second == ":memory:") return {};
        return std::filesystem::path(it->second).filename().string();
    }
    sqlite3* take(const std::string& alias) {
        std::lock_guard lock(mutex);
        paths.erase(alias);
        auto it = connections.find(alias);
        if (it == connections.end()) return nullptr;
        sqlite3* db = it->second;
        connections.erase(it);
        return db;
    }
    Result<std::shared_ptr<const records::DataKey>> key_for(const std::string& path) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return fail(platform::os_error_text(errno));
        std::lock_guard lock(mutex);
        auto it = keys.find(path);
        if (it != keys.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
            it->second.size == st.st_size && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
            it->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
            return it->second.key;
        auto key = records::read_data_key(path);
        if (!key) return fail(key.error());
        keys[path] = KeyEntry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, key.value()};
        return key.value();
    }

    void post(const std::string& alias, std::function<void(sqlite3*)> work) override {
        strand(alias)->post([this, alias, work = std::move(work)] { work(connection(alias)); });
    }
    Result<std::shared_ptr<const records::DataKey>> data_key(const std::string& path) override {
        return key_for(path);
    }
    void with_kv(std::function<void(sqlite3*)> work) override {
        std::string loaded;
        {
            std::lock_guard lock(mutex);
            for (const auto& [alias, path] : paths)
                if (std::filesystem::path(path).filename() == kKvFileName) loaded = alias;
        }
        if (!loaded.empty()) return post(loaded, std::move(work));
        runtime.spawn([dir = data_dir, work = std::move(work)] {
            // Where the page makes it, else where older builds left it.
            for (const auto& path : {std::filesystem::path(dir) / "db" / kKvFileName,
                                     std::filesystem::path(dir) / kKvFileName}) {
                std::error_code ec;
                if (!std::filesystem::exists(path, ec)) continue;
                sqlite3* db = nullptr;
                if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                                    nullptr) != SQLITE_OK) {
                    sqlite3_close_v2(db);
                    // Unreadable: the caller's read fails and counts as a doubt.
                    sqlite3* none = nullptr;
                    sqlite3_open_v2(":memory:", &none, SQLITE_OPEN_READWRITE, nullptr);
                    work(none);
                    sqlite3_close_v2(none);
                    return;
                }
                sqlite3_busy_timeout(db, kBusyTimeoutMs);
                work(db);
                sqlite3_close_v2(db);
                return;
            }
            work(nullptr);
        });
    }

    std::vector<std::string> aliases() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (auto& [alias, s] : strands)
            if (alias.find("\n#read") == std::string::npos) out.push_back(alias);
        return out;
    }
};

using Body = std::function<Result<Json>(SqlState&, const std::string& alias, const shell::Call&)>;

// Reads the alias on the delivering thread and queues the body on its strand.
shell::CommandStart on_alias(const std::shared_ptr<SqlState>& state, Body body) {
    return [state, body = std::move(body)](shell::Call call) {
        auto alias = shell::args::string(call.args, call.cmd, "db");
        if (!alias) {
            call.reply->reject(alias.error());
            return;
        }
        auto strand = state->strand(alias.value());
        strand->post([state, body, alias = std::move(alias).value(), call = std::move(call)] {
            shell::guard_body(*call.reply, call.cmd,
                              [&] { shell::answer(*call.reply, body(*state, alias, call)); });
        });
    };
}

Result<Json> values_of(const shell::Call& call) {
    auto it = call.args.find("values");
    if (it == call.args.end() || it->is_null()) return Json::array();
    if (!it->is_array())
        return fail(shell::args::invalid(call.cmd, "values", shell::args::type_reason(*it, "a sequence")));
    return *it;
}

// Whether the user list holds no account, read on the alias's own
// connection in its turn (the caller runs on the alias's strand).
bool no_account_on(SqlState& state, sqlite3* db) {
    if (!db) return false;
    const std::string key_file = (std::filesystem::path(state.data_dir) / kKeyFolder / "crypto.key").string();
    std::shared_ptr<const records::DataKey> key;
    if (auto loaded = state.key_for(key_file)) key = loaded.value();
    return !any_account(read_local_users(db, key.get()));
}

bool data_key_exists(SqlState& state) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(state.data_dir) / kKeyFolder / "crypto.key", ec);
}

// The sign-in gate's word on a call of this alias; runs on its strand.
std::optional<std::string> gate(SqlState& state, const std::string& alias, const shell::Call& call) {
    if (call.signed_in) return std::nullopt;
    const auto query = call.args.find("query");
    const std::string_view text = query != call.args.end() && query->is_string()
                                      ? std::string_view(query->get_ref<const std::string&>())
                                      : std::string_view();
    const auto values = call.args.find("values");
    const Json& list = values != call.args.end() ? *values : Json(nullptr);
    return signed_out_refusal(state.file_name(alias), call.cmd, text, list,
                              [&] { return no_account_on(state, state.connection(alias)); });
}

Result<Json> run_on(SqlState& state, const std::string& alias, const shell::Call& call, bool select) {
    sqlite3* db = state.connection(alias);
    if (!db) return fail(database_not_loaded(alias));
    auto query = shell::args::string(call.args, call.cmd, "query");
    if (!query) return fail(query.error());
    auto values = values_of(call);
    if (!values) return fail(values.error());
    if (auto refused = gate(state, alias, call)) return fail(*refused);
    if (!select && is_plain_users_write(query.value(), values.value()) && data_key_exists(state))
        return fail(std::string(kPlainUsersRefused));
    return run_statement(db, query.value(), values.value(), select);
}

Result<Json> run_plain(SqlState& state, const std::string& alias, std::string_view sql) {
    sqlite3* db = state.connection(alias);
    if (!db) return fail(database_not_loaded(alias));
    auto r = run_statement(db, sql, Json::array(), false);
    if (!r) return fail(r.error());
    return Json(nullptr);
}

// The bulk read of a collection (see sql_records.h). The key file is checked
// against the file scope like any path the page names.
Result<records::RecordsAnswer> load_records_call(SqlState& state, const shell::FileScope& scope,
                                                 const std::string& alias, const shell::Call& call) {
    sqlite3* db = state.connection(alias);
    if (!db) return fail(database_not_loaded(alias));
    if (auto refused = gate(state, alias, call)) return fail(*refused);
    auto table_key = shell::args::string(call.args, call.cmd, "tableKey");
    if (!table_key) return fail(table_key.error());
    auto key_file = shell::args::optional_string(call.args, call.cmd, "keyFile");
    if (!key_file) return fail(key_file.error());
    std::shared_ptr<const records::DataKey> key;
    if (key_file.value()) {
        auto path = scope.check(*key_file.value());
        if (!path) return fail(path.error());
        auto loaded = state.key_for(path.value());
        if (!loaded) return fail(std::string(kDataKeyUnavailable) + ": " + loaded.error());
        key = loaded.value();
    }
    return records::load_records(db, table_key.value(), key.get());
}

}  // namespace

Result<std::shared_ptr<const records::DataKey>> key_arg(SqlStrands& sql, const shell::FileScope& scope,
                                                        const shell::Call& call) {
    auto key_file = shell::args::optional_string(call.args, call.cmd, "keyFile");
    if (!key_file) return fail(key_file.error());
    if (!key_file.value()) return std::shared_ptr<const records::DataKey>();
    auto path = scope.check(*key_file.value());
    if (!path) return fail(path.error());
    auto loaded = sql.data_key(path.value());
    if (!loaded) return fail(std::string(kDataKeyUnavailable) + ": " + loaded.error());
    return loaded.value();
}

namespace {

// The alias's read-only connection, opened at its first window read. A
// database in memory has no second connection: its reads use the alias's own.
Result<sqlite3*> reader_for(SqlState& state, const shell::FileScope& scope, const std::string& alias) {
    if (sqlite3* db = state.reader(alias)) return db;
    auto path = connection_path(alias, state.data_dir);
    if (!path) return fail(invalid_connection_string(alias));
    auto checked = scope.check(*path);
    if (!checked) return fail(checked.error());
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(checked.value().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return fail(message);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_set_authorizer(db, authorize, nullptr);
    state.put_reader(alias, db);
    return db;
}

using ReadBody =
    std::function<void(sqlite3*, const records::DataKey*, const shell::Call&, shell::Responder&)>;

// Queues a window read: on the read strand for a file, on the alias's own
// strand for a database in memory (or one not loaded, which then says so).
shell::CommandStart on_reader(const std::shared_ptr<SqlState>& state, const shell::FileScope* scope,
                              ReadBody body) {
    return [state, scope, body = std::move(body)](shell::Call call) {
        auto alias = shell::args::string(call.args, call.cmd, "db");
        if (!alias) {
            call.reply->reject(alias.error());
            return;
        }
        auto path = connection_path(alias.value(), state->data_dir);
        const bool in_memory = path && *path == ":memory:";
        auto strand = in_memory ? state->strand(alias.value()) : state->read_strand(alias.value());
        strand->post(
            [state, scope, body, in_memory, alias = std::move(alias).value(), call = std::move(call)] {
                shell::guard_body(*call.reply, call.cmd, [&] {
                    // A window of a store that is not loaded is refused as a statement would be.
                    if (!state->connection(alias)) return call.reply->reject(database_not_loaded(alias));
                    if (auto refused = gate(*state, alias, call)) return call.reply->reject(*refused);
                    auto key = key_arg(*state, *scope, call);
                    if (!key) return call.reply->reject(key.error());
                    sqlite3* db = nullptr;
                    if (in_memory) {
                        db = state->connection(alias);
                    } else {
                        auto opened = reader_for(*state, *scope, alias);
                        if (!opened) return call.reply->reject(opened.error());
                        db = opened.value();
                    }
                    body(db, key.value().get(), call, *call.reply);
                });
            });
    };
}

}  // namespace

namespace {

// The page's own statement texts, as its data layer sends them.
constexpr std::string_view kKvGet = "SELECT value FROM kv WHERE key = ? LIMIT 1";
constexpr std::string_view kKvSet =
    "INSERT INTO kv(key, value, updatedAt) VALUES(?, ?, ?) ON CONFLICT(key) DO UPDATE SET value = "
    "excluded.value, updatedAt = excluded.updatedAt";
constexpr std::string_view kKvRemove = "DELETE FROM kv WHERE key = ?";
// Opening a file: its tables and its settings, nothing read.
constexpr std::array<std::string_view, 14> kOpeningStatements{
    "CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, "
    "value "
    "TEXT NOT NULL, updatedAt INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS idx_records_tableKey ON records(tableKey)",
    "CREATE INDEX IF NOT EXISTS idx_records_tableKey_id ON records(tableKey, id)",
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS idx_kv_key ON kv(key)",
    "PRAGMA journal_mode = WAL",
    "PRAGMA synchronous = FULL",
    "PRAGMA foreign_keys = ON",
    "PRAGMA busy_timeout = 5000",
    "PRAGMA temp_store = MEMORY",
    "PRAGMA cache_size = -8000",
    "PRAGMA wal_autocheckpoint = 1000",
    "PRAGMA mmap_size = 134217728",
    "PRAGMA optimize",
};
// The first run's key load looks for sealed values (never opened here) in
// every store file, to tell a lost key from no data at all.
constexpr std::array<std::string_view, 5> kKeyProbeStatements{
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('records', 'kv')",
    "SELECT value FROM records WHERE rowid = (SELECT min(rowid) FROM records WHERE value LIKE 'enc:v1:%')",
    "SELECT value FROM records WHERE rowid = (SELECT max(rowid) FROM records WHERE value LIKE 'enc:v1:%')",
    "SELECT value FROM kv WHERE rowid = (SELECT min(rowid) FROM kv WHERE value LIKE 'enc:v1:%')",
    "SELECT value FROM kv WHERE rowid = (SELECT max(rowid) FROM kv WHERE value LIKE 'enc:v1:%')",
};

std::string_view statement_text(std::string_view q) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!q.empty() && space(q.front())) q.remove_prefix(1);
    while (!q.empty() && (space(q.back()) || q.back() == ';')) q.remove_suffix(1);
    return q;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view q) {
    return std::find(list.begin(), list.end(), q) != list.end();
}

std::string_view first_text(const Json& values) {
    if (!values.is_array() || values.empty() || !values[0].is_string()) return {};
    return values[0].get_ref<const std::string&>();
}

}  // namespace

std::optional<std::string> signed_out_refusal(std::string_view file_name, std::string_view cmd,
                                              std::string_view query, const Json& values,
                                              const std::function<bool()>& no_account) {
    std::optional<std::string> refused{std::string(kSignInRequired)};
    if (cmd == "sql|load" || cmd == "sql|close") return std::nullopt;
    if (cmd != "sql|execute" && cmd != "sql|select") return refused;
    const std::string_view q = statement_text(query);
    if (listed(kOpeningStatements, q)) return std::nullopt;
    if (listed(kKeyProbeStatements, q)) return no_account() ? std::nullopt : refused;
    if (file_name != kKvFileName) return refused;
    const bool read = q == kKvGet;
    const bool write = q == kKvSet || q == kKvRemove;
    if (!read && !write) return refused;
    const std::string_view key = first_text(values);
    const SignedOutKey* k = signed_out_kv_key(key);
    if (!k || (write && !k->writable)) return refused;
    // Only the first run makes the principal; a signed-out page cannot
    // add to or replace a list that already holds someone.
    if (write && key == kLocalUsersKey && !no_account()) return refused;
    return std::nullopt;
}

bool is_plain_users_write(std::string_view query, const Json& values) {
    if (statement_text(query) != kKvSet || first_text(values) != kLocalUsersKey) return false;
    if (!values.is_array() || values.size() < 2) return false;
    const Json& value = values[1];
    return !value.is_string() || !value.get_ref<const std::string&>().starts_with("enc:v1:");
}

std::string database_not_loaded(std::string_view alias) {
    return "database not loaded: " + std::string(alias);
}

std::string invalid_connection_string(std::string_view text) {
    return "invalid connection string: " + std::string(text);
}

std::string store_file_gone(std::string_view path) { return std::string(kStoreFileGone) + std::string(path); }

bool is_refused_statement(std::string_view sql) {
    auto [word, i] = next_token(sql, 0);
    if (word == "EXPLAIN") {
        std::tie(word, i) = next_token(sql, i);
        if (word == "QUERY") {
            std::tie(word, i) = next_token(sql, i);  // PLAN
            std::tie(word, i) = next_token(sql, i);
        }
    }
    if (word == "ATTACH" || word == "DETACH") return true;
    if (word != "VACUUM") return false;
    while (i < sql.size()) {
        std::tie(word, i) = next_token(sql, i);
        if (word == "INTO") return true;
    }
    return false;
}

bool is_folder_pragma(std::string_view sql) {
    auto [word, i] = next_token(sql, 0);
    if (word == "EXPLAIN") {
        std::tie(word, i) = next_token(sql, i);
        if (word == "QUERY") {
            std::tie(word, i) = next_token(sql, i);  // PLAN
            std::tie(word, i) = next_token(sql, i);
        }
    }
    if (word != "PRAGMA") return false;
    // The pragma's name, plain or quoted, upper-cased; quoted tokens come
    // back from next_token as a mark, so the text is taken here.
    auto name_at = [&sql](std::size_t from) -> std::pair<std::string, std::size_t> {
        const std::size_t start = skip_filler(sql, from);
        auto [w, end] = next_token(sql, from);
        if (w == "\x01" && end >= start + 2) {
            w = std::string(sql.substr(start + 1, end - start - 2));
            for (auto& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return {w, end};
    };
    auto [name, end] = name_at(i);
    const std::size_t dot = skip_filler(sql, end);
    if (dot < sql.size() && sql[dot] == '.') name = name_at(dot + 1).first;
    return name == "TEMP_STORE_DIRECTORY" || name == "DATA_STORE_DIRECTORY";
}

std::optional<std::string> connection_path(std::string_view connection, std::string_view data_dir) {
    constexpr std::string_view kScheme = "sqlite:";
    if (connection.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    std::string_view path = connection.substr(kScheme.size());
    if (path != ":memory:" && !path.empty() && path.front() == ':') path.remove_prefix(1);
    if (path.empty()) return std::nullopt;
    if (path == ":memory:" || path.front() == '/') return std::string(path);
    return std::string(data_dir) + "/" + std::string(path);
}

Result<sqlite3*> open_connection(const std::string& path) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        int system_errno = db ? sqlite3_system_errno(db) : 0;
        // SQLite does not always keep the errno of a failed open: ask the
        // system the same question.
        if (system_errno == 0 && (code & 0xFF) == SQLITE_CANTOPEN) system_errno = open_errno(path);
        std::string message =
            sqlite_failure(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), system_errno);
        sqlite3_close_v2(db);
        return fail(message);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_set_authorizer(db, authorize, nullptr);
    return db;
}

Result<Json> run_statement(sqlite3* db, std::string_view sql, const Json& values, bool select) {
    if (is_refused_statement(sql)) return fail(std::string(kAttachRefused));
    if (is_folder_pragma(sql)) return fail(std::string(kMovesFilesRefused));
    Statement st;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st.stmt, &tail) != SQLITE_OK)
        return fail(sqlite_failure(db));
    if (!st.stmt) {
        // Only blanks and comments: nothing runs.
        return select ? Json::array() : execute_answer(db, 0);
    }
    std::size_t rest = tail ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
    if (skip_filler(sql, rest) < sql.size()) return fail(std::string(kMoreThanOneStatement));
    auto bound = bind_all(db, st.stmt, values);
    if (!bound) return fail(bound.error());
    // Reads go on from the open file, so the shop can still save a backup.
    if (makes_change_last(st.stmt, sql) && file_has_moved(db)) {
        const char* path = sqlite3_db_filename(db, "main");
        return fail(store_file_gone(path ? path : ""));
    }

    const auto changes_before = sqlite3_total_changes64(db);
    Json rows = Json::array();
    const int columns = sqlite3_column_count(st.stmt);
    for (;;) {
        int rc = sqlite3_step(st.stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return fail(sqlite_failure(db));
        // A row-returning statement sent to execute still runs to its end.
        if (!select) continue;
        Json row = Json::object();
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(st.stmt, c);
            row[name ? name : ""] = column_value(st.stmt, c);
        }
        rows.push_back(std::move(row));
    }
    if (select) return rows;
    // sqlite3_changes keeps the count of the last write, whatever ran since.
    return execute_answer(db, sqlite3_total_changes64(db) == changes_before ? 0 : sqlite3_changes64(db));
}

std::shared_ptr<SqlStrands> register_sql(shell::CommandTable& table, HostServices& services) {
    auto state = std::make_shared<SqlState>(services.runtime, services.folders.data);
    const shell::FileScope* scope = &services.scope;

    table.add(
        "sql|load",
        on_alias(state, [scope](SqlState& s, const std::string& alias, const shell::Call&) -> Result<Json> {
            if (s.connection(alias)) return Json(alias);
            auto path = connection_path(alias, s.data_dir);
            if (!path) return fail(invalid_connection_string(alias));
            // A database is a file like any other: only inside the scope,
            // opened where the check resolved it.
            if (*path != ":memory:") {
                auto checked = scope->check(*path);
                if (!checked) return fail(checked.error());
                *path = checked.value();
            }
            auto db = open_connection(*path);
            if (!db) return fail(db.error());
            s.put(alias, db.value(), *path);
            return Json(alias);
        }));
    table.add("sql|execute",
              on_alias(state, [](SqlState& s, const std::string& alias, const shell::Call& call) {
                  return run_on(s, alias, call, false);
              }));
    table.add("sql|select",
              on_alias(state, [](SqlState& s, const std::string& alias, const shell::Call& call) {
                  return run_on(s, alias, call, true);
              }));
    table.add("sql|begin",
              on_alias(state, [](SqlState& s, const std::string& alias, const shell::Call& call) {
                  if (auto refused = gate(s, alias, call)) return Result<Json>(fail(*refused));
                  return run_plain(s, alias, "BEGIN");
              }));
    table.add("sql|commit",
              on_alias(state, [](SqlState& s, const std::string& alias, const shell::Call& call) {
                  if (auto refused = gate(s, alias, call)) return Result<Json>(fail(*refused));
                  return run_plain(s, alias, "COMMIT");
              }));
    table.add("sql|rollback",
              on_alias(state, [](SqlState& s, const std::string& alias, const shell::Call& call) {
                  if (auto refused = gate(s, alias, call)) return Result<Json>(fail(*refused));
                  return run_plain(s, alias, "ROLLBACK");
              }));

    // Answered as one JSON text that the page parses once: no value tree is
    // built here, and the records keep their keys' order, which values sent
    // across the view's process boundary do not.
    table.add("sql|load_records", [state, scope = &services.scope](shell::Call call) {
        auto alias = shell::args::string(call.args, call.cmd, "db");
        if (!alias) {
            call.reply->reject(alias.error());
            return;
        }
        auto strand = state->strand(alias.value());
        strand->post([state, scope, alias = std::move(alias).value(), call = std::move(call)] {
            shell::guard_body(*call.reply, call.cmd, [&] {
                auto answer = load_records_call(*state, *scope, alias, call);
                if (answer) {
                    const std::size_t bytes = answer.value().json.size();
                    call.reply->resolve_text(std::move(answer.value().json));
                    records::return_freed_memory(bytes);
                } else {
                    call.reply->reject(answer.error());
                }
            });
        });
    });

    // The record index (record_index.h): the connection's triggers keep it
    // in step with every write from here on; the page then moves an
    // existing store in steps.
    table.add(
        "sql|index_open",
        on_alias(state,
                 [scope](SqlState& s, const std::string& alias, const shell::Call& call) -> Result<Json> {
                     sqlite3* db = s.connection(alias);
                     if (!db) return fail(database_not_loaded(alias));
                     if (auto refused = gate(s, alias, call)) return fail(*refused);
                     auto key_file = shell::args::optional_string(call.args, call.cmd, "keyFile");
                     if (!key_file) return fail(key_file.error());
                     KeySource source;
                     if (key_file.value()) {
                         auto path = scope->check(*key_file.value());
                         if (!path) return fail(path.error());
                         // Read when a value needs it (and again when the file
                         // changes): a first start writes the key after this.
                         source = [&s, path = path.value()]() -> std::shared_ptr<const records::DataKey> {
                             auto key = s.key_for(path);
                             return key ? key.value() : nullptr;
                         };
                     }
                     auto attached = attach_record_index(db, std::move(source));
                     if (!attached) return fail(attached.error());
                     s.set_indexed(alias, true);
                     return Json(true);
                 }));
    table.add(
        "sql|index_step",
        on_alias(state, [](SqlState& s, const std::string& alias, const shell::Call& call) -> Result<Json> {
            sqlite3* db = s.connection(alias);
            if (!db) return fail(database_not_loaded(alias));
            if (auto refused = gate(s, alias, call)) return fail(*refused);
            if (!s.is_indexed(alias)) return fail(std::string(kIndexNotOpen));
            auto table_key = shell::args::string(call.args, call.cmd, "tableKey");
            if (!table_key) return fail(table_key.error());
            auto batch = shell::args::optional_integer(call.args, call.cmd, "batch");
            if (!batch) return fail(batch.error());
            auto p = index_step(
                db, table_key.value(),
                static_cast<int>(std::clamp<std::int64_t>(batch.value().value_or(2000), 1, 20000)));
            if (!p) return fail(p.error());
            return Json{
                {"indexed", p.value().indexed}, {"total", p.value().total}, {"complete", p.value().complete}};
        }));
    table.add("sql|window", on_reader(state, scope,
                                      [](sqlite3* db, const records::DataKey* key, const shell::Call& call,
                                         shell::Responder& reply) {
                                          auto answer = read_window(db, key, call.args);
                                          if (!answer) return reply.reject(answer.error());
                                          reply.resolve_text(std::move(answer).value());
                                      }));
    table.add("sql|window_sums", on_reader(state, scope,
                                           [](sqlite3* db, const records::DataKey* key,
                                              const shell::Call& call, shell::Responder& reply) {
                                               auto answer = read_sums(db, key, call.args);
                                               if (!answer) return reply.reject(answer.error());
                                               reply.resolve(std::move(answer).value());
                                           }));
    table.add("sql|window_get", on_reader(state, scope,
                                          [](sqlite3* db, const records::DataKey* key,
                                             const shell::Call& call, shell::Responder& reply) {
                                              auto table_key =
                                                  shell::args::string(call.args, call.cmd, "tableKey");
                                              if (!table_key) return reply.reject(table_key.error());
                                              auto id = shell::args::string(call.args, call.cmd, "id");
                                              if (!id) return reply.reject(id.error());
                                              auto answer = read_one(db, key, table_key.value(), id.value());
                                              if (!answer) return reply.reject(answer.error());
                                              reply.resolve_text(std::move(answer).value());
                                          }));

    auto close_one = [](SqlState& s, const std::string& alias) -> Result<Json> {
        sqlite3* db = s.take(alias);
        if (!db) return fail(database_not_loaded(alias));
        sqlite3_close_v2(db);
        s.set_indexed(alias, false);
        // The read connection closes in its own strand's turn, after any
        // window read already queued there.
        s.read_strand(alias)->post([&s, alias] {
            if (sqlite3* reader = s.take_reader(alias)) sqlite3_close_v2(reader);
        });
        return Json(true);
    };
    auto close_alias = on_alias(state, [close_one](SqlState& s, const std::string& alias,
                                                   const shell::Call&) { return close_one(s, alias); });
    table.add("sql|close", [state, close_alias, close_one](shell::Call call) {
        auto it = call.args.find("db");
        if (it != call.args.end() && !it->is_null()) {
            close_alias(std::move(call));
            return;
        }
        // Every alias closes in its own turn, after what was sent before.
        auto aliases = state->aliases();
        if (aliases.empty()) {
            call.reply->resolve(true);
            return;
        }
        auto remaining = std::make_shared<std::atomic<std::size_t>>(aliases.size());
        auto reply = call.reply;
        for (const auto& alias : aliases) {
            state->strand(alias)->post([state, alias, remaining, reply, close_one] {
                close_one(*state, alias);
                if (--*remaining == 0) reply->resolve(true);
            });
        }
    });
    return state;
}

}  // namespace kestrova::ext
