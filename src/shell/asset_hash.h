#pragma once
// The perfect hash of the asset table, shared by the build tool that lays the
// table out and by the host that reads it, so both put a key in the same slot.
//
// Hash and displace: one 64-bit hash of the key gives a bucket and two
// factors; the bucket's displacement pair, found by the build tool, turns the
// factors into the key's own slot. A lookup is one hash, one table read and
// one key comparison, whatever the table holds.
#include <cstdint>
#include <string_view>

namespace kestrova::shell {

struct KeyHash {
    std::uint32_t bucket_part;
    std::uint32_t f1;
    std::uint32_t f2;
};

struct Displacement {
    std::uint32_t d1;
    std::uint32_t d2;
};

constexpr std::uint64_t mix64(std::uint64_t h) noexcept {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

constexpr KeyHash asset_hash(std::string_view key, std::uint64_t seed) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ mix64(seed + 0x9e3779b97f4a7c15ULL);
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    const std::uint64_t a = mix64(h);
    const std::uint64_t b = mix64(a ^ 0x94d049bb133111ebULL);
    return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
            static_cast<std::uint32_t>(b)};
}

constexpr std::uint32_t displaced_slot(const KeyHash& h, Displacement d, std::uint32_t slot_count) noexcept {
    return (d.d2 + h.f1 * d.d1 + h.f2) % slot_count;
}

}  // namespace kestrova::shell
