#pragma once
// The host's one reading of JSON text, for the two ways it meets stored and
// backed-up values:
//
// - `check`: a strict reading (RFC 8259, UTF-8) that builds nothing, for the
//   bulk read of records. It vouches only for what both the page's
//   JSON.parse and this reading surely agree on, and says so.
// - `canonical`: JSON.stringify(JSON.parse(text)), compact, so that a backup
//   document the host writes or verifies is byte for byte the page's.
//   Strings come back with the page's escaping (lower-case \u for control
//   characters and lone surrogate halves, "/" and non-ASCII as they are),
//   numbers in Number::toString's form (-0 as 0, 1e+21, 1e-7, past the
//   double range null), objects in the engine's order (integer-like keys
//   first in numeric order, then the others as first written; a key given
//   twice keeps its first place and its last value).
// - `Indenter`: a canonical compact text as JSON.stringify(value, null, 2)
//   writes it at a given depth, fed in any pieces.
// - small readers of canonical compact text (members, a value's end,
//   String() of a value) for the parts the host looks into.
//
// Both readings walk the same grammar; only what they do with it differs.
// Pure functions of their input; any thread. Easy to get wrong: the page
// decodes bytes with TextDecoder before parsing, so bad UTF-8 inside a
// string is U+FFFD (or, read strictly, no document at all), and a leading
// byte order mark is the caller's to drop.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::json {

// TextDecoder's two ways with bad UTF-8.
enum class Utf8 { Replace, Fatal };

// ---- the strict check ----

struct Strict {
    // Strict JSON that JSON.parse reads the same way. Not vouched for: text
    // that is not JSON, and JSON the two readers might take differently
    // (escaped halves of surrogate pairs, a top-level key written with
    // escapes, which might spell the key asked about, nesting past
    // kStrictDepth).
    bool vouched = false;
    bool object = false;       // the top-level value is an object
    bool key_is_text = false;  // its (last) member named `key` holds a string
    bool ascii = true;         // no byte past ASCII
};

// Deeper than this is left to the page: its parser has no such limit, so
// the page's answer stands either way.
inline constexpr int kStrictDepth = 256;

// `key` is a plain ASCII name.
Strict check(std::string_view text, std::string_view key);

// Appends a text `check` vouched for (valid UTF-8) with every character past
// ASCII written as a \u escape: the same values, ASCII only.
void append_ascii(std::string_view text, std::string& out);

// ---- the canonical form ----

enum class Outcome {
    Ok,
    NotJson,  // JSON.parse would throw
    TooDeep,  // nested past what the host reads; the page must judge it
};

inline constexpr int kMaxDepth = 512;

// Appends JSON.stringify(JSON.parse(text)) to `out`. On failure `out` holds
// a partial text the caller drops.
Outcome canonical(std::string_view text, std::string& out, Utf8 mode = Utf8::Replace);

// Number::toString of a finite double; JSON's null otherwise.
void append_number(double value, std::string& out);

// JSON.stringify of a text given as valid UTF-8.
void append_quoted(std::string_view utf8, std::string& out);

// Writes canonical compact JSON as JSON.stringify(value, null, 2) does, for
// a value standing `depth` levels deep; pieces may split the text anywhere.
class Indenter {
public:
    explicit Indenter(int depth = 0) : depth_(depth) {}
    void feed(std::string_view compact, std::string& out);

private:
    void newline(std::string& out) const;
    int depth_;
    bool in_string_ = false;
    bool escape_ = false;
    bool open_ = false;  // a { or [ waits to see whether it is empty
};

// ---- readers of canonical compact text (never of other text) ----

// Where the value starting at `at` ends.
std::size_t value_end(std::string_view text, std::size_t at);

struct Member {
    std::string_view key;    // the key's JSON text, quotes included
    std::string_view value;  // the value's JSON text
};
// The members of an object's text ("{...}"), in order.
std::vector<Member> members(std::string_view object);
// The value of the member named `key` (plain ASCII), if any.
std::optional<std::string_view> member(std::string_view object, std::string_view key);
// The elements of an array's text ("[...]"), in order.
std::vector<std::string_view> elements(std::string_view array);

// The UTF-16 code units of a JSON string's text (quotes included).
std::u16string units_of(std::string_view json_string);
// TextEncoder's UTF-8 of code units (a lone surrogate half as U+FFFD).
std::string utf8_of(std::u16string_view units);

// JSON.stringify(String(value)) of a value's text, or of the empty text for
// null and a missing value: how the page writes a field it reads as text.
std::string text_of(std::optional<std::string_view> value);
// The content of a JSON string's text, without its quotes.
inline std::string_view inside(std::string_view json_string) {
    return json_string.substr(1, json_string.size() - 2);
}

// The length JavaScript gives a canonical text (UTF-16 code units).
std::uint64_t utf16_length(std::string_view canonical_text);

}  // namespace kestrova::json
