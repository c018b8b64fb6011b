/*
 * Checks, rewrites and picks apart JSON held as text, without building a tree. One recursive
 * walker reads the grammar and reports what it meets to a sink: the strict sink only notes facts,
 * while the canonical sink appends the text JSON.stringify would give. The lookup functions
 * further down skip from value to value without checking, so they need text that is well formed
 * and has no white space between tokens, as canonical() writes it. Strings are written through a
 * shared writer that holds back half of a surrogate pair until the next unit is known.
 */
#include "json/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/text.h"

namespace kestrova::json {
namespace {

// Lower case, as JSON.stringify writes its escapes; hex_value() reads both cases.
constexpr char kHex[] = "0123456789abcdef";

void append_unit_escape(std::uint32_t unit, std::string& out) {
    char e[6] = {'\\',
                 'u',
                 kHex[(unit >> 12) & 0xF],
                 kHex[(unit >> 8) & 0xF],
                 kHex[(unit >> 4) & 0xF],
                 kHex[unit & 0xF]};
    out.append(e, sizeof e);
}

bool is_high(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Writes a string's code units as JSON.stringify does, a pair at a time.
class UnitWriter {
public:
    // Keeps a reference, so the output string must outlive the writer. Others may append to it
    // only while no half is pending.
    explicit UnitWriter(std::string& out) : out_(out) {}

    // Takes units up to 0xFFFF. A high half is held in high_ and writes nothing until the next
    // unit decides. With 0xD83D held, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
    // written as one character.
    void unit(std::uint32_t u) {
        if (high_ >= 0) {
            if (is_low(u)) {
                platform::append_utf8(
                    out_, 0x10000 + ((static_cast<std::uint32_t>(high_) - 0xD800) << 10) + (u - 0xDC00));
                high_ = -1;
                return;
            }
            // The held half found no partner, so it goes out as an escape first. The new unit is
            // then handled afresh and may itself be a high half.
            append_unit_escape(static_cast<std::uint32_t>(high_), out_);
            high_ = -1;
        }
        if (is_high(u)) {
            high_ = static_cast<int>(u);
            return;
        }
        if (is_low(u)) {
            append_unit_escape(u, out_);
            return;
        }
        bmp(u);
    }

    // Feeds a large code point through unit() as two halves, so a half still pending from an
    // earlier escape is flushed first and not joined to this one.
    void code_point(std::uint32_t cp) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }

    // Must run before anything else is appended to the same string, the closing quote included, or
    // the held half would land too late or be lost. With nothing held it writes nothing.
    void finish() {
        if (high_ >= 0) append_unit_escape(static_cast<std::uint32_t>(high_), out_);
        high_ = -1;
    }

private:
    void bmp(std::uint32_t u) {
        switch (u) {
            case '"':
                out_ += "\\\"";
                return;
            case '\\':
                out_ += "\\\\";
                return;
            case '\b':
                out_ += "\\b";
                return;
            case '\f':
                out_ += "\\f";
                return;
            case '\n':
                out_ += "\\n";
                return;
            case '\r':
                out_ += "\\r";
                return;
            case '\t':
                out_ += "\\t";
                return;
            default:
                break;
        }
        // Control characters without a short form get the long one. Everything from 0x20 up stays
        // as UTF-8, 0x7F included.
        if (u < 0x20)
            append_unit_escape(u, out_);
        else
            platform::append_utf8(out_, u);
    }

    std::string& out_;
    int high_ = -1;
};

// The code point of the valid UTF-8 sequence at `p`, and `p` moved past it.
std::uint32_t next_code_point(const unsigned char*& p) {
    // The lead byte alone picks the length and no bound is checked, so the sequence must be whole.
    // For E2 82 AC, 0x2 << 12, 0x02 << 6 and 0x2C make 0x20AC.
    const unsigned char c = *p;
    std::uint32_t cp = c;
    if (c >= 0xF0) {
        cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        p += 4;
    } else if (c >= 0xE0) {
        cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        p += 3;
    } else if (c >= 0xC0) {
        cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        p += 2;
    } else {
        ++p;
    }
    return cp;
}

// JSON's one-letter escapes: the unit each stands for, or -1.
int short_escape(unsigned char c) {
    // The letter u also gives -1, so callers deal with it before they ask.
    switch (c) {
        case '"':
        case '\\':
        case '/':
            return c;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return -1;
    }
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An array index key: "0" or digits without a leading zero, below 2^32 - 1.
bool is_index_key(std::string_view key_json) {
    // The key comes with its quotes, which are cut off here. The limit of ten digits keeps the sum
    // far from overflowing 64 bits. 4294967294 is an index; 4294967295, 01 and -1 are not.
    std::string_view k = key_json.substr(1, key_json.size() - 2);
    if (k.empty() || k.size() > 10) return false;
    if (k.size() > 1 && k[0] == '0') return false;
    std::uint64_t v = 0;
    for (char c : k) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v < 4294967295ULL;
}

// Only for keys that is_index_key() has accepted, since neither digits nor length are checked
// here.
std::uint64_t index_value(std::string_view key_json) {
    std::uint64_t v = 0;
    for (char c : key_json.substr(1, key_json.size() - 2)) v = v * 10 + static_cast<std::uint64_t>(c - '0');
    return v;
}

// JSON's grammar (RFC 8259) over UTF-8 bytes, read once for every use: the
// walker tells its sink what it meets, in order, and the sink builds what it
// needs (nothing, for the strict check). The sink is a template argument so
// a sink that builds nothing costs nothing.
template <typename Sink>
class Walker {
public:
    // Holds pointers into the text and a reference to the sink, so both must outlive the walker.
    Walker(std::string_view text, Utf8 mode, int max_depth, Sink& sink)
        : p_(reinterpret_cast<const unsigned char*>(text.data())),
          end_(p_ + text.size()),
          mode_(mode),
          max_depth_(max_depth),
          sink_(sink) {}

    // One value with nothing but white space around it.
    bool whole() {
        // Empty or blank input fails in value(), and the end test refuses trailing text such as
        // the 2 in "1 2". The sink hears tokens as they are read, so after a false its results are
        // partial.
        blanks();
        if (!value(0)) return false;
        blanks();
        return p_ == end_;
    }

    bool too_deep() const { return too_deep_; }

private:
    void blanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    // Depth counts the containers already open: the top value comes with 0, and an object or array
    // there is at depth 1. Scalars add no level.
    bool value(int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
                return object(depth + 1);
            case '[':
                return array(depth + 1);
            case '"': {
                bool escaped = false;
                return string(escaped);
            }
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return number();
                return false;
        }
    }

    // The length is compared first so that memcmp stays inside the text. The byte after the word
    // is left to the caller: the x in "truex" is neither a separator nor the end, so the parse
    // fails there.
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        sink_.literal(word);
        return true;
    }

    // False when no digit was read, which is how "1.", "1e" and "-x" are refused.
    bool digits() {
        const unsigned char* from = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ != from;
    }

    bool number() {
        const unsigned char* start = p_;
        bool negative = false;
        if (*p_ == '-') {
            negative = true;
            ++p_;
        }
        if (p_ == end_) return false;
        // A leading zero stands alone: "01" ends the number after the 0, and the caller then
        // refuses the 1.
        if (*p_ == '0')
            ++p_;
        else if (!digits())
            return false;
        bool plain = true;  // an integer: no fraction, no exponent
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (!digits()) return false;
            plain = false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
            plain = false;
        }
        return sink_.number(
            std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start)),
            negative, plain);
    }

    // One UTF-8 sequence from a byte of 0x80 or more, as TextDecoder reads
    // it (no overlong forms, no surrogates, nothing past U+10FFFF): false
    // only when reading strictly and the bytes are not UTF-8.
    bool utf8() {
        // lo and hi bound the next byte only. Some lead bytes narrow them: after 0xE0 a byte below
        // 0xA0 would make an overlong form, and after 0xED a byte above 0x9F would make a
        // surrogate.
        const unsigned char c = *p_;
        std::size_t need = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        std::uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            cp = c & 0x0Fu;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            cp = c & 0x07u;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            // A byte that can't start a sequence becomes one U+FFFD when not reading strictly, and
            // reading goes on with the byte after it.
            if (mode_ == Utf8::Fatal) return false;
            ++p_;
            sink_.unit(0xFFFD);
            return true;
        }
        ++p_;
        for (std::size_t k = 0; k < need; ++k) {
            // A byte out of range ends the sequence and is read again.
            if (p_ == end_ || *p_ < lo || *p_ > hi) {
                if (mode_ == Utf8::Fatal) return false;
                // The bytes taken so far give a single U+FFFD. If E2 82 is followed by a quote,
                // the quote is not consumed and still closes the string.
                sink_.unit(0xFFFD);
                return true;
            }
            cp = (cp << 6) | (*p_ & 0x3Fu);
            // The narrowed range holds for the second byte only; later bytes may be anything from
            // 0x80 to 0xBF.
            lo = 0x80;
            hi = 0xBF;
            ++p_;
        }
        sink_.code_point(cp);
        return true;
    }

    // A string from its opening quote; `escaped` tells whether it held any
    // escape.
    bool string(bool& escaped) {
        ++p_;
        escaped = false;
        sink_.string_open();
        for (;;) {
            // Plain ASCII goes to the sink as one run because it needs no decoding or escaping.
            // The run ends at a quote, a backslash, a control byte or a byte from 0x80 up.
            const unsigned char* run = p_;
            while (p_ != end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
            if (p_ != run)
                sink_.ascii(
                    std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run)));
            if (p_ == end_) return false;
            const unsigned char c = *p_;
            if (c == '"') {
                ++p_;
                sink_.string_close();
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!utf8()) return false;
                continue;
            }
            // a backslash
            escaped = true;
            if (++p_ == end_) return false;
            if (*p_ == 'u') {
                // p_ is on the u, so five bytes must remain: the u and its four digits.
                if (end_ - p_ < 5) return false;
                std::uint32_t v = 0;
                for (int k = 1; k <= 4; ++k) {
                    const int h = hex_value(p_[k]);
                    if (h < 0) return false;
                    v = v * 16 + static_cast<std::uint32_t>(h);
                }
                // Stops on the last digit, because the step shared by both kinds of escape moves
                // past it.
                p_ += 4;
                sink_.escaped_unit(v);
            } else {
                const int u = short_escape(*p_);
                if (u < 0) return false;
                sink_.unit(static_cast<std::uint32_t>(u));
            }
            ++p_;
        }
    }

    // Refusing here bounds the recursion through value(), array() and object(), and with it the
    // stack. The flag lets the caller tell this from a syntax error.
    bool deeper(int depth) {
        if (depth <= max_depth_) return true;
        too_deep_ = true;
        return false;
    }

    bool array(int depth) {
        if (!deeper(depth)) return false;
        ++p_;
        sink_.punctuation('[');
        blanks();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            sink_.punctuation(']');
            return true;
        }
        for (;;) {
            blanks();
            if (!value(depth)) return false;
            blanks();
            if (p_ == end_) return false;
            if (*p_ == ']') {
                ++p_;
                sink_.punctuation(']');
                return true;
            }
            if (*p_ != ',') return false;
            // A value must follow the comma, so "[1,]" fails when value() meets the bracket.
            ++p_;
            sink_.punctuation(',');
        }
    }

    bool object(int depth) {
        if (!deeper(depth)) return false;
        ++p_;
        // The sink's state for this object lives in this stack frame, so nested objects don't
        // disturb each other. Braces are left to object_open and object_close because a sink may
        // have work to do before the closing one is written.
        typename Sink::Object members = sink_.object_open(depth);
        blanks();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            sink_.object_close(members, depth);
            return true;
        }
        for (;;) {
            blanks();
            if (p_ == end_ || *p_ != '"') return false;
            const unsigned char* key = p_ + 1;
            sink_.key_open(members);
            bool escaped = false;
            if (!string(escaped)) return false;
            // p_ is just past the closing quote, hence the 1 taken off. The key is passed as it
            // stands in the input, without its quotes and with escapes undecoded.
            sink_.key_close(
                members, depth,
                std::string_view(reinterpret_cast<const char*>(key), static_cast<std::size_t>(p_ - 1 - key)),
                escaped);
            blanks();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            sink_.punctuation(':');
            blanks();
            if (p_ == end_) return false;
            // The first byte is enough to tell a string from other values, so the sink gets it
            // before the value is read. The end test above keeps this read inside the text.
            sink_.member_value(depth, *p_);
            if (!value(depth)) return false;
            sink_.member_end(members);
            blanks();
            if (p_ == end_) return false;
            if (*p_ == '}') {
                ++p_;
                break;
            }
            if (*p_ != ',') return false;
            ++p_;
            sink_.punctuation(',');
        }
        sink_.object_close(members, depth);
        return true;
    }

    const unsigned char* p_;
    const unsigned char* end_;
    Utf8 mode_;
    int max_depth_;
    Sink& sink_;
    bool too_deep_ = false;
};

// The strict check's sink: builds nothing, notes what `check` answers.
class StrictSink {
public:
    struct Object {};

    // Keeps only a view of the key, whose characters must outlive the sink.
    explicit StrictSink(std::string_view key) : key_(key) {}

    void literal(std::string_view) {}
    bool number(std::string_view, bool, bool) { return true; }
    void punctuation(char) {}
    void string_open() {}
    void string_close() {}
    void ascii(std::string_view) {}
    void unit(std::uint32_t) {}
    void code_point(std::uint32_t) { ascii_ = false; }
    void escaped_unit(std::uint32_t u) {
        // Halves of a pair: the parsers differ on lone ones.
        if (u >= 0xD800 && u <= 0xDFFF) doubtful_ = true;
    }

    Object object_open(int depth) {
        // Depth 1 is the top value, so an object inside an array, at depth 2 or more, does not
        // count.
        if (depth == 1) object_ = true;
        return {};
    }
    void key_open(Object&) {}
    void key_close(Object&, int depth, std::string_view raw_key, bool escaped) {
        if (depth != 1) return;
        if (escaped) doubtful_ = true;  // might spell the key asked about
        // Set anew for each key at depth 1, so member_value(), called next at that depth, sees the
        // answer for its own key.
        at_key_ = raw_key == key_;
    }
    void member_value(int depth, unsigned char first) {
        // The last member given counts, as in JSON.parse.
        if (depth == 1 && at_key_) key_is_text_ = first == '"';
    }
    void member_end(Object&) {}
    void object_close(Object&, int) {}

    // Vouching needs both a complete parse and no doubtful escape. After a failed parse the other
    // fields hold what was seen up to the error.
    Strict answer(bool whole) const {
        Strict s;
        s.vouched = whole && !doubtful_;
        s.object = object_;
        s.key_is_text = key_is_text_;
        s.ascii = ascii_;
        return s;
    }

private:
    std::string_view key_;
    bool object_ = false;
    bool at_key_ = false;
    bool key_is_text_ = false;
    bool doubtful_ = false;
    bool ascii_ = true;
};

// JSON.parse, then JSON.stringify, in one pass over the bytes.
class CanonicalSink {
public:
    // Offsets, not pointers, because out_ may move its buffer as it grows.
    struct Span {
        std::size_t key;        // where the key's text starts in out_
        std::size_t key_end;    // just past its closing quote
        std::size_t value_end;  // just past the value
    };
    // One for each open object. Members are written in input order as they arrive; spans remembers
    // where, and reorder says whether that order must be mended at the close.
    struct Object {
        std::size_t start;  // where the object's "{" stands in out_
        std::vector<Span> spans;
        Span span;  // the member being read
        bool reorder = false;
        std::unordered_map<std::string, std::size_t> seen;  // only for large objects
    };

    explicit CanonicalSink(std::string& out) : out_(out), writer_(out) {}

    void literal(std::string_view word) { out_ += word; }

    bool number(std::string_view text, bool negative, bool plain) {
        // An integer a double holds exactly is written back as it stands.
        const std::size_t digit_count = text.size() - (negative ? 1 : 0);
        // Fifteen digits stay below 2^53, about 9.007 * 10^15, so a double holds them without
        // rounding. Minus zero loses its sign, as in JSON.stringify.
        if (plain && digit_count <= 15) {
            if (text == "-0")
                out_ += '0';
            else
                out_ += text;
            return true;
        }
        // The sign is skipped here and put back at the end. Through append_number(), 1.0 becomes 1
        // and 1E3 becomes 1000.
        double v = 0;
        auto parsed = std::from_chars(text.data() + (negative ? 1 : 0), text.data() + text.size(), v);
        if (parsed.ec == std::errc::result_out_of_range) {
            // Past the double range: ±Infinity, or ±0 for a tiny magnitude.
            v = std::strtod(std::string(text).c_str(), nullptr);
            // strtod has read the sign from the full text, so v is not negated again. 1e400 comes
            // out as null.
            append_number(v, out_);
            return true;
        }
        if (parsed.ec != std::errc()) return false;
        append_number(negative ? -v : v, out_);
        return true;
    }

    void punctuation(char c) { out_ += c; }

    void string_open() { out_ += '"'; }
    void string_close() {
        writer_.finish();
        out_ += '"';
    }
    void ascii(std::string_view run) {
        // A pending high half is followed by ASCII: written alone.
        writer_.finish();
        out_ += run;
    }
    void unit(std::uint32_t u) { writer_.unit(u); }
    void escaped_unit(std::uint32_t u) { writer_.unit(u); }
    void code_point(std::uint32_t cp) { writer_.code_point(cp); }

    Object object_open(int depth) {
        Object o{out_.size(), {}, {}, false, {}};
        out_ += '{';
        const auto at = static_cast<std::size_t>(depth);
        if (frames_.size() <= at) frames_.resize(at + 1);
        // Borrows the span list kept for this depth, so its memory serves one object after
        // another; object_close() gives it back.
        o.spans.swap(frames_[at]);
        o.spans.clear();
        return o;
    }

    // The start is taken before string_open() writes the quote, so the key's span includes both
    // quotes. The two ends are filled in later.
    void key_open(Object& o) { o.span = Span{out_.size(), 0, 0}; }

    void key_close(Object& o, int, std::string_view, bool) {
        o.span.key_end = out_.size();
        if (o.reorder) return;
        const std::string_view key = key_at(o.span);
        if (is_index_key(key)) {
            o.reorder = true;
            return;
        }
        // A key given twice: found among the ones before it.
        if (o.spans.size() < 16) {
            for (const Span& s : o.spans)
                if (key_at(s) == key) o.reorder = true;
        } else {
            // With sixteen or more members before it, a key is looked up in a hash table, which
            // spares large objects a scan for each key. The table is filled once from the earlier
            // members. It holds copies because out_ may move.
            if (o.seen.empty())
                for (const Span& s : o.spans) o.seen.emplace(std::string(key_at(s)), 0);
            if (!o.seen.emplace(std::string(key), 0).second) o.reorder = true;
        }
    }

    void member_value(int, unsigned char) {}

    void member_end(Object& o) {
        // A nested object has been rebuilt by now, which may have shortened it, so this end is
        // final.
        o.span.value_end = out_.size();
        o.spans.push_back(o.span);
    }

    void object_close(Object& o, int depth) {
        // rebuild() leaves the closing brace out, so it is added here in both cases.
        if (o.reorder) rebuild(o.start, o.spans);
        out_ += '}';
        o.spans.swap(frames_[static_cast<std::size_t>(depth)]);
    }

private:
    std::string_view key_at(const Span& s) const {
        return std::string_view(out_).substr(s.key, s.key_end - s.key);
    }

    // The members in the engine's order: index keys ascending, then the
    // rest in first-seen order; a repeated key takes its last value.
    void rebuild(std::size_t start, const std::vector<Span>& spans) {
        struct Slot {
            std::string_view key;
            std::string_view value;
        };
        std::vector<Slot> slots;
        std::unordered_map<std::string_view, std::size_t> at;
        // The slots are views into out_, so out_ must stay unchanged until body is complete.
        const std::string_view text(out_);
        for (const Span& s : spans) {
            std::string_view key = text.substr(s.key, s.key_end - s.key);
            // The value starts one past key_end, behind the colon. In {"b":1,"2":3} the spans are
            // 1, 4, 6 and 7, 10, 12, and the result is {"2":3,"b":1}.
            std::string_view val = text.substr(s.key_end + 1, s.value_end - s.key_end - 1);
            // A repeated key keeps its first place and takes the later value: {"a":1,"b":2,"a":3}
            // gives {"a":3,"b":2}.
            auto [it, fresh] = at.emplace(key, slots.size());
            if (fresh)
                slots.push_back({key, val});
            else
                slots[it->second].value = val;
        }
        std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
            const bool ia = is_index_key(a.key);
            const bool ib = is_index_key(b.key);
            // Two keys that are not indexes compare as equal, and the stable sort then keeps their
            // order. Indexes compare by value, so 9 comes before 10.
            if (ia != ib) return ia;
            return ia && index_value(a.key) < index_value(b.key);
        });
        std::string body = "{";
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (i > 0) body += ',';
            body += slots[i].key;
            body += ':';
            body += slots[i].value;
        }
        // This object is the last thing written, so everything from start on belongs to it and the
        // text before stays put.
        out_.replace(start, out_.size() - start, body);
    }

    std::string& out_;
    UnitWriter writer_;
    std::vector<std::vector<Span>> frames_;
};

// Expects at on the opening quote and returns the position past the closing one. A backslash skips
// two characters, so an escaped quote does not end the string. Without a closing quote the result
// is the text's size.
std::size_t string_end(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    for (;;) {
        i = text.find_first_of("\"\\", i);
        if (i == std::string_view::npos) return text.size();
        if (text[i] == '"') return i + 1;
        i += 2;
    }
}

// Declared ahead because it and append_joined() call each other for nested arrays.
void append_js_string_of(std::string_view value, std::string& inner);

// Array.prototype.join(",") of an array's text, escaped as in a JSON string.
void append_joined(std::string_view array, std::string& inner) {
    // A null element leaves its place empty, and inner arrays lose their brackets: [1,null,[2,3]]
    // gives 1,,2,3.
    bool first = true;
    for (std::string_view e : elements(array)) {
        if (!first) inner += ',';
        first = false;
        if (e != "null") append_js_string_of(e, inner);
    }
}

// String(value) for a value's text, escaped as inside a JSON string.
void append_js_string_of(std::string_view value, std::string& inner) {
    // The first character picks the kind, so the text must not be empty. A string's text is
    // already escaped and goes in unchanged.
    switch (value.front()) {
        case '"':
            inner += inside(value);
            return;
        case '{':
            inner += "[object Object]";
            return;
        case '[':
            append_joined(value, inner);
            return;
        default:
            inner += value;
            return;  // numbers, true, false, null
    }
}

}  // namespace

// Builds no output. The answer is taken even when the walk fails, and then it is not vouched for;
// bytes that are not UTF-8 or nesting past kStrictDepth lead there too.
Strict check(std::string_view text, std::string_view key) {
    StrictSink sink(key);
    Walker<StrictSink> walker(text, Utf8::Fatal, kStrictDepth, sink);
    const bool whole = walker.whole();
    return sink.answer(whole);
}

void append_ascii(std::string_view text, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p != end) {
        const unsigned char* run = p;
        while (p != end && *p < 0x80) ++p;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end) break;
        // Valid UTF-8 here: the check saw to it.
        std::uint32_t cp = next_code_point(p);
        if (cp < 0x10000) {
            append_unit_escape(cp, out);
        } else {
            cp -= 0x10000;
            append_unit_escape(0xD800 + (cp >> 10), out);
            append_unit_escape(0xDC00 + (cp & 0x3FF), out);
        }
    }
}

// Appends to out without clearing it. On failure out keeps what was written before the error, so
// the caller has to discard that part. text must not be a view of out, which changes while text is
// read.
Outcome canonical(std::string_view text, std::string& out, Utf8 mode) {
    CanonicalSink sink(out);
    Walker<CanonicalSink> walker(text, mode, kMaxDepth, sink);
    if (walker.whole()) return Outcome::Ok;
    return walker.too_deep() ? Outcome::TooDeep : Outcome::NotJson;
}

void append_number(double value, std::string& out) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Minus zero equals 0 as well, so it is caught here before the sign is written.
    if (value == 0) {
        out += '0';
        return;
    }
    if (value < 0) {
        out += '-';
        value = -value;
    }
    // The shortest digits that read back as the value, and where the point goes.
    char buf[64];
    auto done = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(done.ptr - buf));
    const std::size_t e_at = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_at))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so only the plus is skipped.
    std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    // There are k digits, and the decimal point belongs after the first n. 150 is 1.5e+02: digits
    // 15, k = 2, n = 3, so one zero is added.
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        // 123.45 has k = 5 and n = 3, so the point falls inside the digits.
        out.append(digits, 0, static_cast<std::size_t>(n));
        out += '.';
        out.append(digits, static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.00001 has exponent -5, so n = -4: four zeros follow the point, then the 1.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // Left are values with n above 21 or at most -6. 1e21 has n = 22 and gives 1e+21; 1.25e-7
        // has n = -6 and keeps its point because it has more than one digit.
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
}

// The input must be valid UTF-8, since next_code_point() reads whole sequences without looking at
// the end.
void append_quoted(std::string_view utf8, std::string& out) {
    out += '"';
    UnitWriter w(out);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p != end) w.code_point(next_code_point(p));
    w.finish();
    out += '"';
}

// Uses depth_ as it stands, so feed() lowers it before the line of a closing bracket.
void Indenter::newline(std::string& out) const {
    out += '\n';
    out.append(static_cast<std::size_t>(depth_) * 2, ' ');
}

// A text may come in several pieces cut at any byte, because a pending string, escape or opening
// bracket is remembered in the members between calls. White space between tokens is not expected
// and would be copied through.
void Indenter::feed(std::string_view in, std::string& out) {
    std::size_t i = 0;
    while (i < in.size()) {
        if (in_string_) {
            if (escape_) {
                escape_ = false;
                out += in[i++];
                continue;
            }
            const std::size_t stop = in.find_first_of("\"\\", i);
            const std::size_t upto = stop == std::string_view::npos ? in.size() : stop;
            out.append(in.substr(i, upto - i));
            i = upto;
            if (i == in.size()) break;
            out += in[i];
            if (in[i] == '\\')
                escape_ = true;
            else
                in_string_ = false;
            ++i;
            continue;
        }
        const char c = in[i++];
        // The line break after an opening bracket waits for the next character, so that {} and []
        // stay on one line.
        if (open_) {
            open_ = false;
            if (c == '}' || c == ']') {
                --depth_;
                out += c;
                continue;
            }
            newline(out);
        }
        switch (c) {
            case '{':
            case '[':
                out += c;
                ++depth_;
                open_ = true;
                break;
            case '}':
            case ']':
                --depth_;
                newline(out);
                out += c;
                break;
            case ',':
                out += ',';
                newline(out);
                break;
            case ':':
                out += ": ";
                break;
            case '"':
                out += '"';
                in_string_ = true;
                break;
            default:
                out += c;
                break;
        }
    }
}

std::size_t value_end(std::string_view text, std::size_t at) {
    // at must lie inside the text, on the first character of a value.
    const char c = text[at];
    if (c == '"') return string_end(text, at);
    if (c == '{' || c == '[') {
        // One counter serves both kinds of bracket, which is enough for well-formed text. Strings
        // are skipped whole so that brackets inside them don't count.
        int depth = 0;
        std::size_t i = at;
        while (i < text.size()) {
            const char d = text[i];
            if (d == '"') {
                i = string_end(text, i);
                continue;
            }
            if (d == '{' || d == '[') ++depth;
            if (d == '}' || d == ']') {
                if (--depth == 0) return i + 1;
            }
            ++i;
        }
        return text.size();
    }
    // A number or literal runs to the next separator; white space before it would be taken as part
    // of the value.
    std::size_t i = at;
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
    return i;
}

std::vector<Member> members(std::string_view object) {
    std::vector<Member> out;
    // Starts past the opening brace. In {"a":1,"b":[2]} the first key spans 1 to 4 and its value 5
    // to 6, then the comma is skipped. The views point into the text passed in, which must outlive
    // them.
    std::size_t i = 1;
    while (i < object.size() && object[i] != '}') {
        const std::size_t key_end = string_end(object, i);
        const std::size_t val = key_end + 1;
        const std::size_t end = value_end(object, val);
        out.push_back({object.substr(i, key_end - i), object.substr(val, end - val)});
        i = end;
        if (i < object.size() && object[i] == ',') ++i;
    }
    return out;
}

std::optional<std::string_view> member(std::string_view object, std::string_view key) {
    // Text that is not an object gives nothing. When a key is repeated the last one wins. Keys are
    // compared in their escaped spelling, so key must be given that way.
    if (object.empty() || object.front() != '{') return std::nullopt;
    std::optional<std::string_view> found;
    for (const Member& m : members(object))
        if (inside(m.key) == key) found = m.value;
    return found;
}

std::vector<std::string_view> elements(std::string_view array) {
    std::vector<std::string_view> out;
    // The same walk as in members(), without keys. A nested array comes back as one element, and
    // [] gives an empty list.
    std::size_t i = 1;
    while (i < array.size() && array[i] != ']') {
        const std::size_t end = value_end(array, i);
        out.push_back(array.substr(i, end - i));
        i = end;
        if (i < array.size() && array[i] == ',') ++i;
    }
    return out;
}

std::u16string units_of(std::string_view json_string) {
    std::u16string out;
    std::string_view s = inside(json_string);
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            const auto e = static_cast<unsigned char>(s[i + 1]);
            if (e == 'u') {
                std::uint32_t v = 0;
                for (std::size_t k = 2; k < 6; ++k)
                    v = v * 16 + static_cast<std::uint32_t>(hex_value(static_cast<unsigned char>(s[i + k])));
                out += static_cast<char16_t>(v);
                i += 6;
                continue;
            }
            // canonical text holds no other escapes than JSON's own
            out += static_cast<char16_t>(short_escape(e));
            i += 2;
            continue;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(s.data() + i);
        const auto* from = p;
        platform::append_utf16(out, next_code_point(p));
        i += static_cast<std::size_t>(p - from);
    }
    return out;
}

std::string utf8_of(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t u = units[i];
        // The bound on i makes a high half at the very end count as alone. A lone half turns into
        // U+FFFD and the unit after it is still read on its own.
        if (is_high(u) && i + 1 < units.size() && is_low(units[i + 1])) {
            platform::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (is_high(u) || is_low(u)) {
            platform::append_utf8(out, 0xFFFD);
        } else {
            platform::append_utf8(out, u);
        }
    }
    return out;
}

std::string text_of(std::optional<std::string_view> value) {
    // An absent value and null both give an empty quoted string, while [1,2] gives "1,2" with its
    // quotes.
    std::string out = "\"";
    if (value && *value != "null") append_js_string_of(*value, out);
    out += '"';
    return out;
}

std::uint64_t utf16_length(std::string_view canonical_text) {
    std::uint64_t n = 0;
    for (char ch : canonical_text) {
        const auto c = static_cast<unsigned char>(ch);
        // Counts the bytes that start a character, and a four-byte start twice because it takes
        // two units: U+00E9 adds 1, U+1F600 adds 2. Quotes and escapes count as written, so \n
        // adds 2.
        if ((c & 0xC0) != 0x80) ++n;
        if (c >= 0xF0) ++n;
    }
    return n;
}

}  // namespace kestrova::json
