/*
 * Writes and reads gzip and ZIP bytes on top of zlib's raw deflate. On the way out, DeflateStream
 * gathers input in pending_, compresses it in batches on helper threads and hands the pieces in
 * order to an Output; GzipWriter and ZipWriter put their headers and trailers around that stream.
 * They take the CRC and byte counts from it, so the stream has to be finished before those fields
 * are written. On the way in, gunzip and zip_member locate the deflate data, inflate it through
 * inflate_bounded and compare the result with the stored CRC and size. zip_index supplies the
 * entries zip_member works from.
 */
#include "backup/archive.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/text.h"

namespace kestrova::backup::archive {
namespace {

constexpr int kLevel = 6;
constexpr std::size_t kBlock = std::size_t{1} << 20;  // input per helper's piece of deflate
// The farthest back a deflate match can reach, so priming a piece with more than this would gain
// nothing.
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kOutStep = std::size_t{64} * 1024;  // inflated output counted in steps of this

// Little-endian, as gzip and ZIP store numbers; bits above the low 16 are dropped, so callers
// check ranges first where a wrapped value would matter.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Does no bounds check: the caller must know that at + 1 lies inside b. The cast to unsigned char
// keeps bytes from 0x80 up from being sign-extended into the higher bits.
std::uint32_t get16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}
std::uint32_t get32(std::string_view b, std::size_t at) { return get16(b, at) | (get16(b, at + 2) << 16); }

// One piece of the stream: raw deflate of `block`, primed with the 32 KiB
// before it, ended by a sync flush (byte-aligned, not final) or, for the
// last piece, by the final block.
std::string deflate_piece(std::string_view dictionary, std::string_view block, bool last) {
    z_stream s{};
    // Negative window bits ask zlib for raw deflate without a header or checksum of its own, which
    // is what lets separately made pieces be joined into one stream.
    if (deflateInit2(&s, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    if (!dictionary.empty())
        deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dictionary.data()),
                             static_cast<uInt>(dictionary.size()));
    // The extra 64 bytes leave room for the flush marker; if the guess is still short, the loop
    // below doubles the buffer.
    std::string out(deflateBound(&s, static_cast<uLong>(block.size())) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    s.avail_in = static_cast<uInt>(block.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        // Set again on each turn because resize may have moved the buffer; total_out is where the
        // previous turn stopped.
        s.next_out = reinterpret_cast<Bytef*>(out.data() + s.total_out);
        s.avail_out = static_cast<uInt>(out.size() - s.total_out);
        const int rc = deflate(&s, flush);
        if (last && rc == Z_STREAM_END) break;
        // Input used up is not enough to stop: zlib may still hold output when the buffer is
        // exactly full. Space left over shows that the flush is complete.
        if (!last && s.avail_in == 0 && s.avail_out != 0) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        out.resize(out.size() * 2);
    }
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Truncated means the input ran out before the final block, TooLarge that the cap was hit, Damaged
// that zlib could not go on.
enum class Inflated { Whole, TooLarge, Truncated, Damaged };

// Raw deflate from `input` into `out`, stopping before the output passes
// `cap`; answers where the stream ended in the input.
Inflated inflate_bounded(std::string_view input, std::size_t cap, std::string& out, std::size_t& used) {
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) return Inflated::Damaged;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    s.avail_in = static_cast<uInt>(input.size());
    char step[kOutStep];
    Inflated result = Inflated::Truncated;
    for (;;) {
        s.next_out = reinterpret_cast<Bytef*>(step);
        s.avail_out = sizeof step;
        const int rc = inflate(&s, Z_NO_FLUSH);
        const std::size_t got = sizeof step - s.avail_out;
        if (got > 0) {
            // Tested before the append, so out never grows past cap, and reaching it exactly is
            // allowed. With a cap of 100000, a step of 65536 and one of 34464 pass; one byte more
            // is refused.
            if (out.size() + got > cap) {
                result = Inflated::TooLarge;
                break;
            }
            out.append(step, got);
        }
        // Looked at after the output is taken, since the call that reaches the end of the stream
        // can also deliver its last bytes.
        if (rc == Z_STREAM_END) {
            result = Inflated::Whole;
            break;
        }
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
            result = Inflated::Damaged;
            break;
        }
        if (rc == Z_BUF_ERROR || (s.avail_in == 0 && got == 0)) {
            result = Inflated::Truncated;
            break;
        }
    }
    // Input past the final block stays unread in avail_in, which is how gunzip finds where its
    // trailer begins.
    used = input.size() - s.avail_in;
    inflateEnd(&s);
    return result;
}

// Leaves value empty, so the returned Read tests false and the caller finds the reason in refusal.
template <typename T>
Read<T> refuse(std::string kind, std::string member = {}) {
    Read<T> r;
    r.refusal = {std::move(kind), std::move(member)};
    return r;
}

}  // namespace

namespace {
// Pieces deflated side by side: one per core, at most eight, so a batch
// holds a few MB on any machine.
std::size_t batch_pieces() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); }
}  // namespace

std::uint32_t crc32_of(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t at = 0;
    while (at < bytes.size()) {
        // zlib takes lengths as a 32-bit uInt, so longer input goes through in slices of at most 1
        // GiB; the running CRC makes the result the same as in one call.
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n));
        at += n;
    }
    return static_cast<std::uint32_t>(crc);
}

void Output::write(std::string_view bytes) {
    if (error_ || bytes.empty()) return;
    error_ = append(bytes);
    // Counts what was accepted, so size() can serve as the file offset of the next append, as
    // ZipWriter uses it.
    if (!error_) size_ += bytes.size();
}

void Output::write_at(std::uint64_t offset, std::string_view bytes) {
    if (error_) return;
    // Patches leave size_ alone: they replace bytes already written and add none.
    error_ = overwrite(offset, bytes);
}

std::optional<std::string> StringOutput::append(std::string_view b) {
    bytes.append(b);
    return std::nullopt;
}

std::optional<std::string> StringOutput::overwrite(std::uint64_t offset, std::string_view b) {
    // Replaces as many bytes as it inserts, so the length and everything after the patch stay in
    // place as long as the range was already written.
    bytes.replace(static_cast<std::size_t>(offset), b.size(), b);
    return std::nullopt;
}

void DeflateStream::feed(std::string_view input) {
    in_ += input.size();
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t n = std::min<std::size_t>(input.size() - at, 1u << 30);
        // The CRC runs over the uncompressed input in arrival order, before any of it is split
        // among threads.
        crc_ = static_cast<std::uint32_t>(
            crc32(crc_, reinterpret_cast<const Bytef*>(input.data() + at), static_cast<uInt>(n)));
        at += n;
    }
    // A batch is one piece per core; a piece is deflated only once input
    // follows it, since the last piece ends the stream.
    const std::size_t helpers = batch_pieces();
    while (!input.empty()) {
        // Fills pending_ to one byte more than a full batch, so a batch deflated here is known not
        // to be the last. With 4 helpers, 4194305 bytes gather, 4194304 are deflated and 1 stays
        // for later input or finish.
        const std::size_t room = helpers * kBlock + 1 - std::min(pending_.size(), helpers * kBlock);
        const std::size_t n = std::min(room, input.size());
        pending_.append(input.substr(0, n));
        input.remove_prefix(n);
        if (pending_.size() > helpers * kBlock) compress(helpers, false);
    }
}

void DeflateStream::finish() {
    const std::size_t helpers = batch_pieces();
    // Rounds up, so 2.5 MiB pending makes 3 pieces, the last half full. At least one piece is made
    // even for empty input, because the stream still needs its final block. Call finish once,
    // after the last feed.
    std::size_t blocks = std::max<std::size_t>(1, (pending_.size() + kBlock - 1) / kBlock);
    while (blocks > helpers) {
        compress(helpers, false);
        blocks -= helpers;
    }
    compress(blocks, true);
}

// Deflates the first `blocks` pieces of pending_, writes them out and drops them from pending_.
// With `final` set, the last piece closes the stream.
void DeflateStream::compress(std::size_t blocks, bool final) {
    std::vector<std::string> out(blocks);
    const std::string_view input(pending_);
    auto piece = [&](std::size_t i) {
        const std::size_t start = std::min(i * kBlock, input.size());
        const std::size_t length = std::min(kBlock, input.size() - start);
        std::string_view dictionary;
        std::string primed;
        // Later pieces take their dictionary straight from pending_: piece 1 starts at 1048576 and
        // is primed with the bytes from 1015808 on. A reader needs no dictionary, since by then it
        // has just inflated those same bytes.
        if (start >= kWindow) {
            dictionary = input.substr(start - kWindow, kWindow);
        } else if (start > 0) {
            primed = window_.substr(window_.size() - std::min(window_.size(), kWindow - start));
            primed.append(input.substr(0, start));
            dictionary = primed;
        } else {
            // The first piece of a batch follows the previous batch, whose tail is kept in
            // window_; at the start of the stream that is empty and nothing is primed.
            dictionary = window_;
        }
        out[i] = deflate_piece(dictionary, input.substr(start, length), final && i + 1 == blocks);
    };
    // A single piece runs on the calling thread and saves starting a helper.
    if (blocks == 1) {
        piece(0);
    } else {
        // The counter hands each index to one thread, so each out[i] has a single writer and no
        // lock is needed. pending_ and window_ are just read until the joins below.
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (std::size_t h = 0; h < blocks; ++h)
            threads.emplace_back([&] {
                for (std::size_t i = next++; i < blocks; i = next++) piece(i);
            });
        for (auto& t : threads) t.join();
    }
    // Written in index order whichever thread finished first, because the pieces form one stream
    // only in input order. The swap frees each piece's memory as soon as it is out.
    for (auto& o : out) {
        out_.write(o);
        written_ += o.size();
        std::string().swap(o);
    }
    const std::size_t used = std::min(blocks * kBlock, pending_.size());
    // The tail has to be saved before the erase below, or the next batch's first piece would have
    // nothing to be primed with.
    if (used >= kWindow) {
        window_.assign(pending_, used - kWindow, kWindow);
    } else {
        window_.append(pending_, 0, used);
        if (window_.size() > kWindow) window_.erase(0, window_.size() - kWindow);
    }
    pending_.erase(0, used);
}

std::string deflate_raw(std::string_view input) {
    StringOutput out;
    DeflateStream deflate(out);
    deflate.feed(input);
    deflate.finish();
    return std::move(out.bytes);
}

GzipWriter::GzipWriter(Output& out) : out_(out), deflate_(out) {
    // The header goes out on construction, so the Output must already stand where the gzip file
    // begins. The explicit length is needed because the literal holds zero bytes; without it the
    // view would end after 3 bytes.
    out_.write(std::string_view("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10));
}

void GzipWriter::finish() {
    deflate_.finish();
    std::string trailer;
    put32(trailer, deflate_.crc());
    // The field holds the length modulo 2^32: 5 GiB of input is stored as 1073741824. gunzip masks
    // its own count the same way before comparing.
    put32(trailer, static_cast<std::uint32_t>(deflate_.in() & 0xFFFFFFFFu));
    out_.write(trailer);
}

std::string gzip(std::string_view input) {
    StringOutput out;
    GzipWriter writer(out);
    writer.feed(input);
    writer.finish();
    return std::move(out.bytes);
}

namespace {
constexpr std::uint64_t kField32 = 0xFFFFFFFFu;
}

// One member is open at a time: end must come before the next begin, which replaces open_. The
// offset is noted before the header is written, for the later patch and the central directory.
void ZipWriter::begin(const std::string& name, bool utf8_flag) {
    if (out_.size() > kField32) fits_ = false;
    Open m;
    m.name = name;
    m.flags = utf8_flag ? 0x0800 : 0;
    m.offset = out_.size();
    std::string header;
    put32(header, 0x04034b50);
    put16(header, 20);
    put16(header, m.flags);
    put16(header, 8);
    put16(header, time_);
    put16(header, date_);
    put32(header, 0);  // CRC-32 and sizes: patched once the member ends
    put32(header, 0);
    put32(header, 0);
    put16(header, static_cast<std::uint32_t>(name.size()));
    put16(header, 0);
    header += name;
    out_.write(header);
    // Held by pointer because DeflateStream has a reference member and cannot be assigned, while
    // Open must be movable into open_.
    m.deflate = std::make_unique<DeflateStream>(out_);
    open_ = std::move(m);
}

void ZipWriter::feed(std::string_view data) {
    if (open_) open_->deflate->feed(data);
}

void ZipWriter::end() {
    // Without an open member this does nothing, which lets finish call it unconditionally.
    if (!open_) return;
    Open m = std::move(*open_);
    open_.reset();
    // Flushes the remaining input first; the CRC and both counts read below are final only after
    // this.
    m.deflate->finish();
    const std::uint64_t size = m.deflate->in();
    const std::uint64_t packed = m.deflate->out();
    if (size > kField32 || packed > kField32) fits_ = false;
    std::string sizes;
    put32(sizes, m.deflate->crc());
    put32(sizes, static_cast<std::uint32_t>(packed));
    put32(sizes, static_cast<std::uint32_t>(size));
    // The CRC field follows the signature (4 bytes) and five 2-byte fields, hence 14. The CRC,
    // packed size and full size lie side by side there, so one 12-byte patch fills them, and the
    // same bytes are reused in the central record.
    out_.write_at(m.offset + 14, sizes);
    // The member's directory record is collected in central_, as the directory has to follow the
    // last member's data.
    put32(central_, 0x02014b50);
    put16(central_, 20);
    put16(central_, 20);
    put16(central_, m.flags);
    put16(central_, 8);
    put16(central_, time_);
    put16(central_, date_);
    central_ += sizes;
    put16(central_, static_cast<std::uint32_t>(m.name.size()));
    put16(central_, 0);  // extra
    put16(central_, 0);  // comment
    put16(central_, 0);  // disk
    put16(central_, 0);  // internal attributes
    put32(central_, 0);  // external attributes
    put32(central_, static_cast<std::uint32_t>(m.offset));
    central_ += m.name;
    ++count_;
}

// On false no directory is written, so the output is not a usable ZIP. True speaks for the field
// limits alone; whether the bytes went out is in the Output's error().
bool ZipWriter::finish() {
    end();
    if (count_ > 0xFFFFu || out_.size() > kField32 || central_.size() > kField32) fits_ = false;
    if (!fits_) return false;
    // Both values are taken before the tail is built: the directory starts where the members end,
    // and its size must not include the end record appended to it.
    const auto directory_at = static_cast<std::uint32_t>(out_.size());
    const auto directory_size = static_cast<std::uint32_t>(central_.size());
    std::string tail = std::move(central_);
    put32(tail, 0x06054b50);
    put16(tail, 0);
    put16(tail, 0);
    put16(tail, static_cast<std::uint32_t>(count_));
    put16(tail, static_cast<std::uint32_t>(count_));
    put32(tail, directory_size);
    put32(tail, directory_at);
    put16(tail, 0);
    out_.write(tail);
    return true;
}

std::optional<std::string> zip(const std::vector<ZipMember>& members, std::uint16_t dos_time,
                               std::uint16_t dos_date) {
    if (members.size() > 0xFFFFu) return std::nullopt;
    StringOutput out;
    ZipWriter writer(out, dos_time, dos_date);
    for (const auto& m : members) {
        writer.add(m);
        // Stops at the first member that breaks a limit instead of deflating the rest for nothing.
        if (!writer.fits()) return std::nullopt;
    }
    if (!writer.finish()) return std::nullopt;
    return std::move(out.bytes);
}

Read<std::string> gunzip(std::string_view file, std::size_t cap) {
    if (file.size() >= 2 &&
        (static_cast<unsigned char>(file[0]) != 0x1f || static_cast<unsigned char>(file[1]) != 0x8b))
        return refuse<std::string>("not-gzip");
    // Header (10) + empty deflate (2) + trailer (8).
    if (file.size() < 18) return refuse<std::string>("truncated");
    if (static_cast<unsigned char>(file[2]) != 8) return refuse<std::string>("not-gzip");
    const auto flags = static_cast<unsigned char>(file[3]);
    std::size_t at = 10;
    // Skips a zero-terminated header field. If `at` already lies past the end, because an extra
    // field claimed too much, find gives npos and the file is refused as truncated.
    auto past_zero = [&]() {
        const auto nul = file.find('\0', at);
        if (nul == std::string_view::npos) return false;
        at = nul + 1;
        return true;
    };
    // The optional fields are passed in the order gzip lays them out: extra, name, comment, header
    // CRC. Each one starts where the one before it ended, so these tests cannot be reordered.
    if (flags & 0x04) {
        if (at + 2 > file.size()) return refuse<std::string>("truncated");
        at += 2 + get16(file, at);
    }
    if ((flags & 0x08) && !past_zero()) return refuse<std::string>("truncated");
    if ((flags & 0x10) && !past_zero()) return refuse<std::string>("truncated");
    if (flags & 0x02) at += 2;
    if (at > file.size()) return refuse<std::string>("truncated");
    std::string out;
    std::size_t used = 0;
    switch (inflate_bounded(file.substr(at), cap, out, used)) {
        case Inflated::TooLarge:
            return refuse<std::string>("too-large");
        case Inflated::Truncated:
            return refuse<std::string>("truncated");
        case Inflated::Damaged:
            return refuse<std::string>("damaged");
        case Inflated::Whole:
            break;
    }
    // What follows the deflate data must be exactly the 8-byte trailer. For the smallest file, 18
    // - 10 - 2 leaves 8.
    const std::size_t rest = file.size() - at - used;
    if (rest < 8) return refuse<std::string>("truncated");
    // Anything after the trailer is not a file this program or a common tool wrote.
    if (rest > 8) return refuse<std::string>("damaged");
    if (get32(file, file.size() - 8) != crc32_of(out)) return refuse<std::string>("crc");
    if (get32(file, file.size() - 4) != static_cast<std::uint32_t>(out.size() & 0xFFFFFFFFu))
        return refuse<std::string>("size");
    Read<std::string> r;
    r.value = std::move(out);
    return r;
}

Read<ZipIndex> zip_index(std::string_view file) {
    std::size_t eocd = std::string_view::npos;
    if (file.size() >= 22) {
        // The end record is 22 bytes plus a comment of at most 65535, so its signature cannot
        // start any earlier than this.
        const std::size_t lowest = file.size() - 22 > 65535 ? file.size() - 22 - 65535 : 0;
        // Searches backwards and takes the signature nearest the end. The decrement in the
        // condition makes the first index tried size - 22 and the last one `lowest`, even when
        // that is 0: a 100-byte file is tried from 78 down to 0.
        for (std::size_t i = file.size() - 22 + 1; i-- > lowest;) {
            if (get32(file, i) == 0x06054b50) {
                eocd = i;
                break;
            }
        }
    }
    if (eocd == std::string_view::npos) return refuse<ZipIndex>("not-zip");
    const std::uint32_t count = get16(file, eocd + 10);
    std::size_t at = get32(file, eocd + 16);
    ZipIndex index;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Checks the 46 fixed bytes before any field is read, so a directory offset or a length
        // that leads outside the file ends in a refusal.
        if (at + 46 > file.size() || get32(file, at) != 0x02014b50) return refuse<ZipIndex>("bad-zip");
        const std::size_t name_length = get16(file, at + 28);
        const std::size_t extra = get16(file, at + 30);
        const std::size_t comment = get16(file, at + 32);
        ZipEntry e;
        e.name = platform::utf8_lossy(file.substr(at + 46, std::min(name_length, file.size() - (at + 46))));
        // Compared after the conversion to UTF-8, so two names with different raw bytes that
        // convert to the same text also count as duplicates.
        if (index.entries.count(e.name)) return refuse<ZipIndex>("duplicate-member", e.name);
        e.method = static_cast<std::uint16_t>(get16(file, at + 10));
        e.crc = get32(file, at + 16);
        e.compressed = get32(file, at + 20);
        e.size = get32(file, at + 24);
        e.local_offset = get32(file, at + 42);
        index.entries.emplace(e.name, e);
        // The three variable parts follow the fixed 46 bytes; with a 10-byte name and neither
        // extra nor comment, the next record is 56 bytes on.
        at += 46 + name_length + extra + comment;
    }
    Read<ZipIndex> r;
    r.value = std::move(index);
    return r;
}

Read<std::string> zip_member(std::string_view file, const ZipEntry& entry, std::size_t limit) {
    const std::size_t at = entry.local_offset;
    if (at + 30 > file.size() || get32(file, at) != 0x04034b50)
        return refuse<std::string>("bad-zip", entry.name);
    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the directory's. The sizes and the CRC come from the entry.
    const std::size_t start = at + 30 + get16(file, at + 26) + get16(file, at + 28);
    const std::size_t end = start + entry.compressed;
    if (end > file.size()) return refuse<std::string>("zip-truncated", entry.name);
    if (entry.size > limit) return refuse<std::string>("too-large", entry.name);
    const std::string_view raw = file.substr(start, entry.compressed);
    std::string out;
    if (entry.method == 0) {
        if (raw.size() != entry.size) return refuse<std::string>("size", entry.name);
        out.assign(raw);
    } else if (entry.method == 8) {
        std::size_t used = 0;
        // The declared size serves as the cap, so a member that inflates to more is stopped early;
        // one that inflates to less is caught by the comparison after the branches.
        switch (inflate_bounded(raw, entry.size, out, used)) {
            case Inflated::TooLarge:
                return refuse<std::string>("size", entry.name);
            case Inflated::Truncated:
                return refuse<std::string>("truncated", entry.name);
            case Inflated::Damaged:
                return refuse<std::string>("damaged", entry.name);
            case Inflated::Whole:
                break;
        }
    } else {
        return refuse<std::string>("unsupported", entry.name);
    }
    if (out.size() != entry.size) return refuse<std::string>("size", entry.name);
    if (crc32_of(out) != entry.crc) return refuse<std::string>("crc", entry.name);
    Read<std::string> r;
    r.value = std::move(out);
    return r;
}

}  // namespace kestrova::backup::archive
