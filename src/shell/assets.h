#pragma once
// The web application's files, compressed with Brotli at build time and
// carried in the program's read-only data. Nothing is decompressed until a
// request asks for it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/asset_hash.h"

namespace kestrova::shell {

struct AssetEntry {
    std::string_view path;      // from the web root, always beginning with "/"
    const unsigned char* data;  // Brotli stream
    std::size_t size;
    std::size_t original_size;
};

// A perfect hash over the keys (asset_hash.h): one hash, one slot, one
// comparison. entries[i] is the key whose displaced slot is i.
struct AssetTable {
    std::span<const AssetEntry> entries;
    std::span<const Displacement> displacements;  // one per bucket
    std::uint64_t seed = 0;

    const AssetEntry* find(std::string_view key) const noexcept;
    // Lookup with the key normalised to begin with "/", answered decompressed.
    std::optional<std::string> get(std::string_view key) const;
};

struct PageHashes {
    std::string_view page;
    std::span<const std::string_view> sources;
};

// Script digests for the policy: one per script asset, plus the inline
// scripts of each HTML page, each written as 'sha256-<base64>'.
struct CspHashList {
    std::span<const std::string_view> global_scripts;
    std::span<const PageHashes> pages;
};

struct EmbeddedAssets {
    AssetTable table;
    CspHashList hashes;
};

// Defined by the generated source of the build.
const EmbeddedAssets& generated_embedded_assets() noexcept;

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                             std::size_t expected_size);

}  // namespace kestrova::shell
