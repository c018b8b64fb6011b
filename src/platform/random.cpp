/*
 * Draws random bytes from libsodium and shapes them into name suffixes and version 4 UUIDs. Both
 * go through random_bytes, which initialises the library on each call, so callers need no set-up,
 * and throws if that fails.
 */
#include "platform/random.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace kestrova::platform {

void random_bytes(std::span<unsigned char> out) {
    // sodium_init is idempotent and safe to call from several threads.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    randombytes_buf(out.data(), out.size());
}

std::string random_name_suffix(std::size_t n) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string bytes(n, '\0');
    random_bytes(std::span(reinterpret_cast<unsigned char*>(bytes.data()), n));
    std::string out;
    out.reserve(n);
    // The subtraction leaves out the terminating NUL, so 62 characters remain: byte 200 gives
    // index 14, 'O'.
    for (char b : bytes) out += kChars[static_cast<unsigned char>(b) % (sizeof kChars - 1)];
    return out;
}

std::string format_uuid_v4(std::span<const unsigned char, 16> bytes) {
    std::array<unsigned char, 16> b;
    std::copy(bytes.begin(), bytes.end(), b.begin());
    // The high half of byte 6 becomes 4 and the top two bits of byte 8 become 10, so 0xFF turns
    // into 0x4F and 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0x0f];
    }
    return out;
}

std::string uuid_v4() {
    std::array<unsigned char, 16> b;
    random_bytes(b);
    return format_uuid_v4(b);
}

}  // namespace kestrova::platform
