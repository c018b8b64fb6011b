#pragma once
// The bulk read of one collection for its load: the rows of the `records`
// table read here, "enc:v1:" values opened here under the data key, and the
// page answered one JSON text that it turns into values once, instead of
// base64 ciphertext it would open and parse value by value. The text goes
// over as a string: objects sent as values reach the page with their keys
// reordered, and stored records must come back exactly as written.
//
// It answers exactly what the page's own load keeps and counts: a row whose
// value is not text is skipped; an encrypted value that does not open (or
// that meets no key) counts as failed; a plain text that is JSON but not an
// object with a text "id" is skipped without counting. A text the host's
// strict reading does not vouch for goes to the page as a string, for the
// page's own JSON.parse to judge, so the two can never disagree on what is
// kept. The answer is ASCII: characters past it are written as \u escapes,
// which WebKit turns into values several times faster than accented UTF-8.
//
// The key: read from the key file the page's key came from, by the page's
// rules (under 16 bytes is no key, the first 32 bytes are the key, AES must
// take its length). It is never logged or answered and is wiped when dropped.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace kestrova::records {

class DataKey {
public:
    explicit DataKey(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    ~DataKey();
    DataKey(const DataKey&) = delete;
    DataKey& operator=(const DataKey&) = delete;
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

// The key of a key file, or the reason there is none.
Result<std::shared_ptr<const DataKey>> read_data_key(const std::string& path);

// atob's forgiving base64: ASCII white space dropped, padding optional.
std::optional<std::vector<unsigned char>> forgiving_base64(std::string_view text);

// The plain text of an "enc:v1:<iv>:<ciphertext+tag>" value, or nothing when
// it does not open under the key (AES-GCM, no associated data, 16-byte tag).
std::optional<std::string> open_sealed(const DataKey& key, std::string_view stored);

// open_sealed for a thread that opens many values: one cipher context for
// all of them (one made per value costs more than the decryption). One
// thread at a time; the key must outlive it.
class ValueOpener {
public:
    explicit ValueOpener(const DataKey& key);
    ~ValueOpener();
    ValueOpener(const ValueOpener&) = delete;
    ValueOpener& operator=(const ValueOpener&) = delete;
    // The plain text of `stored` into `plain` (its bytes replaced), or false.
    bool open(std::string_view stored, std::string& plain);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

enum class TextShape { Record, NotRecord, Unparsed };

// Appends one opened text to a comma-separated list of JSON values the way
// the bulk read answers it (a record as a value, a text the page must judge
// as a string, anything else left out); true when something was appended.
bool append_answer_item(std::string& items, std::string_view text);
// Record: strict JSON (RFC 8259, UTF-8), an object whose (last) "id" member
// is a text. Unparsed: anything else the page must judge (not JSON, or JSON
// the two readers might take differently: escaped halves of surrogate pairs,
// an escaped top-level key, very deep nesting).
TextShape text_shape(std::string_view text);

struct RecordsAnswer {
    std::string json;  // {"items":[…],"rows":n,"encrypted":n,"failed":n}
    std::int64_t rows = 0;
    std::int64_t encrypted = 0;
    std::int64_t failed = 0;
};

inline constexpr std::string_view kSelectRecordValues =
    "SELECT value FROM records WHERE tableKey = ? ORDER BY updatedAt ASC";
// The same order as rowids alone (ties in the scan's rowid order, as the
// sort above leaves them), and each value by its rowid: a streamed read
// sorts a few bytes per row instead of the whole collection.
inline constexpr std::string_view kSelectRecordOrder =
    "SELECT rowid FROM records WHERE tableKey = ? ORDER BY updatedAt ASC, rowid ASC";
inline constexpr std::string_view kSelectRecordByRowid = "SELECT value FROM records WHERE rowid = ?";

// Runs the select on `db` and builds the answer; `key` may be null (no key
// this run: every encrypted value counts as failed).
Result<RecordsAnswer> load_records(sqlite3* db, std::string_view table_key, const DataKey* key);

// The engine under load_records, for other readers of a whole collection
// (a backup written on the host): the rows read in order, values opened as
// the page's load opens them, each text the page would hand to JSON.parse
// given to a sink. Rows go in pieces to the machine's cores: a sink is made
// per piece, on the reading thread and in row order, and is then fed that
// piece's texts in order on one worker. Sinks come back in row order.
class ValueSink {
public:
    virtual ~ValueSink() = default;
    virtual void text(std::string_view plain) = 0;
};

struct ValueCounts {
    std::int64_t rows = 0;
    std::int64_t encrypted = 0;
    std::int64_t failed = 0;
};

Result<ValueCounts> read_values(sqlite3* db, std::string_view table_key, const DataKey* key,
                                const std::function<std::unique_ptr<ValueSink>()>& make_sink,
                                std::vector<std::unique_ptr<ValueSink>>& pieces);

// read_values for a reader that writes as it goes: each piece's sink is
// handed to `deliver` on the calling thread, in row order, once it and
// every piece before it are done, then dropped; the reading waits while a
// few pieces per core are in flight, so the memory used stays the same
// whatever the collection's size.
using PieceDelivery = std::function<void(ValueSink&)>;
Result<ValueCounts> stream_values(sqlite3* db, std::string_view table_key, const DataKey* key,
                                  const std::function<std::unique_ptr<ValueSink>()>& make_sink,
                                  const PieceDelivery& deliver);

// The page's key-loss test: rows that were all sealed, none opened.
inline bool lost_key(const ValueCounts& c, std::int64_t kept) {
    return c.encrypted > 0 && c.failed == c.encrypted && kept == 0 && c.rows > 0;
}

// From this answer size on, the memory a bulk read used is handed back to
// the system once the answer is out (see return_freed_memory).
inline constexpr std::size_t kReturnMemoryFromBytes = std::size_t{8} << 20;

// Called on the worker after an answer of `answer_bytes` has been handed
// over (copied out of this process's heap): after a large one, the freed
// pieces of it and of the rows read are given back to the system. Without
// this the allocator keeps them in its per-thread arenas, and repeated
// reads of a large collection only ever grow the host's resident size.
// Never on the GTK thread: a trim walks every arena.
void return_freed_memory(std::size_t answer_bytes);

// Runs `work(begin, end)` over [0, n) in contiguous pieces on the machine's
// cores, one piece on the calling thread; fewer than `grain` items per piece
// are not worth a thread. Returns when every piece is done.
void in_pieces(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& work);

}  // namespace kestrova::records
