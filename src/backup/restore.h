#pragma once
// The restore's writes and the rescue copies, below the bridge commands
// (`ext/backup.h`) that call them:
//
// - `restore_records`: the backup's records, as the page's own JSON texts,
//   each sealed under the data key ("enc:v1:", as the page seals) and
//   written, the collections named emptied first, in ONE transaction on the
//   store's connection; the answer counts the rows by collection from SQL
//   before the commit. Any failure rolls the whole of it back.
// - `copy_database`: a store copied whole with SQLite's backup interface
//   under a temporary name, flushed, then renamed: a copy is whole or absent.
// - `put_back_database`: a rescue copy written back into an open connection,
//   in one step.
//
// Runs on the SQL aliases' strands (never the GTK thread). Never logs or
// answers the key.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "records/sql_records.h"

namespace kestrova::backup {

inline constexpr std::string_view kBackupsFolder = "backups";
inline constexpr std::string_view kRowsMismatch = "records text and ids do not match";

// One collection of the restore: its tableKey and how many of the texts
// (in order) are its rows.
struct RestoreTable {
    std::string table_key;
    std::size_t rows = 0;
};

struct RestoreRequest {
    std::vector<std::string> clear;    // tableKeys emptied first
    std::vector<RestoreTable> tables;  // rows to write, in order
    std::string_view texts;            // the rows' JSON texts joined by '\n'
    std::vector<std::string> ids;      // one per row
    std::int64_t updated_at = 0;
};

// Called after each row written (for tests that stop a restore part-way).
using RowHook = std::function<void(std::size_t written)>;

// One row of a restore; the views hold until the next batch is asked for.
struct RestoreRow {
    std::string_view table_key;
    std::string_view id;
    std::string_view text;  // the record's JSON text, sealed here
};
// Fills `rows` (given empty) with the next batch; an empty batch ends the
// restore, a failure rolls it back.
using RowBatches = std::function<Result<Unit>(std::vector<RestoreRow>& rows)>;

// The restore's one transaction: `clear` emptied, then every batch sealed on
// the machine's cores and upserted in order, so only a batch of sealed
// values is held at a time; answers the row count of every tableKey after
// it, or the first failure (nothing changed).
Result<std::map<std::string, std::int64_t>> restore_rows(sqlite3* db, const records::DataKey& key,
                                                         const std::vector<std::string>& clear,
                                                         const RowBatches& next, std::int64_t updated_at,
                                                         const RowHook& hook = {});

// The whole restore in one transaction on `db`; answers the row count of
// every tableKey present after it, or the first failure (nothing changed).
Result<std::map<std::string, std::int64_t>> restore_records(sqlite3* db, const records::DataKey& key,
                                                            const RestoreRequest& request,
                                                            const RowHook& hook = {});

// "enc:v1:<base64 iv>:<base64 ciphertext+tag>" of `plain` under `key`.
std::string seal_value(const records::DataKey& key, std::string_view plain);

// A consistent copy of `src` at `dest` (temporary name, flush, rename).
Result<Unit> copy_database(sqlite3* src, const std::string& dest);
// The database at `src_path` written over `dest`'s whole content.
Result<Unit> put_back_database(sqlite3* dest, const std::string& src_path);

// True for a plain rescue copy name: no folder part, ends in ".db".
bool is_rescue_name(std::string_view name);

}  // namespace kestrova::backup
