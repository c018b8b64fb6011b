#include "records/sql_records.h"

#include <fcntl.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "json/json.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "records/sqlite_failure.h"

namespace kestrova::records {
namespace {

constexpr std::string_view kPrefix = "enc:v1:";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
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

const EVP_CIPHER* gcm_for(std::size_t key_bytes) {
    switch (key_bytes) {
        case 16:
            return EVP_aes_128_gcm();
        case 24:
            return EVP_aes_192_gcm();
        case 32:
            return EVP_aes_256_gcm();
        default:
            return nullptr;
    }
}

// Opens sealed values under one key, one context for a whole run of values:
// a context made per value (and the cipher looked up again for it) cost more
// than the decryption. Used by one thread at a time.
class Opener {
public:
    explicit Opener(const DataKey& key) : key_(key), cipher_(gcm_for(key.bytes().size())) {
        if (ctx_ && cipher_ && EVP_DecryptInit_ex(ctx_.get(), cipher_, nullptr, nullptr, nullptr) != 1)
            cipher_ = nullptr;
    }

    // The plain text of `stored` into `plain` (its bytes replaced), or false.
    bool open(std::string_view stored, std::string& plain) {
        if (!ctx_ || !cipher_ || stored.substr(0, kPrefix.size()) != kPrefix) return false;
        std::string_view body = stored.substr(kPrefix.size());
        auto cut = body.find(':');
        if (cut == std::string_view::npos || cut == 0 || cut + 1 == body.size()) return false;
        if (!decode_base64(body.substr(0, cut), iv_) || !decode_base64(body.substr(cut + 1), sealed_))
            return false;
        if (iv_.empty() || sealed_.size() < kTagBytes) return false;
        const std::size_t length = sealed_.size() - kTagBytes;
        if (iv_.size() != iv_length_) {
            if (EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv_.size()),
                                    nullptr) != 1)
                return false;
            iv_length_ = iv_.size();
        }
        plain.resize(length);
        int n = 0;
        int tail = 0;
        bool ok =
            EVP_DecryptInit_ex(ctx_.get(), nullptr, nullptr, key_.bytes().data(), iv_.data()) == 1 &&
            EVP_DecryptUpdate(ctx_.get(), reinterpret_cast<unsigned char*>(plain.data()), &n, sealed_.data(),
                              static_cast<int>(length)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                                sealed_.data() + length) == 1 &&
            EVP_DecryptFinal_ex(ctx_.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &tail) == 1;
        if (!ok) {
            plain.clear();
            return false;
        }
        plain.resize(static_cast<std::size_t>(n) + static_cast<std::size_t>(tail));
        return true;
    }

private:
    // Standard base64 as the page writes it, straight into `out`; anything
    // else (white space, missing padding) takes atob's forgiving reading.
    static bool decode_base64(std::string_view text, std::vector<unsigned char>& out) {
        static const auto table = [] {
            std::array<int, 256> t{};
            for (int c = 0; c < 256; ++c)
                t[static_cast<std::size_t>(c)] = base64_value(static_cast<unsigned char>(c));
            return t;
        }();
        if (text.size() % 4 == 0 && !text.empty()) {
            const std::size_t full = text.size() - 4;
            out.resize(full / 4 * 3);
            const auto* in = reinterpret_cast<const unsigned char*>(text.data());
            unsigned char* o = out.data();
            std::size_t i = 0;
            for (; i < full; i += 4, o += 3) {
                const int a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]], d = table[in[i + 3]];
                if ((a | b | c | d) < 0) break;
                const std::uint32_t v = (static_cast<std::uint32_t>(a) << 18) |
                                        (static_cast<std::uint32_t>(b) << 12) |
                                        (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
                o[0] = static_cast<unsigned char>(v >> 16);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v);
            }
            if (i == full) {
                // the last group, padding allowed
                auto rest = forgiving_base64(text.substr(i));
                if (!rest) return false;
                out.insert(out.end(), rest->begin(), rest->end());
                return true;
            }
        }
        auto all = forgiving_base64(text);
        if (!all) return false;
        out.assign(all->begin(), all->end());
        return true;
    }

    const DataKey& key_;
    const EVP_CIPHER* cipher_;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx_{EVP_CIPHER_CTX_new(),
                                                                         EVP_CIPHER_CTX_free};
    std::size_t iv_length_ = 12;  // GCM's own
    std::vector<unsigned char> iv_;
    std::vector<unsigned char> sealed_;
};

// Rows as read: the values of one piece of work side by side in one buffer.
struct Chunk {
    std::string bytes;
    std::vector<std::size_t> ends;  // where each value ends in `bytes`
    std::vector<bool> text;         // whether the value was text
    void add(bool is_text, const char* data, std::size_t size) {
        if (is_text) bytes.append(data, size);
        ends.push_back(bytes.size());
        text.push_back(is_text);
    }
    std::size_t size() const { return ends.size(); }
};

void append_item_start(std::string& items) {
    if (!items.empty()) items += ',';
}

// Opens one piece's values and hands the sink each text the page would parse.
void decode(const Chunk& chunk, const DataKey* key, std::unique_ptr<Opener>& opener, std::string& plain,
            ValueSink& sink, ValueCounts& counts) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        std::string_view text(chunk.bytes.data() + from, chunk.ends[i] - from);
        from = chunk.ends[i];
        if (!chunk.text[i]) continue;
        if (text.substr(0, kPrefix.size()) == kPrefix) {
            ++counts.encrypted;
            if (key && !opener) opener = std::make_unique<Opener>(*key);
            // still encrypted after opening counts as failed, as in the page
            if (!key || !opener->open(text, plain)) {
                ++counts.failed;
                continue;
            }
            text = plain;
            // The page reads the bytes with TextDecoder, which drops a byte order mark.
            if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
                text.remove_prefix(kByteOrderMark.size());
            if (text.substr(0, kPrefix.size()) == kPrefix) {
                ++counts.failed;
                continue;
            }
        }
        sink.text(text);
    }
}

// The bulk read's answer for one piece: the texts the checker vouches for
// as values, the rest as strings for the page to judge.
class AnswerSink final : public ValueSink {
public:
    void text(std::string_view text) override { append_answer_item(items, text); }
    std::string items;  // comma-separated JSON values
};

// A record: an object whose (last) "id" is a text, read strictly.
TextShape shape_of(const json::Strict& checked) {
    if (!checked.vouched) return TextShape::Unparsed;
    return checked.object && checked.key_is_text ? TextShape::Record : TextShape::NotRecord;
}

}  // namespace

bool append_answer_item(std::string& items, std::string_view text) {
    const json::Strict checked = json::check(text, "id");
    switch (shape_of(checked)) {
        case TextShape::Record:
            append_item_start(items);
            if (checked.ascii)
                items.append(text);
            else
                json::append_ascii(text, items);
            return true;
        case TextShape::NotRecord:
            return false;
        case TextShape::Unparsed:
            append_item_start(items);
            items += nlohmann::json(std::string(text))
                         .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
            return true;
    }
    return false;
}

DataKey::~DataKey() {
    if (!bytes_.empty()) sodium_memzero(bytes_.data(), bytes_.size());
}

Result<std::shared_ptr<const DataKey>> read_data_key(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(platform::os_error_text(errno));
    // A file that opens but does not read (a folder) holds no key.
    auto read = platform::read_opened(fd);
    std::vector<unsigned char> bytes;
    if (read) {
        bytes.assign(read.value().begin(), read.value().end());
        sodium_memzero(read.value().data(), read.value().size());
    }
    if (bytes.size() < kMinKeyFileBytes) {
        sodium_memzero(bytes.data(), bytes.size());
        return fail("key file too short");
    }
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
    if (clean.size() % 4 == 0 && !clean.empty() && clean.back() == '=') {
        clean.pop_back();
        if (!clean.empty() && clean.back() == '=') clean.pop_back();
    }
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
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

std::optional<std::string> open_sealed(const DataKey& key, std::string_view stored) {
    Opener opener(key);
    std::string plain;
    if (!opener.open(stored, plain)) return std::nullopt;
    return plain;
}

class ValueOpener::Impl : public Opener {
public:
    using Opener::Opener;
};

ValueOpener::ValueOpener(const DataKey& key) : impl_(std::make_unique<Impl>(key)) {}
ValueOpener::~ValueOpener() = default;
bool ValueOpener::open(std::string_view stored, std::string& plain) { return impl_->open(stored, plain); }

TextShape text_shape(std::string_view text) { return shape_of(json::check(text, "id")); }

namespace {

// The engine of read_values and stream_values: with `deliver`, each piece
// goes to it as soon as it and every piece before it are done, and the
// reading waits while too many pieces are in flight; without, every piece
// is kept in `pieces`.
Result<ValueCounts> read_pieces(sqlite3* db, std::string_view table_key, const DataKey* key,
                                const std::function<std::unique_ptr<ValueSink>()>& make_sink,
                                std::vector<std::unique_ptr<ValueSink>>& pieces,
                                const PieceDelivery* deliver) {
    // Streamed, the rows' order is read first and each value then looked up
    // by its rowid: ordering the values themselves makes SQLite sort the
    // whole collection, values and all, in memory (the store keeps its
    // temporary data there), before the first row comes out.
    using Stmt = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;
    auto prepare = [&](std::string_view sql) -> Result<Stmt> {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
            return fail(sqlite_failure(db));
        return Stmt(raw, sqlite3_finalize);
    };
    auto order = prepare(deliver ? kSelectRecordOrder : kSelectRecordValues);
    if (!order) return fail(order.error());
    Stmt stmt = std::move(order).value();
    sqlite3_bind_text64(stmt.get(), 1, table_key.data(), table_key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    Stmt lookup(nullptr, sqlite3_finalize);
    if (deliver) {
        auto by_rowid = prepare(kSelectRecordByRowid);
        if (!by_rowid) return fail(by_rowid.error());
        lookup = std::move(by_rowid).value();
    }

    // Opening the values is the work: pieces of rows go to the machine's
    // cores while the next rows are still being read, and their sinks come
    // back in row order. A collection of one piece is done here.
    pieces.clear();
    const std::size_t workers = std::max(1u, std::thread::hardware_concurrency());
    // Enough pieces to keep every core busy, and no more: a piece is a few
    // MB of rows and their text, whatever the machine.
    const std::size_t in_flight = std::min<std::size_t>(workers + 2, 10);
    std::deque<Chunk> chunks;
    std::deque<ValueCounts> counted;
    std::deque<bool> done;
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable progress;
    std::size_t handed = 0;     // pieces given to the workers
    std::size_t finished = 0;   // pieces the reading is over for
    std::size_t delivered = 0;  // pieces given to `deliver`
    bool reading = true;
    std::vector<std::thread> threads;
    auto work = [&] {
        std::unique_ptr<Opener> opener;
        std::string plain;
        std::unique_lock lock(mutex);
        for (;;) {
            ready.wait(lock, [&] { return handed < finished || !reading; });
            if (handed == finished) return;
            const std::size_t at = handed++;
            Chunk& chunk = chunks[at];
            ValueSink& sink = *pieces[at];
            ValueCounts& counts = counted[at];
            lock.unlock();
            decode(chunk, key, opener, plain, sink, counts);
            Chunk gone = std::exchange(chunk, Chunk());
            lock.lock();
            done[at] = true;
            progress.notify_all();
        }
    };
    auto stop = [&] {
        {
            std::lock_guard guard(mutex);
            reading = false;
        }
        ready.notify_all();
        for (auto& t : threads) t.join();
        threads.clear();
    };
    // Hands the finished pieces at the front to `deliver`, waiting for the
    // front one while `wait_past` or more are still out.
    auto drain = [&](std::size_t wait_past) {
        if (!deliver) return;
        std::unique_lock lock(mutex);
        for (;;) {
            if (delivered < finished && !done[delivered] && finished - delivered >= wait_past)
                progress.wait(lock, [&] { return done[delivered]; });
            if (delivered == finished || !done[delivered]) return;
            std::unique_ptr<ValueSink> sink = std::move(pieces[delivered]);
            ++delivered;
            lock.unlock();
            (*deliver)(*sink);
            sink.reset();
            lock.lock();
        }
    };
    auto hand_over = [&](Chunk&& chunk) {
        auto sink = make_sink();
        {
            std::lock_guard guard(mutex);
            chunks.push_back(std::move(chunk));
            counted.emplace_back();
            done.push_back(false);
            pieces.push_back(std::move(sink));
            ++finished;
        }
        ready.notify_one();
    };

    ValueCounts total;
    Chunk current;
    current.bytes.reserve(kChunkRows * 1024);
    for (;;) {
        int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            stop();
            return fail(sqlite_failure(db));
        }
        ++total.rows;
        sqlite3_stmt* row = stmt.get();
        if (lookup) {
            sqlite3_reset(lookup.get());
            sqlite3_bind_int64(lookup.get(), 1, sqlite3_column_int64(stmt.get(), 0));
            // Inside the read's one transaction a row listed is a row found.
            if (sqlite3_step(lookup.get()) != SQLITE_ROW) {
                stop();
                return fail(sqlite_failure(db));
            }
            row = lookup.get();
        }
        const bool text = sqlite3_column_type(row, 0) == SQLITE_TEXT;
        const char* data = text ? reinterpret_cast<const char*>(sqlite3_column_text(row, 0)) : nullptr;
        current.add(text, data, text ? static_cast<std::size_t>(sqlite3_column_bytes(row, 0)) : 0);
        if (current.size() == kChunkRows) {
            hand_over(std::move(current));
            current = Chunk();
            current.bytes.reserve(kChunkRows * 1024);
            if (threads.empty())
                for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work);
            drain(in_flight);
        }
    }
    if (threads.empty()) {
        pieces.push_back(make_sink());
        counted.emplace_back();
        done.push_back(true);
        ++finished;
        std::unique_ptr<Opener> opener;
        std::string plain;
        decode(current, key, opener, plain, *pieces.back(), counted.back());
    } else {
        if (current.size() > 0) hand_over(std::move(current));
        stop();
    }
    drain(0);
    if (deliver) pieces.clear();
    for (const ValueCounts& c : counted) {
        total.encrypted += c.encrypted;
        total.failed += c.failed;
    }
    return total;
}

}  // namespace

Result<ValueCounts> read_values(sqlite3* db, std::string_view table_key, const DataKey* key,
                                const std::function<std::unique_ptr<ValueSink>()>& make_sink,
                                std::vector<std::unique_ptr<ValueSink>>& pieces) {
    return read_pieces(db, table_key, key, make_sink, pieces, nullptr);
}

Result<ValueCounts> stream_values(sqlite3* db, std::string_view table_key, const DataKey* key,
                                  const std::function<std::unique_ptr<ValueSink>()>& make_sink,
                                  const PieceDelivery& deliver) {
    std::vector<std::unique_ptr<ValueSink>> pieces;
    return read_pieces(db, table_key, key, make_sink, pieces, &deliver);
}

Result<RecordsAnswer> load_records(sqlite3* db, std::string_view table_key, const DataKey* key) {
    std::vector<std::unique_ptr<ValueSink>> pieces;
    auto read = read_values(
        db, table_key, key, [] { return std::make_unique<AnswerSink>(); }, pieces);
    if (!read) return fail(read.error());

    RecordsAnswer answer;
    answer.rows = read.value().rows;
    answer.encrypted = read.value().encrypted;
    answer.failed = read.value().failed;
    std::size_t size = 64;
    for (const auto& p : pieces) size += static_cast<AnswerSink&>(*p).items.size() + 1;
    answer.json.reserve(size);
    answer.json = "{\"items\":[";
    bool first = true;
    for (auto& p : pieces) {
        auto& items = static_cast<AnswerSink&>(*p).items;
        if (items.empty()) continue;
        if (!first) answer.json += ',';
        answer.json += items;
        first = false;
        std::string().swap(items);
    }
    answer.json += "],\"rows\":" + std::to_string(answer.rows) +
                   ",\"encrypted\":" + std::to_string(answer.encrypted) +
                   ",\"failed\":" + std::to_string(answer.failed) + "}";
    return answer;
}

void in_pieces(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& work) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t pieces = std::min(cores, std::max<std::size_t>(1, n / std::max<std::size_t>(1, grain)));
    const std::size_t step = pieces == 0 ? n : (n + pieces - 1) / pieces;
    std::vector<std::thread> threads;
    threads.reserve(pieces);
    for (std::size_t p = 1; p < pieces; ++p) {
        const std::size_t begin = std::min(n, p * step);
        const std::size_t end = std::min(n, begin + step);
        threads.emplace_back([&work, begin, end] { work(begin, end); });
    }
    work(0, std::min(n, step));
    for (auto& t : threads) t.join();
}

void return_freed_memory(std::size_t answer_bytes) {
    if (answer_bytes < kReturnMemoryFromBytes) return;
    // glibc trims every arena's free pages, not only the top of the heap.
    malloc_trim(0);
}

}  // namespace kestrova::records
