/*
 * Writes a store's collections into a backup document as JSON, gzip or ZIP, opens such a document,
 * and restores what was held from it. Export streams records through ExportSink in pieces, hashing
 * their compact text while writing an indented copy, and adds the integrity block last, once hash
 * and counts are known. Opening hashes the same canonical text without that block, keeps
 * collection items and embedded files in a HeldDocument, and answers with a lightened shell.
 * Restoring stamps those items batch by batch, and attachments are fetched from the same held
 * state. Both hash walks must therefore agree byte for byte.
 */
#include "backup/document.h"

#include <openssl/evp.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "backup/restore.h"
#include "json/json.h"
#include "platform/os_error.h"
#include "platform/text.h"

namespace kestrova::backup {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Holds its own quotes because json::member hands back raw JSON text, so a bucket is compared
// without decoding it first.
constexpr std::string_view kLocalBucket = "\"__local__\"";
// Starts an attachment's ZIP member name. Its length is also subtracted in collect_local_rows to
// find out whether the id after it is plain ASCII.
constexpr std::string_view kFilesPrefix = "files/usados/";
// Counts characters and bytes alike, since clean_file_id puts out nothing but ASCII.
constexpr std::size_t kMaxCleanId = 180;

// A kept record: an object whose "id" is a text.
bool is_record(std::string_view canonical) {
    if (canonical.empty() || canonical.front() != '{') return false;
    auto id = json::member(canonical, "id");
    return id && !id->empty() && id->front() == '"';
}

// Looks at the first character alone, which settles the type as long as the value is a slice of
// well-formed JSON.
bool is_string(std::optional<std::string_view> v) { return v && !v->empty() && v->front() == '"'; }

// How deep a canonical text nests (an object or array counts one level).
int nesting_of(std::string_view canonical) {
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < canonical.size(); ++i) {
        const char c = canonical[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // Raised before it is compared, so the outermost bracket already counts 1: {"a":[{}]}
            // reaches 3, while {"a":"[{"} stays at 1 because the string is passed over.
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// One piece of a collection for the file: its records as the document's
// compact text (hashed) and as its indented text (written), side by side.
class ExportSink final : public records::ValueSink {
public:
    // Puts one record into canonical form in scratch_ and appends it to both buffers, so compact
    // and pretty hold the same records in the same order. The separators here stand between
    // records of one piece; the comma between two pieces is left to write_collection.
    void text(std::string_view plain) override {
        scratch_.clear();
        const auto outcome = json::canonical(plain, scratch_);
        // The reader follows the whole document to json::kMaxDepth and a
        // record stands three levels into it: a deeper record would make a
        // file the program could not open again.
        if (outcome == json::Outcome::TooDeep ||
            (outcome == json::Outcome::Ok && nesting_of(scratch_) > json::kMaxDepth - 3)) {
            // A single record of this kind fails the whole export: write_collection turns the flag
            // into kExportUnsure instead of leaving the record out unnoticed.
            unsure = true;
            return;
        }
        // Text that does not parse and values without a text id are passed over before kept rises,
        // so neither the commas nor the counts notice them.
        if (outcome != json::Outcome::Ok || !is_record(scratch_)) return;
        if (kept > 0) {
            compact += ',';
            pretty += ',';
        }
        compact += scratch_;
        // A record stands three levels deep: document, data, its collection.
        pretty += "\n      ";
        // Starts at level 3 to carry on from the six spaces just written, two for each level.
        json::Indenter(3).feed(scratch_, pretty);
        ++kept;
    }

    std::string compact;
    std::string pretty;
    // Records in this piece alone. Zero makes write_collection skip the piece, comma included.
    std::int64_t kept = 0;
    bool unsure = false;

private:
    std::string scratch_;
};

// A running SHA-256 on OpenSSL's EVP interface. hex() finalises the context, so it is called once,
// after the last update, and the object is not used for another hash.
class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr);
    }
    void update(std::string_view s) { EVP_DigestUpdate(ctx_.get(), s.data(), s.size()); }
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx_.get(), digest, &n);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < n; ++i) {
            // High half first: the byte 0x3c gives '3' and then 'c', so the 32 bytes of a SHA-256
            // become 64 lowercase digits.
            out += kHex[digest[i] >> 4];
            out += kHex[digest[i] & 0xF];
        }
        return out;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

std::string base64_of(std::string_view bytes) {
    // The length sodium gives includes a closing zero byte, which the resize below cuts off again:
    // 3 input bytes ask for 5 characters and leave 4.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string quoted(std::string_view utf8) {
    std::string out;
    json::append_quoted(utf8, out);
    return out;
}

// Works on JSON text, where an empty value is a pair of quotes and not an empty std::string. The
// fallback comes in plain and is quoted here, so the result can go straight into an entry.
std::string or_default(const std::string& text, std::string_view fallback) {
    return text == "\"\"" ? quoted(fallback) : text;
}

// Counts what the integrity block counts of a member's value.
std::int64_t length_of(std::optional<std::string_view> v) {
    if (!v || v->empty() || v->front() != '[') return 0;
    return static_cast<std::int64_t>(json::elements(*v).size());
}
// An object counts its members and an array its elements: {"a":1,"b":2} gives 2 and [5,6,7] gives
// 3. A missing value, a number, a text or null gives 0.
std::int64_t keys_of(std::optional<std::string_view> v) {
    if (!v || v->empty()) return 0;
    if (v->front() == '{') return static_cast<std::int64_t>(json::members(*v).size());
    if (v->front() == '[') return static_cast<std::int64_t>(json::elements(*v).size());
    return 0;
}

// Begins a transaction only when the connection is in autocommit mode; inside a caller's
// transaction both BEGIN and COMMIT are left to that caller. mine_ has to be settled before BEGIN
// runs, because BEGIN itself switches autocommit off. The destructor ends the transaction on the
// early failure returns too.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db), mine_(sqlite3_get_autocommit(db) != 0) {
        if (mine_) sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~Transaction() {
        if (mine_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db_;
    bool mine_;
};

}  // namespace

// Makes an id usable as a single name on disk. Each UTF-16 unit other than an ASCII letter, digit,
// '.', '_' or '-' becomes '_', so "a/b" gives "a_b" and an emoji, which is two units, gives "__".
// Output stops at kMaxCleanId. "." and ".." would name directories, so they give an empty name,
// which the export takes as refused.
std::string clean_file_id(std::u16string_view id) {
    std::string out;
    for (char16_t u : id) {
        if (out.size() == kMaxCleanId) break;
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                          u == '.' || u == '_' || u == '-';
        out += keep ? static_cast<char>(u) : '_';
    }
    if (out == "." || out == "..") return {};
    return out;
}

namespace {

// An attachment row of the store that names a local file, as the export
// reads it: the manifest entry around its size, kept small so that only
// these, never the rows themselves, wait for the document's end.
struct LocalRow {
    std::string path;    // the row's "path", JSON text
    std::string member;  // "files/usados/<id>", UTF-8
    bool utf8_flag = false;
    std::string clean;  // the file's name on disk, "" when refused
    std::string mime;   // JSON text
    std::string head;   // the entry up to its size
    std::string tail;   // the entry after its size, without the closing brace
};

void collect_local_rows(std::string_view compact, std::vector<LocalRow>& out) {
    // The records of a piece are joined by commas but have no brackets, so a pair is added to let
    // json::elements split them. The slices point into this local string, which is why a LocalRow
    // copies what it keeps.
    const std::string list = "[" + std::string(compact) + "]";
    for (std::string_view row : json::elements(list)) {
        auto path = json::member(row, "path");
        auto bucket = json::member(row, "bucket");
        // Rows of another bucket, or without a text path, stay in the exported collection; they
        // just have no local file to carry along.
        if (!bucket || *bucket != kLocalBucket || !is_string(path)) continue;
        const std::u16string units = json::units_of(*path);
        LocalRow r;
        r.path = std::string(*path);
        r.member = std::string(kFilesPrefix) + json::utf8_of(units);
        // UTF-8 and UTF-16 lengths are equal for ASCII alone, so a difference means the name needs
        // UTF-8: "é" is one unit but two bytes. The flag goes to the ZIP together with the name.
        r.utf8_flag = r.member.size() != kFilesPrefix.size() + units.size();
        r.clean = clean_file_id(units);
        r.mime = or_default(json::text_of(json::member(row, "mimeType")), "application/octet-stream");
        // Built from values that are still JSON text, so nothing is quoted a second time. The path
        // serves as the entry's id.
        r.head = "{\"id\":" + r.path + ",\"usadoId\":" + json::text_of(json::member(row, "usadoId")) +
                 ",\"kind\":" + or_default(json::text_of(json::member(row, "kind")), "document") +
                 ",\"originalName\":" + json::text_of(json::member(row, "originalName")) +
                 ",\"mimeType\":" + r.mime;
        r.tail = ",\"created_at\":" + json::text_of(json::member(row, "created_at")) +
                 ",\"storeId\":" + json::text_of(json::member(row, "storeId"));
        out.push_back(std::move(r));
    }
}

// The size is known only after the file has been read, so it is slipped between the two prepared
// halves here. The closing brace is left to the caller, because an embedded file still adds its
// dataUrl before it.
std::string entry_of(const LocalRow& r, std::size_t size) {
    return r.head + ",\"sizeBytes\":" + std::to_string(size) + r.tail;
}

// The indented document on its way into the file: straight out, through
// gzip, or as the ZIP's backup.json. Pieces are gathered up to a step so
// the deflate sees large inputs; past the largest document a file can carry
// nothing more is written and the export fails at its end.
class DocumentOut {
public:
    static constexpr std::size_t kStep = std::size_t{1} << 20;

    // Settles the route once: gzip for "json.gz", otherwise the ZIP member when a writer is given,
    // otherwise straight to out. kind and out are kept as references and zip as a pointer, so all
    // of them must outlive this object.
    DocumentOut(const std::string& kind, archive::Output& out, archive::ZipWriter* zip)
        : kind_(kind), out_(out), zip_(zip) {
        if (kind_ == "json.gz") gzip_.emplace(out_);
    }
    // Callers append to this buffer directly. The reference stays good across flushes, because
    // flush() empties the same string and does not replace it.
    std::string& text() { return text_; }
    // Called between pieces and not within them, so the buffer may pass kStep by the length of the
    // last piece.
    void flush_if_full() {
        if (text_.size() >= kStep) flush();
    }
    void flush() {
        // Counts the indented text before compression. It goes on counting after the limit is
        // passed, when writing has stopped, so that the error can name the full size.
        total_ += text_.size();
        if (total_ > kMaxDocumentBytes) too_large_ = true;
        if (!too_large_) {
            if (gzip_)
                gzip_->feed(text_);
            else if (zip_)
                zip_->feed(text_);
            else
                out_.write(text_);
        }
        text_.clear();
    }
    // The rest of the text must go out before the stream around it is closed. For a ZIP this ends
    // the backup.json member alone; the archive stays open for the attachments that follow.
    void finish() {
        flush();
        if (gzip_) gzip_->finish();
        if (zip_) zip_->end();
    }
    std::uint64_t total() const { return total_; }
    bool too_large() const { return too_large_; }

private:
    const std::string& kind_;
    archive::Output& out_;
    archive::ZipWriter* zip_;
    std::optional<archive::GzipWriter> gzip_;
    std::string text_;
    std::uint64_t total_ = 0;
    bool too_large_ = false;
};

}  // namespace

// Walks the page's description member by member, replacing each empty collection with the store's
// records and letting the rest through as it is. The hashed and the written text differ in
// whitespace and in the integrity member, which is written but not hashed. A failure can come
// after part of the file has gone to out, so what out holds counts only when the call succeeds.
Result<ExportResult> write_export(sqlite3* db, const records::DataKey* key, const ExportRequest& request,
                                  const AttachmentReader& read_attachment, archive::Output& out) {
    // The page's description must be its own JSON.stringify: checked, not trusted.
    {
        // Slices of the description go into the hash as they stand, so it has to be canonical
        // already: {"a": 1}, with its space, is refused. front() is reached only after the text
        // has parsed, so it is not empty there.
        std::string again;
        if (json::canonical(request.document, again) != json::Outcome::Ok || again != request.document ||
            request.document.front() != '{')
            return fail(std::string(kBadDocumentText));
    }
    const std::string_view doc(request.document);
    const auto top = json::members(doc);
    std::optional<std::string_view> data;
    std::optional<std::string_view> store_id;
    for (const auto& m : top) {
        if (json::inside(m.key) == "data") data = m.value;
        if (json::inside(m.key) == "storeId") store_id = m.value;
    }
    if (!data || data->front() != '{') return fail(std::string(kBadDocumentText));
    const auto data_members = json::members(*data);
    // Each collection must be present as exactly "[]", the place its records go. A missing one
    // would drop its records from the file, and a filled one would lose what the page had put
    // there.
    for (const auto& c : request.collections) {
        auto v = json::member(*data, c.key);
        if (!v || *v != "[]") return fail(std::string(kBadDocumentText));
    }

    // Every collection in one read, so the file is one moment of the store;
    // each is written as it is read, so the file never stands in memory.
    Transaction snapshot(db);
    // Declared ahead of document, which holds a pointer to it and so has to be destroyed first.
    std::optional<archive::ZipWriter> zip;
    if (request.kind == "zip") {
        zip.emplace(out, request.dos_time, request.dos_date);
        zip->add({"meta.json", false, request.meta});
        // Left open on purpose: document feeds this member piece by piece, and its finish() ends
        // it before any attachment is added.
        zip->begin("backup.json", false);
    }
    DocumentOut document(request.kind, out, zip ? &*zip : nullptr);
    std::string& pretty = document.text();

    // The document: hashed compact as the page's canonical text, written indented.
    Sha256 sha;
    // Length of the hashed text in UTF-16 units, as JavaScript measures a string, reported later
    // as jsonBytes: "é" adds 1 although it is two bytes in UTF-8.
    std::uint64_t units = 0;
    // Keeps its level from one feed to the next, so the document can arrive in fragments of any
    // cut. Whatever is added to pretty by hand must leave that level balanced.
    json::Indenter indent(0);
    auto hash = [&](std::string_view s) {
        sha.update(s);
        units += json::utf16_length(s);
    };
    auto both = [&](std::string_view s) {
        hash(s);
        indent.feed(s, pretty);
    };

    std::map<std::string, std::int64_t> kept;  // by backup key
    std::vector<LocalRow> local_rows;
    bool has_local_rows = false;
    auto write_collection = [&](const BackupCollection& c) -> Result<Unit> {
        std::int64_t count = 0;
        bool unsure = false;
        const bool attachment_rows = c.key == request.attachment_rows;
        // Hashed at once, but not yet written: an empty collection is to come out as "[]" on one
        // line, so the file's bracket waits for the first piece that keeps a record.
        hash("[");
        auto read = records::stream_values(
            db, c.table_key, key, [] { return std::make_unique<ExportSink>(); },
            [&](records::ValueSink& piece) {
                auto& sink = static_cast<ExportSink&>(piece);
                // Taken before the early return below, since a piece may have kept nothing for the
                // very reason that its record was too deep.
                unsure = unsure || sink.unsure;
                // Without this an empty piece between two full ones would put two commas in a row
                // into both texts.
                if (sink.kept == 0) return;
                if (count > 0) {
                    hash(",");
                    pretty += ',';
                } else {
                    pretty += '[';
                }
                hash(sink.compact);
                // Already indented by the sink, so it goes around indent. The brackets of a filled
                // collection do the same, opening and closing by hand, which leaves indent at the
                // level it had before.
                pretty += sink.pretty;
                count += sink.kept;
                if (attachment_rows) collect_local_rows(sink.compact, local_rows);
                document.flush_if_full();
            });
        if (!read) return fail(read.error());
        if (unsure) return fail(std::string(kExportUnsure));
        // Sets the records kept against what the read reports. A collection judged lost fails the
        // export under its table key and is not passed off as a short or empty one.
        if (records::lost_key(read.value(), count))
            return fail(std::string(kCollectionNotLoaded) + c.table_key);
        hash("]");
        if (count == 0)
            indent.feed("[]", pretty);
        else
            pretty += "\n    ]";
        kept.emplace(c.key, count);
        if (attachment_rows && count > 0) has_local_rows = has_local_rows || !local_rows.empty();
        return Unit{};
    };

    ExportResult result;
    // The attachments embedded in a .json or .json.gz: whether any file is
    // there decides whether the member is written at all.
    const bool may_embed = request.kind != "zip" && request.attachments;
    // Bytes of the files themselves, before base64 makes them longer.
    std::uint64_t attachment_bytes = 0;
    std::int64_t embedded = 0;
    both("{");
    bool first = true;
    for (const auto& m : top) {
        if (!first) both(",");
        first = false;
        // Keys still carry their quotes, so they are copied as they are; json::inside is used just
        // for comparing.
        both(m.key);
        both(":");
        if (json::inside(m.key) != "data") {
            both(m.value);
            continue;
        }
        both("{");
        bool first_data = true;
        for (const auto& d : data_members) {
            if (!first_data) both(",");
            first_data = false;
            both(d.key);
            both(":");
            const BackupCollection* spliced = nullptr;
            for (const auto& c : request.collections)
                if (!spliced && c.key == json::inside(d.key)) spliced = &c;
            if (!spliced) {
                both(d.value);
                continue;
            }
            if (auto w = write_collection(*spliced); !w) return fail(w.error());
            document.flush_if_full();
        }
        // Must follow the loop over data, because local_rows fills up as the attachment collection
        // is spliced in. The loop stops at the first file that can be read and drops its bytes;
        // they are read again below, so the files are not all held together. When none can be
        // read, the member is left out and no empty array is written.
        bool embed = false;
        if (may_embed)
            for (const auto& r : local_rows)
                if (!r.clean.empty() && read_attachment(r.clean)) {
                    embed = true;
                    break;
                }
        if (embed) {
            both(first_data ? "\"usadosFiles\":[" : ",\"usadosFiles\":[");
            for (const auto& r : local_rows) {
                if (r.clean.empty()) continue;
                auto bytes = read_attachment(r.clean);
                // A file may have gone since the check above. It is passed over before embedded
                // rises, so the comma, the counts and the byte total describe the entries really
                // written.
                if (!bytes) continue;
                std::string entry = (embedded > 0 ? "," : "") + entry_of(r, bytes->size()) +
                                    ",\"dataUrl\":\"data:" + std::string(json::inside(r.mime)) + ";base64,";
                // The dataUrl text opens in this fragment and closes in the third one, so indent
                // has to remember between feeds that it is inside a string. Feeding in parts
                // avoids building entry and base64 as one more large string.
                both(entry);
                std::string().swap(entry);
                both(base64_of(*bytes));
                both("\"}");
                attachment_bytes += bytes->size();
                ++embedded;
                document.flush_if_full();
            }
            both("]");
        }
        both("}");
    }
    // The hashed text ends here, as though there were no integrity member. In the file the closing
    // brace comes later, behind that block, so pretty must not receive it yet.
    hash("}");

    // The integrity block, as computeBackupIntegrity builds it.
    std::string integrity = "{\"algorithm\":\"SHA-256\",\"hash\":\"" + sha.hex() + "\",\"counts\":{";
    for (const auto& c : request.collections) {
        json::append_quoted(c.key, integrity);
        integrity += ':';
        integrity += std::to_string(kept.count(c.key) ? kept.at(c.key) : 0);
        integrity += ',';
    }
    auto company = json::member(*data, "company");
    integrity += "\"company\":";
    // The company is a single value and no list, so it counts as 1 when present and as 0 when
    // missing or null.
    integrity += company && *company != "null" ? "1" : "0";
    integrity += ",\"usadosFiles\":" + std::to_string(embedded);
    integrity += ",\"outbox\":" + std::to_string(length_of(json::member(*data, "outbox")));
    integrity += "},\"rawStorageKeys\":" + std::to_string(keys_of(json::member(*data, "rawStorage")));
    integrity += ",\"attachments\":{\"count\":" + std::to_string(embedded) +
                 ",\"bytes\":" + std::to_string(attachment_bytes) + "}";
    integrity += ",\"jsonBytes\":" + std::to_string(units);
    // The slice includes its quotes, so a size above 2 means there is text between them. Otherwise
    // the request's fallback is used, and when that is empty too the member is left out.
    if (store_id && store_id->size() > 2 && store_id->front() == '"')
        integrity += ",\"storeId\":" + std::string(*store_id);
    else if (!request.store_fallback.empty())
        integrity += ",\"storeId\":" + quoted(request.store_fallback);
    integrity += '}';
    // Goes through indent alone: the hash is finalised and units is already printed inside the
    // block, so neither may change now. The last brace closes the document.
    indent.feed((first ? "\"integrity\":" : ",\"integrity\":") + integrity + "}", pretty);
    document.finish();
    // Asked after finish(), whose last flush may be the one that passes the limit.
    if (document.too_large())
        return fail(std::string(kTooLargeText) + ": " + std::to_string(document.total()) + " bytes");
    for (const auto& [k, n] : kept) result.records += n;
    result.files = embedded;

    if (zip) {
        // The attachments after the document, each file once at the first
        // place its name takes; the manifest lists every row with a file.
        std::string manifest = "[";
        // Sizes by member name. Two rows with the same path give one ZIP member but two manifest
        // entries, the second taking its size from here without another read.
        std::map<std::string, std::size_t> sizes;
        std::int64_t listed = 0;
        for (const auto& r : local_rows) {
            if (r.clean.empty() || !request.attachments) continue;
            std::size_t size = 0;
            if (auto seen = sizes.find(r.member); seen != sizes.end()) {
                size = seen->second;
            } else {
                auto bytes = read_attachment(r.clean);
                // A row whose file cannot be read gets neither a member nor a manifest entry, so
                // the manifest does not name a file the ZIP lacks.
                if (!bytes) continue;
                size = bytes->size();
                sizes.emplace(r.member, size);
                zip->add({r.member, r.utf8_flag, *bytes});
            }
            manifest += (listed > 0 ? "," : "") + entry_of(r, size) + "}";
            ++listed;
        }
        manifest += "]";
        result.files = listed;
        // Depends on the rows and not on the files: with attachments switched off, or no file
        // readable, the manifest is still written as an empty array.
        if (has_local_rows) {
            std::string indented;
            json::Indenter(0).feed(manifest, indented);
            zip->add({"usados_files_manifest.json", false, indented});
        }
        if (!zip->finish()) return fail(std::string(kTooLargeText) + ": zip");
    }
    // The writes above are not checked one by one; out keeps its error, and this is where it is
    // asked for, before the size is taken as the result.
    if (out.error()) return fail(*out.error());
    result.bytes = out.size();
    return result;
}

// Collects the whole file in memory by way of the streaming form. The bytes are handed over only
// on success, so a failed export returns no partial file.
Result<ExportResult> write_export(sqlite3* db, const records::DataKey* key, const ExportRequest& request,
                                  const AttachmentReader& read_attachment) {
    archive::StringOutput out;
    auto written = write_export(db, key, request, read_attachment, out);
    if (!written) return written;
    written.value().file = std::move(out.bytes);
    return written;
}

// ---------------------------------------------------------------------------
// Opening a picked file

namespace {

// A usadosFiles entry for the page: its data address left here.
std::string without_data(std::string_view entry) {
    // An entry that is no object is passed on unchanged and not dropped, which keeps the shell's
    // list in step with held.files.
    if (entry.empty() || entry.front() != '{') return std::string(entry);
    std::string out = "{";
    bool first = true;
    for (const auto& m : json::members(entry)) {
        if (!first) out += ',';
        first = false;
        out += m.key;
        out += ':';
        // The key stays, with an empty text in place of the data. A dataUrl of another type is
        // copied as it is.
        out += json::inside(m.key) == "dataUrl" && !m.value.empty() && m.value.front() == '"'
                   ? "\"\""
                   : std::string(m.value);
    }
    return out + "}";
}

}  // namespace

namespace {

class StringBytes final : public FileBytes {
public:
    explicit StringBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string_view view() const override { return bytes_; }

private:
    std::string bytes_;
};

// Owns one mapping and gives it back when destroyed. Copying is barred because two owners would
// unmap the same range twice. Views taken from it end with it.
class MappedBytes final : public FileBytes {
public:
    MappedBytes(void* at, std::size_t size) : at_(at), size_(size) {}
    ~MappedBytes() override {
        if (at_) ::munmap(at_, size_);
    }
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    std::string_view view() const override { return {static_cast<const char*>(at_), size_}; }

private:
    void* at_;
    std::size_t size_;
};

constexpr std::string_view kTooDeep = "too-deep";

}  // namespace

std::shared_ptr<const FileBytes> bytes_in_memory(std::string bytes) {
    return std::make_shared<const StringBytes>(std::move(bytes));
}

// Maps the file for reading and ties the mapping to the returned pointer, so it lasts as long as
// its last holder. The descriptor is not closed here, and the mapping does not need it once made.
Result<std::shared_ptr<const FileBytes>> map_file(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(platform::os_error_text(errno));
    // Only a regular file has a size that can be mapped. Everything else, a pipe as well as a
    // directory, gets the same directory error.
    if (!S_ISREG(st.st_mode)) return fail(platform::os_error_text(EISDIR));
    const auto size = static_cast<std::size_t>(st.st_size);
    // An empty file maps nothing: it is an empty view, refused as no backup.
    if (size == 0) return std::shared_ptr<const FileBytes>(std::make_shared<const StringBytes>(""));
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return fail(platform::os_error_text(errno));
    // Read once front to back (the document), then a member at a time.
    ::madvise(at, size, MADV_SEQUENTIAL);
    return std::shared_ptr<const FileBytes>(std::make_shared<const MappedBytes>(at, size));
}

Opened open_document(std::string bytes, const OpenRequest& request) {
    return open_document(bytes_in_memory(std::move(bytes)), request);
}

// Brings the three kinds of file to one canonical text, then splits that in two: o.held keeps the
// heavy parts for later calls, and o.answer gives the page the light ones. A refusal carries its
// kind and, where there is one, the ZIP member concerned.
Opened open_document(const std::shared_ptr<const FileBytes>& file, const OpenRequest& request) {
    Opened o;
    // Moves o out, so each use has to be a return; nothing may touch o afterwards.
    auto refuse = [&](archive::Refusal r) {
        o.refused = std::move(r);
        return std::move(o);
    };
    const std::string_view bytes = file->view();
    // Owns the unpacked document of a ZIP or gzip, with body as a view of it. For a plain file it
    // stays empty and body looks into the file's own bytes.
    std::string text;
    std::string_view body;
    json::Utf8 mode = json::Utf8::Replace;
    std::optional<std::string> manifest;
    std::string entries = "null";
    if (request.kind == "zip") {
        auto index = archive::zip_index(bytes);
        if (!index) return refuse(index.refusal);
        auto entry = index.value->entries.find("backup.json");
        if (entry == index.value->entries.end()) return refuse({"no-backup", "backup.json"});
        auto member = archive::zip_member(bytes, entry->second, request.max_document);
        if (!member) return refuse(member.refusal);
        text = std::move(*member.value);
        // A ZIP's members are decoded strictly: bad UTF-8 is no document.
        mode = json::Utf8::Fatal;
        if (auto m = index.value->entries.find("usados_files_manifest.json");
            m != index.value->entries.end()) {
            // The manifest is optional. One that is missing, cannot be unpacked or does not parse
            // simply leaves null in the answer, while one nested too deep refuses the whole file.
            auto read = archive::zip_member(bytes, m->second, request.max_manifest);
            if (read) {
                std::string_view t(*read.value);
                if (t.substr(0, kByteOrderMark.size()) == kByteOrderMark)
                    t.remove_prefix(kByteOrderMark.size());
                std::string canonical;
                const auto outcome = json::canonical(t, canonical, json::Utf8::Fatal);
                if (outcome == json::Outcome::TooDeep) return refuse({std::string(kTooDeep), m->first});
                if (outcome == json::Outcome::Ok) manifest = std::move(canonical);
            }
        }
        entries = "[";
        bool first_entry = true;
        for (const auto& [name, e] : index.value->entries) {
            if (!first_entry) entries += ',';
            first_entry = false;
            entries += "{\"name\":" + quoted(name) + ",\"size\":" + std::to_string(e.size) + "}";
        }
        entries += ']';
        // Shares the file's bytes, so they live on for held_zip_member, which unpacks attachments
        // one at a time. The index is moved only now because the list of entries above still read
        // from it.
        o.held.zip = file;
        o.held.index = std::move(*index.value);
        body = text;
    } else if (request.kind == "gzip") {
        auto inflated = archive::gunzip(bytes, request.max_document);
        if (!inflated) return refuse(inflated.refusal);
        text = std::move(*inflated.value);
        body = text;
    } else {
        // A plain file is its own text: parsed straight from the mapping.
        if (bytes.size() > request.max_document) return refuse({"too-large", ""});
        body = bytes;
    }
    if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark) body.remove_prefix(kByteOrderMark.size());
    std::string doc;
    const auto outcome = json::canonical(body, doc, mode);
    // Frees the unpacked text before the shell and the items are built, so the two large copies do
    // not stand together. For a ZIP or gzip, body points into it and must not be read from here
    // on.
    std::string().swap(text);
    if (outcome == json::Outcome::TooDeep)
        return refuse({std::string(kTooDeep), request.kind == "zip" ? "backup.json" : ""});
    if (outcome != json::Outcome::Ok || (doc.front() != '{' && doc.front() != '['))
        return refuse({"not-backup", ""});

    std::string shell;
    std::string lengths = "{";
    std::string hash;
    std::string local_paths = "[";
    if (doc.front() == '[') {
        // An array holds no member a backup needs: the page refuses it on what it lacks.
        shell = "[]";
    } else {
        const auto top = json::members(doc);
        // Rebuilds the text the export hashed. Commas follow the members hashed and not their
        // positions, so {"a":1,"integrity":{},"b":2} is hashed as {"a":1,"b":2} wherever the
        // integrity member stands.
        Sha256 sha;
        sha.update("{");
        bool first_hashed = true;
        for (const auto& m : top) {
            if (json::inside(m.key) == "integrity") continue;
            if (!first_hashed) sha.update(",");
            first_hashed = false;
            sha.update(m.key);
            sha.update(":");
            sha.update(m.value);
        }
        sha.update("}");
        hash = sha.hex();

        // Second walk, for the page: the same members in the same order, but with the requested
        // collections emptied and the data addresses of embedded files blanked.
        shell = "{";
        bool first = true;
        bool first_length = true;
        for (const auto& m : top) {
            if (!first) shell += ',';
            first = false;
            shell += m.key;
            shell += ':';
            if (json::inside(m.key) != "data" || m.value.front() != '{') {
                shell += m.value;
                continue;
            }
            shell += '{';
            bool first_data = true;
            for (const auto& d : json::members(m.value)) {
                if (!first_data) shell += ',';
                first_data = false;
                shell += d.key;
                shell += ':';
                const std::string key(json::inside(d.key));
                const bool array = d.value.front() == '[';
                bool collection = false;
                for (const auto& c : request.collections) collection = collection || c == key;
                // A requested collection that is not an array is not held; it stays in the shell
                // as it came, where the page can see its real type.
                if (array && collection) {
                    // Creates the entry even for an empty array, so lengths reports 0 for it and
                    // says nothing of a collection the document lacks. The items are copied
                    // because doc, which the slices point into, ends with this call.
                    auto& items = o.held.items[key];
                    for (std::string_view e : json::elements(d.value)) items.emplace_back(e);
                    shell += "[]";
                    if (!first_length) lengths += ',';
                    first_length = false;
                    lengths += d.key;
                    lengths += ':';
                    lengths += std::to_string(items.size());
                } else if (array && key == "usadosFiles") {
                    shell += '[';
                    bool first_file = true;
                    for (std::string_view e : json::elements(d.value)) {
                        // Stored in the order of the shell's list, so the position of an entry
                        // there is the index held_data_url takes.
                        o.held.files.emplace_back(e);
                        if (!first_file) shell += ',';
                        first_file = false;
                        shell += without_data(e);
                    }
                    shell += ']';
                } else {
                    shell += d.value;
                }
            }
            shell += '}';
        }
        shell += '}';
        bool first_path = true;
        // Finds rows only when the attachment collection is among the requested ones, since no
        // others are held. The test for a local file matches the one the export uses.
        if (auto rows = o.held.items.find(request.attachment_rows); rows != o.held.items.end()) {
            for (const auto& row : rows->second) {
                if (row.front() != '{') continue;
                auto bucket = json::member(row, "bucket");
                auto path = json::member(row, "path");
                if (!bucket || *bucket != kLocalBucket || !is_string(path)) continue;
                if (!first_path) local_paths += ',';
                first_path = false;
                local_paths += *path;
            }
        }
    }
    lengths += '}';
    local_paths += ']';
    o.answer = "{\"shell\":" + shell + ",\"lengths\":" + lengths + ",\"hash\":" + quoted(hash) +
               ",\"localPaths\":" + local_paths +
               ",\"manifest\":" + (manifest ? *manifest : std::string("null")) + ",\"entries\":" + entries +
               "}";
    return o;
}

// ---------------------------------------------------------------------------
// The restore

namespace {

// { ...item, [name]: value }: a member set in place, or added last.
// The member's key is added as written here (quoted, no escapes needed).
void set_member(std::vector<std::pair<std::string_view, std::string_view>>& members, std::string_view name,
                std::string_view quoted_name, std::string_view value) {
    // Replacing in place keeps the order of the members. The list holds views, so both name and
    // value must outlive it.
    for (auto& [k, v] : members)
        if (json::inside(k) == name) {
            v = value;
            return;
        }
    members.emplace_back(quoted_name, value);
}

}  // namespace

namespace {

// One item stamped as the page stamps it; a row when it is an object with
// a text id.
struct Stamped {
    std::string text;
    std::string id;
    bool row = false;
};

// Sets storeId on each object, and store_id when the item already has one or is a settings item,
// which also takes the store as its id. store comes quoted: with "s1", {"id":"7"} becomes
// {"id":"7","storeId":"s1"}, and as settings {"id":"s1","storeId":"s1","store_id":"s1"}.
Stamped stamp_item(const std::string& item, const std::string& store, bool settings) {
    Stamped out;
    // Kept as it is and not marked as a row: it can still appear in a snapshot list, but is not
    // restored into a table.
    if (item.front() != '{') {
        out.text = item;
        return out;
    }
    std::vector<std::pair<std::string_view, std::string_view>> members;
    bool has_store_id = false;
    for (const auto& m : json::members(item)) {
        members.emplace_back(m.key, m.value);
        has_store_id = has_store_id || json::inside(m.key) == "store_id";
    }
    set_member(members, "storeId", "\"storeId\"", store);
    if (has_store_id || settings) set_member(members, "store_id", "\"store_id\"", store);
    if (settings) set_member(members, "id", "\"id\"", store);
    std::string text;
    text.reserve(item.size() + 2 * store.size() + 32);
    text += '{';
    std::string_view id;
    for (std::size_t k = 0; k < members.size(); ++k) {
        if (k > 0) text += ',';
        text += members[k].first;
        text += ':';
        text += members[k].second;
        if (json::inside(members[k].first) == "id") id = members[k].second;
    }
    text += '}';
    out.text = std::move(text);
    // More than 2 characters means text between the quotes, so "" and the number 7 make no row.
    // The id is decoded, so that escapes in the JSON do not end up in the key.
    if (!id.empty() && id.front() == '"' && id.size() > 2) {
        out.id = json::utf8_of(json::units_of(id));
        out.row = true;
    }
    return out;
}

}  // namespace

// Prepares the tables to clear and the lengths, then lets restore_rows draw batches from next
// until none is left. The position and the snapshot list live outside next and carry over from
// call to call, so batches have to be drawn one after another.
Result<HeldRestore> restore_held(sqlite3* db, const records::DataKey& key, const HeldDocument& held,
                                 const StampRequest& request, std::int64_t updated_at,
                                 const std::function<void(std::size_t)>& hook) {
    HeldRestore out;
    const std::string store = quoted(request.store_id);
    std::vector<std::string> clear;
    // items_of returns a reference, so a collection the document lacks needs an empty list that
    // outlives the call. Its table is still put into clear.
    static const std::vector<std::string> none;
    auto items_of = [&](const BackupCollection& c) -> const std::vector<std::string>& {
        auto found = held.items.find(c.key);
        return found == held.items.end() ? none : found->second;
    };
    for (const auto& c : request.collections) {
        clear.push_back(c.table_key);
        out.lengths[c.key] = static_cast<std::int64_t>(items_of(c).size());
    }

    // Where the batches stand: a collection, an item in it, and the
    // snapshot list it builds (dropped once past the limit).
    std::size_t collection = 0;
    std::size_t item = 0;
    std::vector<Stamped> stamped;
    std::string list;
    std::uint64_t list_units = 0;
    bool list_over = false;
    auto snapshot_of = [&](const BackupCollection& c) {
        for (const auto& t : request.snapshot_tables)
            if (t == c.table_key) return true;
        return false;
    };
    // Runs once for each collection, after its last item, and resets the list for the next one. A
    // collection without items still gets the snapshot "[]" when its table asks for one and the
    // limit allows two characters.
    auto close_collection = [&](const BackupCollection& c) {
        // A list past the limit (in the page's characters) keeps no snapshot.
        if (snapshot_of(c) && !list_over && list_units + 2 <= request.snapshot_limit)
            out.snapshots.emplace(c.table_key, "[" + list + "]");
        std::string().swap(list);
        list_units = 0;
        list_over = false;
    };
    // Fills rows, expected to be empty on entry, with the next batch. It comes back with rows
    // still empty only when all collections are used up, so an empty batch means the end.
    auto next = [&](std::vector<RestoreRow>& rows) -> Result<Unit> {
        constexpr std::size_t kBatch = 8192;
        while (collection < request.collections.size()) {
            const BackupCollection& c = request.collections[collection];
            const auto& items = items_of(c);
            // Tested before a batch is cut, so an empty collection and one just finished are
            // closed in the same way.
            if (item == items.size()) {
                close_collection(c);
                ++collection;
                item = 0;
                continue;
            }
            // 20,000 items come in batches of 8192, 8192 and 3616. A batch does not reach into the
            // next collection.
            const std::size_t end = std::min(items.size(), item + kBatch);
            const bool settings = c.key == request.settings_key;
            // Each item stands alone: stamped on the machine's cores, kept in order.
            stamped.assign(end - item, Stamped());
            // The pieces need no lock: each writes its own slots of stamped, and the items and the
            // store are only read.
            records::in_pieces(end - item, 2048, [&](std::size_t b, std::size_t e) {
                for (std::size_t i = b; i < e; ++i) stamped[i] = stamp_item(items[item + i], store, settings);
            });
            const bool snapshot = snapshot_of(c);
            for (std::size_t i = 0; i < stamped.size(); ++i) {
                // Items without a usable id are not restored as rows but still enter the list
                // below, which stands for the whole collection.
                if (stamped[i].row) rows.push_back({c.table_key, stamped[i].id, stamped[i].text});
                if (snapshot && !list_over) {
                    // Judged by the place in the collection and not in the batch, so the first
                    // item of a second batch gets its comma as well.
                    if (item + i > 0) {
                        list += ',';
                        ++list_units;
                    }
                    list += stamped[i].text;
                    list_units += json::utf16_length(stamped[i].text);
                    // The 2 is for the brackets added at closing: under a limit of 10, 8 units fit
                    // and 9 do not. Once over, the text is freed at once and the rest of the
                    // collection is no longer measured.
                    if (list_units + 2 > request.snapshot_limit) {
                        list_over = true;
                        std::string().swap(list);
                    }
                }
            }
            item = end;
            // A batch of items without ids writes nothing: go on to the next.
            if (!rows.empty()) return Unit{};
        }
        return Unit{};
    };
    auto counts = restore_rows(db, key, clear, next, updated_at, hook);
    if (!counts) return fail(counts.error());
    out.counts = std::move(counts).value();
    return out;
}

namespace {

int hex_digit(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// decodeURIComponent: %-escapes read as strict UTF-8, anything else kept.
std::optional<std::u16string> decode_uri_component(std::u16string_view s) {
    std::u16string out;
    // Reads one %XX escape at i and gives 0 to 255, or -1 when there is no '%', a digit is not
    // hex, or the text ends too soon, as in "%4".
    auto byte_at = [&](std::size_t i) -> int {
        if (i + 2 >= s.size() || s[i] != '%') return -1;
        const int h = hex_digit(s[i + 1]);
        const int l = hex_digit(s[i + 2]);
        return h < 0 || l < 0 ? -1 : h * 16 + l;
    };
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '%') {
            out += s[i++];
            continue;
        }
        const int b = byte_at(i);
        if (b < 0) return std::nullopt;
        i += 3;
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            continue;
        }
        int n = 0;
        std::uint32_t cp = 0;
        // The lead byte tells how many more bytes follow (n) and gives the top bits. For %C3%A9,
        // C3 sets n to 1 and cp to 3; A9 then adds its low six bits, 3 * 64 + 41 = 233, which is
        // "é".
        if ((b & 0xE0) == 0xC0) {
            n = 1;
            cp = static_cast<std::uint32_t>(b & 0x1F);
        } else if ((b & 0xF0) == 0xE0) {
            n = 2;
            cp = static_cast<std::uint32_t>(b & 0x0F);
        } else if ((b & 0xF8) == 0xF0) {
            n = 3;
            cp = static_cast<std::uint32_t>(b & 0x07);
        } else {
            return std::nullopt;
        }
        for (int k = 0; k < n; ++k) {
            // Each following byte has to be an escape too; a plain character in the middle of a
            // sequence fails the whole text.
            const int c = byte_at(i);
            if (c < 0 || (c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | static_cast<std::uint32_t>(c & 0x3F);
            i += 3;
        }
        // The smallest code point each length may carry, indexed by n. It refuses overlong forms:
        // %C0%80 gives 0, below the 0x80 that two bytes must reach. Surrogates and values past
        // 0x10FFFF are no characters either.
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        platform::append_utf16(out, cp);
    }
    return out;
}

}  // namespace

AttachmentBytes held_zip_member(const HeldDocument& held, const std::string& member, std::size_t limit) {
    AttachmentBytes out;
    auto entry = held.index.entries.find(member);
    if (entry == held.index.entries.end()) {
        out.error = "ZIP member not found: " + member;
        return out;
    }
    // Set before unpacking, so the caller learns the size the index declares even when the member
    // is then refused.
    out.declared = entry->second.size;
    if (!held.zip) {
        out.error = "ZIP member not found: " + member;
        return out;
    }
    auto read = archive::zip_member(held.zip->view(), entry->second, limit);
    if (!read) {
        out.refused = read.refusal.kind;
        return out;
    }
    out.bytes = std::move(read.value);
    return out;
}

// Ends in either error or bytes. index is the entry's place in the usadosFiles array of the opened
// document, and one past the end is reported like a malformed address.
AttachmentBytes held_data_url(const HeldDocument& held, std::size_t index) {
    AttachmentBytes out;
    const std::string invalid = "data URL inválida";
    if (index >= held.files.size() || held.files[index].front() != '{') {
        out.error = invalid;
        return out;
    }
    auto url = json::member(held.files[index], "dataUrl");
    if (!is_string(url)) {
        out.error = invalid;
        return out;
    }
    // /^data:([^;,]*)(;base64)?,(.*)$/s
    const std::u16string s = json::units_of(*url);
    if (s.compare(0, 5, u"data:") != 0) {
        out.error = invalid;
        return out;
    }
    // Ends the media type, which may be empty. In data:text/plain;base64,QQ== the cut is at 15 and
    // the data starts at 15 + 8 = 23, giving the single byte "A".
    const std::size_t cut = s.find_first_of(u";,", 5);
    if (cut == std::u16string::npos) {
        out.error = invalid;
        return out;
    }
    if (s.compare(cut, 8, u";base64,") == 0) {
        std::string ascii;
        for (std::size_t i = cut + 8; i < s.size(); ++i) {
            // Checked before the cast below, which would cut a wider unit down to some other byte.
            // The message is the one for bad base64.
            if (s[i] > 0x7F) {
                out.error = "The string contains invalid characters.";
                return out;
            }
            ascii += static_cast<char>(s[i]);
        }
        auto bytes = records::forgiving_base64(ascii);
        if (!bytes) {
            out.error = "The string contains invalid characters.";
            return out;
        }
        out.bytes = std::string(bytes->begin(), bytes->end());
        return out;
    }
    // A ';' that does not begin ";base64," ends here, so data:text/plain;charset=utf-8,x is
    // refused, as the pattern above asks.
    if (s[cut] != ',') {
        out.error = invalid;
        return out;
    }
    // Without base64 the rest is percent-encoded text: "a%20b" becomes "a b", and the result is
    // stored as UTF-8.
    auto decoded = decode_uri_component(std::u16string_view(s).substr(cut + 1));
    if (!decoded) {
        out.error = "URI error";
        return out;
    }
    out.bytes = json::utf8_of(*decoded);
    return out;
}

}  // namespace kestrova::backup
