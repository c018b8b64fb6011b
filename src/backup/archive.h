#pragma once
// The backup's containers on the host: deflate at level 6 spread over the
// machine's cores (one valid stream, as pigz writes it), the .json.gz's
// gzip frame, the backup ZIP as the page lays it out, and the reading of a
// picked .json.gz or ZIP without trusting it: every member inflated with its
// output counted and stopped past its cap, sizes and CRC-32 checked.
//
// Pure functions of bytes in memory and writers into an Output; any thread
// (the deflate starts its own helpers and joins them). A refusal says which
// kind it is and of what; the page owns the words for it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::backup::archive {

std::uint32_t crc32_of(std::string_view bytes);

// Where a file goes as it is written: appended to, with bytes already
// written patched in place (a ZIP's local header once its member is done).
// The first failure is kept and every later write skipped; the writer reads
// `error()` once it is done.
class Output {
public:
    virtual ~Output() = default;
    void write(std::string_view bytes);
    void write_at(std::uint64_t offset, std::string_view bytes);
    std::uint64_t size() const { return size_; }
    const std::optional<std::string>& error() const { return error_; }

protected:
    // An error text, or nothing when the bytes went out.
    virtual std::optional<std::string> append(std::string_view bytes) = 0;
    virtual std::optional<std::string> overwrite(std::uint64_t offset, std::string_view bytes) = 0;

private:
    std::uint64_t size_ = 0;
    std::optional<std::string> error_;
};

// A file held in memory (small files and tests).
class StringOutput final : public Output {
public:
    std::string bytes;

protected:
    std::optional<std::string> append(std::string_view b) override;
    std::optional<std::string> overwrite(std::uint64_t offset, std::string_view b) override;
};

// Raw deflate at level 6 written as its input arrives: the input is cut in
// 1 MiB pieces, each primed with the 32 KiB before it and deflated on the
// machine's cores a batch at a time, so at most a few MiB per core are held
// whatever the input's size. The bytes do not depend on how the input was
// fed.
class DeflateStream {
public:
    explicit DeflateStream(Output& out) : out_(out) {}
    void feed(std::string_view input);
    void finish();
    std::uint64_t in() const { return in_; }
    std::uint64_t out() const { return written_; }
    std::uint32_t crc() const { return crc_; }

private:
    void compress(std::size_t blocks, bool final);
    Output& out_;
    std::string window_;   // the 32 KiB of input before `pending_`
    std::string pending_;  // input not deflated yet
    std::uint64_t in_ = 0;
    std::uint64_t written_ = 0;
    std::uint32_t crc_ = 0;
};

// Raw deflate (no header) of `input` at level 6.
std::string deflate_raw(std::string_view input);

// The .json.gz frame around a DeflateStream (one member, no name, time 0).
class GzipWriter {
public:
    explicit GzipWriter(Output& out);
    void feed(std::string_view input) { deflate_.feed(input); }
    void finish();

private:
    Output& out_;
    DeflateStream deflate_;
};

// The gzip file of `input`.
std::string gzip(std::string_view input);

struct ZipMember {
    std::string name;  // UTF-8
    bool utf8_flag = false;
    std::string_view data;
};

// The backup ZIP written member by member: each deflated (method 8) as it
// is fed, its local header patched with the CRC-32 and sizes once it ends,
// the given MS-DOS time and date in every header, external attributes 0.
// `finish` is false when a size, an offset or the member count would not
// fit its field: the archive has no ZIP64 records, and a wrapped field is a
// file no reader can open.
class ZipWriter {
public:
    ZipWriter(Output& out, std::uint16_t dos_time, std::uint16_t dos_date)
        : out_(out), time_(dos_time), date_(dos_date) {}
    void begin(const std::string& name, bool utf8_flag);
    void feed(std::string_view data);
    void end();
    void add(const ZipMember& m) {
        begin(m.name, m.utf8_flag);
        feed(m.data);
        end();
    }
    bool finish();
    // False once a member or an offset is past what the ZIP can state.
    bool fits() const { return fits_; }

private:
    Output& out_;
    std::uint16_t time_;
    std::uint16_t date_;
    std::string central_;
    std::size_t count_ = 0;
    bool fits_ = true;
    struct Open {
        std::string name;
        std::uint32_t flags = 0;
        std::uint64_t offset = 0;
        std::unique_ptr<DeflateStream> deflate;
    };
    std::optional<Open> open_;
};

// A ZIP of the members in order; nothing when it would not fit (see ZipWriter).
std::optional<std::string> zip(const std::vector<ZipMember>& members, std::uint16_t dos_time,
                               std::uint16_t dos_date);

// ---- reading ----

// Why a picked file is refused. The kinds are the page's.
struct Refusal {
    std::string kind;    // "too-large", "truncated", "crc", "size", "damaged", "not-gzip", "not-zip",
                         // "bad-zip", "zip-truncated", "duplicate-member", "unsupported", "no-backup"
    std::string member;  // the ZIP member it is about, if any
};

template <typename T>
struct Read {
    std::optional<T> value;
    Refusal refusal;
    explicit operator bool() const { return value.has_value(); }
};

// A gzip file's content, at most `cap` bytes; the trailer's CRC-32 and size
// must match what inflated.
Read<std::string> gunzip(std::string_view file, std::size_t cap);

struct ZipEntry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;
    std::uint32_t size = 0;
    std::uint32_t local_offset = 0;
};

struct ZipIndex {
    std::map<std::string, ZipEntry> entries;
};

// The central directory; refuses what is not a whole ZIP and a ZIP that
// names one member twice.
Read<ZipIndex> zip_index(std::string_view file);

// One member's bytes, never more than its declared size: a member declared
// past `limit` is refused "too-large" before any work, one that inflates
// past what it declared "size", a wrong CRC-32 "crc".
Read<std::string> zip_member(std::string_view file, const ZipEntry& entry, std::size_t limit);

}  // namespace kestrova::backup::archive
