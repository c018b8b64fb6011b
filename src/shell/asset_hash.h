#pragma once
// Shared by the build tool that lays out the asset table and by the host that
// reads it, so both place a key in the same slot.
#include <cstdint>
#include <string_view>

namespace kestrova::shell {

constexpr std::uint64_t asset_hash(std::string_view key, std::uint64_t seed) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

}  // namespace kestrova::shell
