#pragma once
// SQL bridge: "sqlite::<path>" (or "sqlite:<path>") opens one connection per
// alias, the alias being the text given; a relative path lies in the data
// folder. Each alias is a strand: its statements run one at a time in the
// order they arrived, so the page can send a transaction as plain statements
// (BEGIN IMMEDIATE … COMMIT) and apply its PRAGMAs once after load.
//
// Easy to get wrong: the order is fixed when the call arrives (the strand is
// chosen on the delivering thread, before any worker runs); a text with two
// statements is refused whole before anything runs; "$2" is the second value
// wherever it appears. A parameter without a value stays NULL, surplus values
// are ignored, and a text of only comments runs nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ext/registry.h"
#include "records/sqlite_failure.h"

struct sqlite3;

namespace kestrova::records {
class DataKey;
}  // namespace kestrova::records

namespace kestrova::ext {

// The bridge's aliases as other extensions reach them: work on an alias's
// own connection, in that alias's order, so a command of another extension
// that writes a store takes its place among the page's statements.
class SqlStrands {
public:
    virtual ~SqlStrands() = default;
    // Queues `work` on the alias's strand (chosen now, on the delivering
    // thread); it gets the connection, or null when the alias is not loaded.
    virtual void post(const std::string& alias, std::function<void(sqlite3*)> work) = 0;
    // The data key of a key file (already checked against the scope).
    virtual Result<std::shared_ptr<const records::DataKey>> data_key(const std::string& path) = 0;
    // Runs `work` with a connection to the installation's key-value file: in
    // the turn of an alias the page loaded on it, else on a worker with a
    // read-only connection of its own; null when the file does not exist.
    virtual void with_kv(std::function<void(sqlite3*)> work) = 0;
};

// What a signed-out page may send on an alias, judged by the file it opened
// (ext/session_gate.h has the key list): on the key-value file the page's
// key reads and writes of the listed keys, on every file the statements
// that make its tables and set its PRAGMAs; nothing else.
// `no_account` is asked only for a write of the user list.
std::optional<std::string> signed_out_refusal(std::string_view file_name, std::string_view cmd,
                                              std::string_view query, const shell::Json& values,
                                              const std::function<bool()>& no_account);

// A plain user list stored while a data key exists: refused signed in or not.
bool is_plain_users_write(std::string_view query, const shell::Json& values);

inline constexpr std::string_view kAttachRefused = "ATTACH, DETACH and VACUUM INTO are not allowed";
inline constexpr std::string_view kMovesFilesRefused =
    "PRAGMA temp_store_directory and data_store_directory are not allowed";
// A bulk read whose key file gave no key; the page then opens the values itself.
inline constexpr std::string_view kDataKeyUnavailable = "data key unavailable";
// A move step asked of a connection the record index was not opened on.
inline constexpr std::string_view kIndexNotOpen = "record index not open on this database";
inline constexpr std::string_view kMoreThanOneStatement = "only one SQL statement per call is allowed";

// A change refused because the store's file was deleted or replaced since
// its load (its folder removed, say): followed by the path.
inline constexpr std::string_view kStoreFileGone = "store file removed or replaced: ";
std::string store_file_gone(std::string_view path);
// SQLite's text with its storage failure named: records/sqlite_failure.h.
using records::sqlite_failure;
std::string database_not_loaded(std::string_view alias);
std::string invalid_connection_string(std::string_view text);

// True for ATTACH, DETACH and VACUUM … INTO (after an EXPLAIN prefix), which
// would reach files outside the bridge's own.
bool is_refused_statement(std::string_view sql);

// True for PRAGMA temp_store_directory and data_store_directory (with or
// without a schema), which move the process's own files out of scope.
bool is_folder_pragma(std::string_view sql);

// The file path in a connection string, or nothing when it is not one. The
// load checks it against the file scope like any file command.
std::optional<std::string> connection_path(std::string_view connection, std::string_view data_dir);

// Opens a connection the way the bridge does (busy time-out, no extension
// loading, ATTACH refused). Exposed for the tests.
Result<sqlite3*> open_connection(const std::string& path);
// Runs one statement; rows are collected when select is true, otherwise the
// answer is {rowsAffected, lastInsertId}.
Result<shell::Json> run_statement(sqlite3* db, std::string_view sql, const shell::Json& values, bool select);

// The data key a call's optional "keyFile" names (checked against the
// scope), or null without one: values sealed under it are opened, search
// tokens and backups made under it.
Result<std::shared_ptr<const records::DataKey>> key_arg(SqlStrands& sql, const shell::FileScope& scope,
                                                        const shell::Call& call);

std::shared_ptr<SqlStrands> register_sql(shell::CommandTable& table, HostServices& services);

}  // namespace kestrova::ext
