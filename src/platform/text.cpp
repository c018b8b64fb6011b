/*
 * Checks, repairs and trims UTF-8, writes code points as UTF-8 or UTF-16, and converts base64
 * through libsodium. One decoder serves both checking and repair: it passes each code point to the
 * caller's emit and answers whether the input was well formed. Trimming reads characters directly
 * instead and relies on its input being valid UTF-8 already.
 */
#include "platform/text.h"

#include <sodium.h>

#include <cstdint>

namespace kestrova::platform {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// The WHATWG UTF-8 decoder; calls emit with each code point, U+FFFD for
// every maximal invalid subpart. Answers false if anything was invalid.
template <typename Emit>
bool decode(std::string_view bytes, Emit emit) {
    bool clean = true;
    std::uint32_t cp = 0;
    // needed is the number of continuation bytes the lead byte calls for, 0 between characters;
    // seen counts those read.
    int needed = 0, seen = 0;
    // The range allowed for the next continuation byte, narrowed by some lead bytes.
    unsigned lower = 0x80, upper = 0xBF;
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            ++i;
            if (b <= 0x7F) {
                emit(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                // After E0 a byte below A0 would be an overlong form; after ED one above 9F would
                // be a surrogate (U+D800 to U+DFFF).
                if (b == 0xE0) lower = 0xA0;
                if (b == 0xED) upper = 0x9F;
                needed = 2;
                cp = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                // After F0 a byte below 90 would be overlong; after F4 one above 8F would pass
                // U+10FFFF.
                if (b == 0xF0) lower = 0x90;
                if (b == 0xF4) upper = 0x8F;
                needed = 3;
                cp = b & 0x07;
            } else {
                // 80 to C1 and F5 to FF cannot start a character, so each gets its own
                // replacement.
                clean = false;
                emit(kReplacement);
            }
            continue;
        }
        if (b < lower || b > upper) {
            // The byte starts over; it is not consumed here.
            cp = 0;
            // In E2 82 41 the 41 breaks the sequence: one U+FFFD stands for E2 82, then 41 is read
            // again as a lead byte and gives 'A'.
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            clean = false;
            emit(kReplacement);
            continue;
        }
        ++i;
        // The narrowed range holds for the first continuation byte only.
        lower = 0x80;
        upper = 0xBF;
        // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        if (++seen == needed) {
            emit(cp);
            cp = 0;
            needed = seen = 0;
        }
    }
    // The input ended inside a character; the unfinished part gives one replacement.
    if (needed != 0) {
        clean = false;
        emit(kReplacement);
    }
    return clean;
}

// Zero-width characters such as U+200B are not counted as space.
bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length of the UTF-8 sequence starting with lead byte b (valid text).
std::size_t sequence_length(unsigned char b) {
    if (b < 0x80) return 1;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    return 4;
}

// n must be the length of the sequence at i and lie within s; neither is checked here.
std::uint32_t code_point_at(std::string_view s, std::size_t i, std::size_t n) {
    auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k])); };
    switch (n) {
        case 1:
            return b(0);
        case 2:
            return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default:
            return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

}  // namespace

// The caller must pass a valid code point, as no range is checked. U+20AC takes the three-byte
// branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_utf16(std::u16string& out, std::uint32_t cp) {
    if (cp >= 0x10000) {
        // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits give
        // D83D and lower ten bits DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

bool utf8_valid(std::string_view bytes) {
    return decode(bytes, [](std::uint32_t) {});
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    // Only a starting size: a single invalid byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    decode(bytes, [&](std::uint32_t cp) { append_utf8(out, cp); });
    return out;
}

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto n = sequence_length(static_cast<unsigned char>(text[start]));
        // The length test comes first so that a character cut off at the end is never read past
        // the view.
        if (start + n > text.size() || !is_white_space(code_point_at(text, start, n))) break;
        start += n;
    }
    std::size_t end = text.size();
    // Stops at start, so text made only of spaces gives an empty view. The result points into the
    // caller's bytes and lives no longer than they do.
    while (end > start) {
        // Step back to the lead byte of the last character.
        std::size_t lead = end - 1;
        while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
        auto n = end - lead;
        if (!is_white_space(code_point_at(text, lead, n))) break;
        end = lead;
    }
    return text.substr(start, end - start);
}

std::string base64_encode(std::string_view bytes) {
    // The length libsodium gives includes a NUL: 3 bytes need 5 characters, of which 4 are kept.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    // Room for three bytes per full group of four characters, plus three for a remainder: 8
    // characters reserve 9 bytes. The real length is set at the end.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium can stop at a foreign character and still report success.
    // Comparing end with the end of the text refuses input such as "QUJD!", where only the first
    // four characters decode.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

}  // namespace kestrova::platform
