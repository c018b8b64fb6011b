/*
 * Finds an embedded file by its hashed path and decompresses it into a fresh string on each `get`,
 * keeping no cache.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

namespace kestrova::shell {

const AssetEntry* AssetTable::find(std::string_view key) const noexcept {
    // Both sizes are divisors below, so an empty table has to leave here.
    if (entries.empty() || displacements.empty()) return nullptr;
    const KeyHash h = asset_hash(key, seed);
    const Displacement d = displacements[h.bucket_part % displacements.size()];
    const AssetEntry& e = entries[displaced_slot(h, d, static_cast<std::uint32_t>(entries.size()))];
    // An unknown key also lands in some slot; only this comparison tells it from a stored one.
    return e.path == key ? &e : nullptr;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
    const AssetEntry* e = nullptr;
    if (!key.empty() && key.front() == '/') {
        e = find(key);
    } else {
        std::string k = "/";
        k += key;
        e = find(k);
    }
    if (!e) return std::nullopt;
    return brotli_decompress(e->data, e->size, e->original_size);
}

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                             std::size_t expected_size) {
    std::string out(expected_size, '\0');
    std::size_t out_size = expected_size;
    auto r = BrotliDecoderDecompress(size, data, &out_size, reinterpret_cast<uint8_t*>(out.data()));
    // A stream that decodes to fewer bytes than recorded is refused too, so no zero-padded tail is
    // handed out.
    if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != expected_size) return std::nullopt;
    return out;
}

}  // namespace kestrova::shell
