#pragma once
// The backup document on the host, in the page's exact format:
//
// - `write_export`: the store's collections read from SQL and opened with
//   the data key (as the bulk read opens them), spliced into the document
//   the page describes (its own members, in its order, each collection an
//   empty array), hashed as the page hashes it, indented as
//   JSON.stringify(document, null, 2), and packed as .json, .json.gz or the
//   backup ZIP with the attachment files. It streams: records are read,
//   written and deflated a batch at a time (the integrity block, which
//   needs the whole document's hash, comes last), so memory stays flat
//   whatever the store's history.
// - `open_document`: a picked .json, .json.gz or ZIP read without trusting
//   it (caps, sizes, CRC-32), parsed as JSON.parse would, hashed as the
//   page hashes it; the page receives a small view of it (every member but
//   the collections' items and the attachments' bytes) and the host keeps
//   the rest for the restore. The file's bytes come mapped from disk, never
//   through the page: a ZIP's attachments are inflated from the mapping when
//   the restore asks for them.
// - `restore_held`: the kept collections stamped with the target store and
//   written as the restore's rows, a batch at a time.
//
// Runs on a worker or an SQL alias's strand; reads files only through the
// callbacks it is given. Easy to get wrong: member order, number forms and
// escaping are the format (see json.h); a record nested deeper than the
// reader follows (json::kMaxDepth) is refused when the backup is made, so a
// file the program wrote always opens again, and a picked file that deep is
// refused as "too-deep", never guessed.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/archive.h"
#include "platform/result.h"
#include "records/sql_records.h"

namespace kestrova::backup {

inline constexpr std::string_view kExportUnsure = "backup record nested deeper than a backup carries";
inline constexpr std::string_view kCollectionNotLoaded = "backup collection did not load: ";
inline constexpr std::string_view kBadDocumentText = "invalid backup document description";
// The largest document a backup file carries: what a ZIP member and a gzip
// trailer can state. The reader accepts up to it, so the writer refuses
// more (when the backup is made, never at the restore).
inline constexpr std::size_t kMaxDocumentBytes = 0xFFFFFFFFu;
inline constexpr std::string_view kTooLargeText = "backup too large for its format";

struct BackupCollection {
    std::string key;        // in the document
    std::string table_key;  // in the records table
};

struct ExportRequest {
    std::string kind;      // "json", "json.gz" or "zip"
    std::string document;  // the page's document, compact, each collection []
    std::vector<BackupCollection> collections;
    std::string store_fallback;  // the integrity block's storeId when the document has none
    // Attachments: the backup key of their rows and whether to read files.
    std::string attachment_rows;
    bool attachments = false;
    std::string meta;  // "meta.json" of a ZIP
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
};

struct ExportResult {
    std::string file;  // only from the in-memory write
    std::uint64_t bytes = 0;
    std::int64_t records = 0;  // kept in the 18 collections
    std::int64_t files = 0;    // attachments written into it
};

// The bytes of an attachment by its cleaned file id, or nothing.
using AttachmentReader = std::function<std::optional<std::string>(const std::string& clean_id)>;

// The file id as the used-device file store names it on disk, or "" when
// it refuses the id (empty, "." or ".." once cleaned).
std::string clean_file_id(std::u16string_view id);

// The file written into `out` as the store is read: a batch of records at a
// time, so the memory used does not grow with the store. On failure `out`
// holds a partial file the caller drops.
Result<ExportResult> write_export(sqlite3* db, const records::DataKey* key, const ExportRequest& request,
                                  const AttachmentReader& read_attachment, archive::Output& out);
// The same file, in memory.
Result<ExportResult> write_export(sqlite3* db, const records::DataKey* key, const ExportRequest& request,
                                  const AttachmentReader& read_attachment);

// ---- reading a picked file ----

struct OpenRequest {
    std::string kind;  // "zip", "gzip" or "plain"
    std::size_t max_document = 0;
    std::size_t max_manifest = 0;
    std::vector<std::string> collections;  // backup keys whose items stay here
    std::string attachment_rows;           // backup key of the attachment rows
};

// A picked file's bytes, however they are held: mapped from disk (the
// program) or a string (tests). Read-only for as long as it lives.
class FileBytes {
public:
    virtual ~FileBytes() = default;
    virtual std::string_view view() const = 0;
};
std::shared_ptr<const FileBytes> bytes_in_memory(std::string bytes);
// The whole file behind `fd`, mapped read-only (the descriptor may be closed
// afterwards); an error text when it cannot be mapped.
Result<std::shared_ptr<const FileBytes>> map_file(int fd);

// What the host keeps of an opened file until the restore.
struct HeldDocument {
    std::map<std::string, std::vector<std::string>> items;  // canonical texts by backup key
    std::vector<std::string> files;                         // usadosFiles entries, canonical
    std::shared_ptr<const FileBytes> zip;                   // the ZIP, for its attachments
    archive::ZipIndex index;
};

struct Opened {
    std::optional<archive::Refusal> refused;
    // JSON text for the page: {shell, lengths, hash, localPaths, manifest,
    // entries}; `entries` lists a ZIP's members with their declared sizes.
    std::string answer;
    HeldDocument held;
};

// A document nested past json::kMaxDepth is refused as "too-deep": no file
// the program writes is (the export refuses such a record).
Opened open_document(const std::shared_ptr<const FileBytes>& bytes, const OpenRequest& request);
Opened open_document(std::string bytes, const OpenRequest& request);

// ---- the restore of a held document ----

struct StampRequest {
    std::vector<BackupCollection> collections;
    std::string store_id;
    std::string settings_key;                  // its rows are keyed by the store
    std::vector<std::string> snapshot_tables;  // tableKeys whose items go back for the page's snapshot
    std::size_t snapshot_limit = 0;            // a list longer than this (UTF-16 units) keeps none
};

struct HeldRestore {
    std::map<std::string, std::int64_t> counts;    // rows by tableKey after the restore
    std::map<std::string, std::int64_t> lengths;   // items by backup key
    std::map<std::string, std::string> snapshots;  // tableKey → items' JSON text
};

// The held collections stamped with the target store and written in one
// transaction (restore.h `restore_rows`), a batch of items at a time: the
// stamped and sealed copies never stand whole beside the held document.
// `hook` is called after each row written.
Result<HeldRestore> restore_held(sqlite3* db, const records::DataKey& key, const HeldDocument& held,
                                 const StampRequest& request, std::int64_t updated_at,
                                 const std::function<void(std::size_t)>& hook = {});

// An attachment's bytes from a held document: a ZIP member within `limit`,
// or the data address of a usadosFiles entry. A refusal kind, or an error
// text for an entry that does not decode.
struct AttachmentBytes {
    std::optional<std::string> bytes;
    std::string refused;  // a ZIP member's refusal kind
    std::uint32_t declared = 0;
    std::string error;
};
AttachmentBytes held_zip_member(const HeldDocument& held, const std::string& member, std::size_t limit);
AttachmentBytes held_data_url(const HeldDocument& held, std::size_t index);

}  // namespace kestrova::backup
