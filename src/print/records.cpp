/*
 * Turns a JSON argument into typed values by a table of fields, and separately decodes base64 text
 * into bytes. read_record accepts the record as an array or an object, sends the values it
 * recognises through convert, and adds the command and key to the reason when one is refused. The
 * decoder shares no state with it and reads a lookup table built at compile time. Both stop at the
 * first fault, so the order of their checks decides which message the caller sees.
 */
#include "print/records.h"

#include <algorithm>
#include <array>

#include "shell/args.h"

namespace kestrova::print {
namespace {

using shell::Json;

std::string quoted(std::string_view name) { return "`" + std::string(name) + "`"; }

Result<FieldValue> convert(const Json& v, FieldKind kind) {
    FieldValue out;
    // Null leaves all three members empty, the same result as an absent optional field. For a
    // required Text it goes on to the switch and fails as a wrong type.
    if (v.is_null() && kind != FieldKind::Text) return out;
    switch (kind) {
        case FieldKind::Text:
        case FieldKind::OptionalText:
            if (!v.is_string()) return fail(shell::args::type_reason(v, "a string"));
            out.text = v.get<std::string>();
            return out;
        case FieldKind::OptionalBool:
            if (!v.is_boolean()) return fail(shell::args::type_reason(v, "a boolean"));
            out.flag = v.get<bool>();
            return out;
        case FieldKind::OptionalU32: {
            if (!v.is_number_integer()) return fail(shell::args::type_reason(v, "u32"));
            // The JSON library stores integers as signed or unsigned, so each is checked in its
            // own type: 4294967295 passes, 4294967296 and -1 do not. Only after this check is the
            // narrowing below lossless.
            const bool in_range = v.is_number_unsigned()
                                      ? v.get<std::uint64_t>() <= 0xFFFFFFFFull
                                      : v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xFFFFFFFFll;
            if (!in_range) return fail("invalid value: " + shell::args::unexpected(v) + ", expected u32");
            out.number = static_cast<std::uint32_t>(v.get<std::int64_t>());
            return out;
        }
    }
    return out;
}

}  // namespace

Result<std::vector<FieldValue>> read_record(const RecordCall& call, std::string_view key,
                                            std::string_view record_name, std::span<const FieldSpec> fields) {
    auto invalid = [&](const std::string& reason) {
        return fail(shell::args::invalid(call.command, key, reason));
    };
    auto raw = shell::args::value(call.args, call.command, key);
    if (!raw) return fail(raw.error());
    const Json& record = raw.value();
    const std::string expected = "struct " + std::string(record_name);
    std::vector<FieldValue> values(fields.size());

    if (record.is_array()) {
        if (record.size() > fields.size())
            return invalid("invalid length " + std::to_string(record.size()) +
                           ", expected fewer elements in array");
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // In array form even optional fields need their place, with null for none. Two
            // elements for three fields give "invalid length 2", but only after the first two have
            // converted, so a wrong type among them is reported first.
            if (i >= record.size())
                return invalid("invalid length " + std::to_string(i) + ", expected " + expected + " with " +
                               std::to_string(fields.size()) + " elements");
            auto v = convert(record[i], fields[i].kind);
            if (!v) return invalid(v.error());
            values[i] = std::move(v).value();
        }
        return values;
    }
    if (!record.is_object()) return invalid(shell::args::type_reason(record, expected));

    std::vector<bool> seen(fields.size(), false);
    // Named references to key and value rather than a structured binding: a lambda
    // may capture a binding only since clang 16, and clang-tidy parses with 14.
    for (const auto& item : record.items()) {
        const std::string& name = item.key();
        const Json& value = item.value();
        auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldSpec& f) {
            return f.name == name || (!f.alias.empty() && f.alias == name);
        });
        // Skipped before the duplicate check, so an unknown key given twice does no harm.
        if (it == fields.end()) continue;
        const auto i = static_cast<std::size_t>(it - fields.begin());
        // A JSON object holds one value per key, so the same name given twice shows up only in
        // call.repeated. The seen flags catch the other case, a name together with its alias.
        const bool repeated = std::find(call.repeated.begin(), call.repeated.end(),
                                        shell::RepeatedKey{std::string(key), name}) != call.repeated.end();
        if (seen[i] || repeated) return invalid("duplicate field " + quoted(it->name));
        seen[i] = true;
        auto v = convert(value, it->kind);
        if (!v) return invalid(v.error());
        values[i] = std::move(v).value();
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!seen[i] && fields[i].kind == FieldKind::Text)
            return invalid("missing field " + quoted(fields[i].name));
    return values;
}

namespace {

// Symbol values run from 0 to 63, so this marker cannot clash with one. "=" has it too, which
// makes padding inside an earlier quad an invalid symbol.
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> decode_table() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = kInvalid;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return t;
}

constexpr auto kTable = decode_table();

std::string invalid_symbol(std::size_t offset, unsigned char b) {
    return "Invalid symbol " + std::to_string(b) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

// Walks the text as the page's counterpart decoder does, so each fault is
// reported at the same place with the same words: complete quads first, the
// last (possibly padded) one apart; a lone trailing non-alphabet byte (a line
// feed, say) is named before anything else.
Result<std::string> decode_base64_strict(std::string_view in) {
    const std::size_t len = in.size();
    const std::size_t rem = len % 4;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    // "QUJD" plus a line feed reports symbol 10 at offset 4. A lone "=" is left to the tail loop,
    // after the quads before it have been checked.
    if (rem == 1 && byte(len - 1) != '=' && kTable[byte(len - 1)] == kInvalid)
        return fail(invalid_symbol(len - 1, byte(len - 1)));
    std::size_t body = len - rem;
    // The last full quad is held back because it may carry padding: 8 characters give a body of 4,
    // and 6 also give 4 with a tail of 2.
    if (rem == 0) body = len >= 4 ? len - 4 : 0;

    std::string out;
    out.reserve(len / 4 * 3 + 3);
    for (std::size_t q = 0; q < body; q += 4) {
        std::uint32_t n = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            auto v = kTable[byte(q + k)];
            if (v == kInvalid) return fail(invalid_symbol(q + k, byte(q + k)));
            // Four 6-bit values make 24 bits: "TWFu" is 19, 22, 5, 46, giving 0x4D616E, the bytes
            // of "Man".
            n = n << 6 | v;
        }
        out += static_cast<char>(n >> 16);
        out += static_cast<char>(n >> 8 & 0xFF);
        out += static_cast<char>(n & 0xFF);
    }

    std::size_t morsels = 0, padding = 0, first_padding = 0;
    std::uint8_t values[4] = {0, 0, 0, 0};
    unsigned char last_symbol = 0;
    for (std::size_t i = body; i < len; ++i) {
        const std::size_t k = i - body;
        const unsigned char b = byte(i);
        if (b == '=') {
            // One byte needs two symbols, so padding can start at the third place of the tail at
            // the earliest.
            if (k < 2) return fail(invalid_symbol(i, b));
            if (padding == 0) first_padding = i;
            ++padding;
            continue;
        }
        // A character after padding puts the blame on the first "=": "QQ=A" reports symbol 61 at
        // offset 2.
        if (padding > 0) return fail(invalid_symbol(first_padding, '='));
        last_symbol = b;
        if (kTable[b] == kInvalid) return fail(invalid_symbol(i, b));
        values[morsels++] = kTable[b];
    }
    // Reached with one symbol left over, as in "QUJDQ", which reports length 5. Empty text passes
    // and decodes to nothing.
    if (len > 0 && morsels < 2) return fail("Invalid input length: " + std::to_string(body + morsels));
    if ((padding + morsels) % 4 != 0) return fail("Invalid padding");

    // The symbols are packed from the top bit down, leaving the low 8 bits zero. Two, three or
    // four symbols then yield 1, 2 or 3 bytes.
    const std::uint32_t n = std::uint32_t{values[0]} << 26 | std::uint32_t{values[1]} << 20 |
                            std::uint32_t{values[2]} << 14 | std::uint32_t{values[3]} << 8;
    const std::size_t bytes = morsels * 6 / 8;
    const std::uint32_t unused = ~std::uint32_t{0} >> (bytes * 8);
    // Bits past the last whole byte must be zero, so that each byte string has a single accepted
    // spelling. "QQ==" gives "A"; "QR==" leaves 0x100000 under the mask and reports symbol 82 at
    // offset 1.
    if (morsels > 0 && (n & unused) != 0)
        return fail("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                    std::to_string(body + morsels - 1) + ".");
    for (std::size_t k = 0; k < bytes; ++k) out += static_cast<char>(n >> (24 - 8 * k) & 0xFF);
    return out;
}

}  // namespace kestrova::print
