#include "shell/assets.h"

#include <brotli/decode.h>

#include "shell/asset_hash.h"

namespace kestrova::shell {

const AssetEntry* AssetTable::find(std::string_view key) const noexcept {
    if (slots.empty()) return nullptr;
    auto slot = slots[asset_hash(key, seed) & (slots.size() - 1)];
    if (slot < 0 || static_cast<std::size_t>(slot) >= entries.size()) return nullptr;
    const AssetEntry& e = entries[static_cast<std::size_t>(slot)];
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
    if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != expected_size) return std::nullopt;
    return out;
}

}  // namespace kestrova::shell
