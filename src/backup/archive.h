#pragma once
// The backup's containers on the host: deflate at level 6 spread over the
// machine's cores (one valid stream, as pigz writes it), the .json.gz's
// gzip frame, the backup ZIP as the page lays it out, and the reading of a
// picked .json.gz or ZIP without trusting it: every member inflated with its
// output counted and stopped past its cap, sizes and CRC-32 checked.
//
// Pure functions of bytes in memory; any thread (the deflate starts its own
// helpers and joins them). A refusal says which kind it is and of what; the
// page owns the words for it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::backup::archive {

std::uint32_t crc32_of(std::string_view bytes);

// Raw deflate (no header) of `input` at level 6.
std::string deflate_raw(std::string_view input);

// The gzip file of `input` (one member, no name, time 0).
std::string gzip(std::string_view input);

struct ZipMember {
    std::string name;  // UTF-8
    bool utf8_flag = false;
    std::string_view data;
};

// A ZIP of the members in order, each deflated (method 8), with the given
// MS-DOS time and date in every header; external attributes 0. Nothing when
// a size, an offset or the member count would not fit its field: the
// archive has no ZIP64 records, and a wrapped field is a file no reader
// can open.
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
