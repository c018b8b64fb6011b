#pragma once
// The system's cryptographic random source (libsodium).
#include <cstddef>
#include <span>
#include <string>

namespace kestrova::platform {

void random_bytes(std::span<unsigned char> out);

// n letters and digits, for names of our temporary files ("XXXXXX").
std::string random_name_suffix(std::size_t n = 6);

// A version-4 UUID, RFC 4122 variant, lower-case 8-4-4-4-12.
std::string uuid_v4();

// Formats 16 bytes as a UUID after setting the version and variant bits;
// separate so the bit handling can be checked with fixed bytes.
std::string format_uuid_v4(std::span<const unsigned char, 16> bytes);

}  // namespace kestrova::platform
