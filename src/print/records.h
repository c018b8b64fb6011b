#pragma once
// Reading the argument records of the print commands ({"args": {...}}) the
// way the page's bridge contract expects: fields under their name or an
// alias, null as absent, unknown keys ignored, the record also as an array of
// its values in field order, and a field given twice (under one name twice,
// or under both of its names) refused. Failures read as the dispatcher's
// argument text: invalid args `args` for command `<cmd>`: <reason>.
//
// Also the strict base64 decoder of the raw print payload, whose messages the
// page shows as they are.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shell/ipc.h"

namespace kestrova::print {

enum class FieldKind { Text, OptionalText, OptionalU32, OptionalBool };

struct FieldSpec {
    std::string_view name;   // the name errors use
    std::string_view alias;  // empty: none
    FieldKind kind;
};

struct FieldValue {
    std::optional<std::string> text;
    std::optional<std::uint32_t> number;
    std::optional<bool> flag;
};

struct RecordCall {
    const shell::Json& args;  // the call's whole argument object
    const std::vector<shell::RepeatedKey>& repeated;
    std::string_view command;
};

// One value per field, in the order of fields.
Result<std::vector<FieldValue>> read_record(const RecordCall& call, std::string_view key,
                                            std::string_view record_name, std::span<const FieldSpec> fields);

// Standard alphabet, canonical "=" padding, nothing else accepted. Errors:
// "Invalid symbol <b>, offset <i>.", "Invalid input length: <n>",
// "Invalid last symbol <b>, offset <i>.", "Invalid padding".
Result<std::string> decode_base64_strict(std::string_view text);

}  // namespace kestrova::print
