/*
 * Reads the stored values a table key selects and returns them as one JSON text with row,
 * encrypted and failed counts. The calling thread first copies the rows out of SQLite; then pieces
 * of them are decoded, on several threads when there is more than one piece and core, and joined
 * in row order. Decoding opens sealed values with the data key, if one is given, and sorts each
 * text by its JSON shape: a record passes through unchanged, other valid JSON is dropped, and
 * unparsable text is sent as a JSON string. The key comes from a key file and is wiped from memory
 * when its last owner lets go.
 */
#include "ext/sql_records.h"

#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/os_error.h"

namespace kestrova::ext {
namespace {

constexpr std::string_view kPrefix = "enc:v1:";
constexpr std::size_t kMinKeyFileBytes = 16;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kTagBytes = 16;
// Rows per piece of work: large enough that threads pay off, small enough
// to spread a collection of a few thousand rows.
constexpr std::size_t kChunkRows = 2048;

int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool is_ascii_white(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The null result doubles as the length check: read_data_key refuses a key that has no cipher
// here, and open_sealed gives up on one.
const EVP_CIPHER* gcm_for(std::size_t key_bytes) {
    switch (key_bytes) {
        case 16: return EVP_aes_128_gcm();
        case 24: return EVP_aes_192_gcm();
        case 32: return EVP_aes_256_gcm();
        default: return nullptr;
    }
}

// Follows the top level of a JSON text: is it an object, and is the last
// value given for its "id" a string?
class ShapeProbe final : public nlohmann::json_sax<nlohmann::json> {
public:
    bool object_at_top = false;
    bool id_is_text = false;

    bool null() override { return value(false); }
    bool boolean(bool) override { return value(false); }
    bool number_integer(number_integer_t) override { return value(false); }
    bool number_unsigned(number_unsigned_t) override { return value(false); }
    bool number_float(number_float_t, const string_t&) override { return value(false); }
    bool string(string_t&) override { return value(true); }
    bool binary(binary_t&) override { return value(false); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) object_at_top = true;
        // The value is reported before the depth grows, so an object given as the top-level "id"
        // counts as a non-text value at depth 1. In {"id":{"id":"a"}} the inner key sits at depth
        // 2 and is ignored, leaving id_is_text false.
        value(false);
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        value(false);
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& k) override {
        // Only keys of the outermost object matter; any other key at that depth clears the mark
        // again.
        if (depth_ == 1) at_id_ = k == "id";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool value(bool is_text) {
        if (depth_ == 1 && at_id_) {
            // Overwritten each time, so a repeated key follows the last one: {"id":"a","id":5}
            // ends as not text.
            id_is_text = is_text;
            at_id_ = false;
        }
        return true;
    }
    int depth_ = 0;
    bool at_id_ = false;
};

struct Row {
    bool text = false;
    std::string value;
};

struct Piece {
    std::string items;  // comma-separated JSON values
    std::int64_t encrypted = 0;
    std::int64_t failed = 0;
};

void append_item(std::string& items, std::string_view json) {
    if (!items.empty()) items += ',';
    items.append(json);
}

// Handles rows [from, to) and touches nothing shared but its read-only inputs, so several calls
// may run at once. Rows that are not text add to no count here, and without a key every sealed row
// counts as both encrypted and failed.
Piece decode(const std::vector<Row>& rows, std::size_t from, std::size_t to, const DataKey* key) {
    Piece piece;
    for (std::size_t i = from; i < to; ++i) {
        const Row& row = rows[i];
        if (!row.text) continue;
        std::string_view text = row.value;
        std::optional<std::string> opened;
        if (text.substr(0, kPrefix.size()) == kPrefix) {
            ++piece.encrypted;
            if (key) opened = open_sealed(*key, text);
            // still encrypted after opening counts as failed, as in the page
            if (!opened || opened->compare(0, kPrefix.size(), kPrefix) == 0) {
                ++piece.failed;
                continue;
            }
            // The view now points into `opened`, which lives until the end of this loop pass, long
            // enough for the switch below.
            text = *opened;
        }
        switch (text_shape(text)) {
            case TextShape::Record:
                append_item(piece.items, text);
                break;
            case TextShape::NotRecord:
                break;
            case TextShape::Unparsed:
                // Quoting keeps the joined array valid JSON whatever the text holds. Invalid UTF-8
                // becomes the replacement character, because the strict handler would throw.
                append_item(piece.items, nlohmann::json(std::string(text))
                                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                break;
        }
    }
    return piece;
}

}  // namespace

DataKey::~DataKey() {
    // sodium_memzero is not optimised away, as a plain memset just before the memory is freed
    // could be.
    if (!bytes_.empty()) sodium_memzero(bytes_.data(), bytes_.size());
}

Result<std::shared_ptr<const DataKey>> read_data_key(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A failed open need not set errno, so "no such file" stands in for zero.
    if (!in) return fail(platform::os_error_text(errno ? errno : ENOENT));
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kMinKeyFileBytes) {
        sodium_memzero(bytes.data(), bytes.size());
        return fail("key file too short");
    }
    // Only the first 32 bytes form the key: a 40-byte file gives an AES-256 key. The surplus is
    // wiped before the resize, since shrinking leaves those bytes in the buffer but out of reach.
    // Shorter files must hold exactly 16 or 24 bytes; one of 20 passes the minimum but fails the
    // cipher check below.
    if (bytes.size() > kKeyBytes) {
        sodium_memzero(bytes.data() + kKeyBytes, bytes.size() - kKeyBytes);
        bytes.resize(kKeyBytes);
    }
    if (!gcm_for(bytes.size())) {
        sodium_memzero(bytes.data(), bytes.size());
        return fail("key file damaged");
    }
    return std::shared_ptr<const DataKey>(std::make_shared<DataKey>(std::move(bytes)));
}

std::optional<std::vector<unsigned char>> forgiving_base64(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (!is_ascii_white(static_cast<unsigned char>(c))) clean += c;
    // Padding is dropped only when it completes a group of four. "QQ==" becomes "QQ", while "QQ="
    // keeps its sign, which base64_value then refuses.
    if (clean.size() % 4 == 0 && !clean.empty() && clean.back() == '=') {
        clean.pop_back();
        if (!clean.empty() && clean.back() == '=') clean.pop_back();
    }
    // One leftover character carries 6 bits, too few for a byte.
    if (clean.size() % 4 == 1) return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(clean.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : clean) {
        int v = base64_value(static_cast<unsigned char>(c));
        if (v < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // For "QQ" both values are 16, so the buffer is 1040 after 12 bits; shifting right by 4
        // gives 65, the letter A. The last 4 bits are ignored. Older bits shifted out of the top
        // have already been written.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

// Expects the prefix, the base64 IV, a colon, then base64 of the ciphertext with its 16-byte tag
// at the end. Every failure, from bad form to a wrong key, gives the same empty result.
std::optional<std::string> open_sealed(const DataKey& key, std::string_view stored) {
    if (stored.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    std::string_view body = stored.substr(kPrefix.size());
    auto cut = body.find(':');
    if (cut == std::string_view::npos || cut == 0 || cut + 1 == body.size()) return std::nullopt;
    auto iv = forgiving_base64(body.substr(0, cut));
    auto sealed = forgiving_base64(body.substr(cut + 1));
    const EVP_CIPHER* cipher = gcm_for(key.bytes().size());
    if (!iv || iv->empty() || !sealed || sealed->size() < kTagBytes || !cipher) return std::nullopt;
    // 50 sealed bytes split into 34 of ciphertext and 16 of tag; exactly 16 means an empty
    // plaintext.
    const std::size_t length = sealed->size() - kTagBytes;

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    std::string plain(length, '\0');
    int n = 0;
    int tail = 0;
    // The order matters: the cipher is chosen first, then the IV length, and only then are key and
    // IV loaded, as the IV is read at that length. The tag must be set before the final call,
    // which checks it.
    bool ok = EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv->size()), nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes().data(), iv->data()) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n, sealed->data(),
                                static_cast<int>(length)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                                  sealed->data() + length) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &tail) == 1;
    // Update has already written plaintext by now, but it may be used only once the tag has
    // matched.
    if (!ok) return std::nullopt;
    plain.resize(static_cast<std::size_t>(n + tail));
    return plain;
}

TextShape text_shape(std::string_view text) {
    ShapeProbe probe;
    // The last argument demands that the whole text be one JSON value, so "{} x" is Unparsed
    // rather than an object.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &probe, nlohmann::json::input_format_t::json, true))
        return TextShape::Unparsed;
    return probe.object_at_top && probe.id_is_text ? TextShape::Record : TextShape::NotRecord;
}

Result<RecordsAnswer> load_records(sqlite3* db, std::string_view table_key, const DataKey* key) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, kSelectRecordValues.data(), static_cast<int>(kSelectRecordValues.size()), &raw,
                           nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, sqlite3_finalize);
    sqlite3_bind_text64(stmt.get(), 1, table_key.data(), table_key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);

    std::vector<Row> rows;
    for (;;) {
        int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
        Row row;
        row.text = sqlite3_column_type(stmt.get(), 0) == SQLITE_TEXT;
        // SQLite's pointer is valid only until the next step, so the bytes are copied. NULL,
        // numbers and blobs stay as empty rows so that they still count in "rows".
        if (row.text)
            row.value.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
        rows.push_back(std::move(row));
    }

    // Opening and checking the values is the work; it is spread over the
    // machine's cores in row order and joined back in that order.
    const std::size_t pieces = (rows.size() + kChunkRows - 1) / kChunkRows;
    std::vector<Piece> done(pieces);
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
    const std::size_t workers =
        std::min<std::size_t>(pieces, std::max(1u, std::thread::hardware_concurrency()));
    if (workers <= 1) {
        for (std::size_t p = 0; p < pieces; ++p)
            done[p] = decode(rows, p * kChunkRows, std::min(rows.size(), (p + 1) * kChunkRows), key);
    } else {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (std::size_t w = 0; w < workers; ++w)
            threads.emplace_back([&] {
                // Each index is handed out once, so every worker writes its own elements of `done`
                // and no lock is needed. The joins below must finish before `done` is read.
                for (std::size_t p; (p = next.fetch_add(1)) < pieces;)
                    done[p] = decode(rows, p * kChunkRows, std::min(rows.size(), (p + 1) * kChunkRows), key);
            });
        for (auto& t : threads) t.join();
    }

    RecordsAnswer answer;
    answer.rows = static_cast<std::int64_t>(rows.size());
    std::size_t size = 64;
    for (const Piece& p : done) size += p.items.size() + 1;
    answer.json.reserve(size);
    answer.json = "{\"items\":[";
    bool first = true;
    for (Piece& p : done) {
        answer.encrypted += p.encrypted;
        answer.failed += p.failed;
        // A piece may have kept nothing; joining it would leave a stray comma.
        if (p.items.empty()) continue;
        if (!first) answer.json += ',';
        answer.json += p.items;
        first = false;
        // Swapping frees the piece's memory at once, where clear() would keep it, so a large
        // collection is not held twice until the end.
        std::string().swap(p.items);
    }
    answer.json += "],\"rows\":" + std::to_string(answer.rows) + ",\"encrypted\":" + std::to_string(answer.encrypted) +
                   ",\"failed\":" + std::to_string(answer.failed) + "}";
    return answer;
}

}  // namespace kestrova::ext
