#pragma once
// UTF-8 and base64 helpers shared by the bridges.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::platform {

// Appends a code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, std::uint32_t cp);
// Appends a code point (at most U+10FFFF) as UTF-16: one unit, or a pair.
void append_utf16(std::u16string& out, std::uint32_t cp);

bool utf8_valid(std::string_view bytes);

// Decodes as a browser's TextDecoder does: each maximal invalid subpart
// becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Removes Unicode white space (the White_Space property) at both ends of
// valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

// Standard padded base64.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kestrova::platform
