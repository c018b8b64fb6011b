#pragma once
// The record index: beside each record of the large collections, the fields
// pages order, filter and sum by, in plain indexed columns of `record_index`,
// and search tokens of its texts in `record_tokens`. Pages then read windows
// of a collection (a page of rows, a count, sums) by SQL instead of loading
// the whole collection.
//
// How the index stays in step: `attach_record_index` gives a connection two
// functions (open a stored value under the data key; a record's search
// tokens) and temporary triggers on `records`, so every write of a record on
// that connection, whoever sends it (the page's statements, a restore on the
// alias's strand), writes its index row in the same statement and so in the
// same transaction. Temporary triggers live only on the connection: a file
// opened by an older program carries nothing it does not know.
//
// Personal data never reaches the index in clear: the columns hold numbers,
// dates, states, amounts and foreign ids; texts are searched through keyed
// hashes (HMAC-SHA256 under a key derived from the data key) of accent-free,
// lower-case prefixes of their words and digits.
//
// Sums over the whole history come from running totals (`record_totals`:
// count, amount and qty per collection, ~25-day time bucket and short code),
// kept by temporary triggers on record_index, so whatever writes an index
// row keeps them in the same transaction. A sum filtered or grouped by
// anything else, or over a short range, is made from the index rows.
//
// An existing store is indexed once, per collection, in steps
// (`index_step`): each step indexes the next rows in key order and moves a
// cursor in the same savepoint, so a kill loses at most that step and a
// resumed move neither skips nor doubles a row. A step never counts the
// whole collection (the state keeps the count made when the move began);
// while a move runs the connection keeps a larger page cache. A step opens
// its rows on a few worker threads and writes them on the caller's thread,
// adds them to the running totals once by group, and leaves their search
// tokens in `record_tokens_fill`, which a collection's last step merges
// into `record_tokens` sorted. A collection counts as complete only after
// its last step; windows say whether it is.
//
// Runs on the alias's strand (writes) or on its read connection (windows);
// never on the GTK thread. Column and order names come from a fixed list
// here, never from the page's text; every value is bound.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/sql_records.h"
#include "shell/ipc.h"

namespace kestrova::ext {

// Bumped when what a collection's index holds changes: an index of another
// version is built again. 2: amounts keep their fractions under a locale
// whose decimal mark is a comma. 3: products keep their creation time and
// are found by brand, model, category and description too. 4: service
// orders and receivables are indexed.
inline constexpr int kRecordIndexVersion = 4;

// The collections that get an index.
bool is_indexed_collection(std::string_view table_key);

// Creates the index tables (main schema) when missing.
Result<bool> ensure_index_schema(sqlite3* db);

// Where the index's functions find the data key when a value needs it: the
// key file may appear after the index is opened (a first start makes it at
// the first sealed write). Null means no key (yet): sealed values then index
// as empty rows and give no tokens.
using KeySource = std::function<std::shared_ptr<const records::DataKey>()>;

// Registers the functions and temporary triggers on `db`.
Result<bool> attach_record_index(sqlite3* db, KeySource key);

// Lower-case, accent-free words of a text: the search's normal form.
std::vector<std::string> search_words(std::string_view text);

// The tokens a query looks for: one per word (its first characters up to
// the indexed prefix length), hashed under the key.
std::vector<std::int64_t> query_tokens(const records::DataKey& key, std::string_view table_key,
                                       std::string_view query);

struct IndexProgress {
    std::int64_t indexed = 0;  // rows of the collection indexed so far
    std::int64_t total = 0;    // rows of the collection
    bool complete = false;
};

// One step of indexing an existing collection (at most `batch` rows); needs
// `attach_record_index` on `db` first. Nothing to do answers complete.
// The rows are opened and indexed on a few worker threads (each with its
// own in-memory connection) and written by the calling thread, in key
// order, on `db` only; a failure anywhere fails the whole step.
Result<IndexProgress> index_step(sqlite3* db, std::string_view table_key, int batch);

// For tests: called with each row's place in its step before a worker
// indexes it; what it throws fails that worker as a real fault would.
using MoveWorkerProbe = std::function<void(std::size_t row)>;
MoveWorkerProbe& move_worker_probe();

// The whole collection's index built anew inside the caller's transaction:
// for a writer that replaced a collection on a connection without the
// triggers (a restore written on another connection).
Result<IndexProgress> reindex_collection(sqlite3* db, std::string_view table_key);

// A window of a collection: args {tableKey, search, where, range, order,
// desc, offset, limit}. Answers the JSON text
// {"rows":[records…],"total":n,"complete":bool,"failed":n}.
Result<std::string> read_window(sqlite3* db, const records::DataKey* key, const shell::Json& args);

// Named sums over a window's filter: args {tableKey, search, where, range,
// groupBy}. Answers [{key, count, amount, qty}] (key null without groupBy).
// Amounts from the running totals may differ from a sum of the rows in the
// last bits of a double (the additions ran in another order).
Result<shell::Json> read_sums(sqlite3* db, const records::DataKey* key, const shell::Json& args);

// One record by id (its JSON text), or "null".
Result<std::string> read_one(sqlite3* db, const records::DataKey* key, std::string_view table_key,
                             std::string_view id);

}  // namespace kestrova::ext
