#pragma once
// Reading a call's arguments from the top-level keys of its JSON object.
//
// The two failure texts are shared by the program's own commands and by the
// bridge extensions, and the page compares them byte for byte:
//   command <name> missing required key <key>
//   invalid args `<key>` for command `<name>`: <reason>
// where <reason> reads like a JSON reader's: "invalid type: integer `5`,
// expected a string". A present null counts as a value (of the wrong type);
// only an optional key treats null as absent. Keys nobody reads are ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/ipc.h"

namespace kestrova::shell::args {

std::string missing_key(std::string_view command, std::string_view key);
std::string invalid(std::string_view command, std::string_view key, std::string_view reason);

// "invalid type: <what the value is>, expected <expected>"
std::string type_reason(const Json& value, std::string_view expected);
// How a reader names a value it did not expect: "integer `5`", "string \"a\"",
// "null", "sequence", "map", "boolean `true`", "floating point `1.5`".
std::string unexpected(const Json& value);

// The raw value of a required key (any JSON, null included).
Result<Json> value(const Json& args, std::string_view command, std::string_view key);

Result<std::string> string(const Json& args, std::string_view command, std::string_view key);
Result<std::optional<std::string>> optional_string(const Json& args, std::string_view command,
                                                   std::string_view key);
Result<bool> boolean(const Json& args, std::string_view command, std::string_view key);
Result<std::optional<bool>> optional_boolean(const Json& args, std::string_view command,
                                             std::string_view key);
Result<std::int64_t> integer(const Json& args, std::string_view command, std::string_view key);
Result<std::optional<std::int64_t>> optional_integer(const Json& args, std::string_view command,
                                                     std::string_view key);
Result<std::uint64_t> unsigned_integer(const Json& args, std::string_view command, std::string_view key);
Result<std::optional<std::uint64_t>> optional_unsigned(const Json& args, std::string_view command,
                                                       std::string_view key);

// A field inside a nested options object ("options.recursive"): the object
// itself may be absent or null; a field of the wrong type names the outer key.
Result<std::optional<bool>> option_flag(const Json& args, std::string_view command,
                                        std::string_view object_key, std::string_view field);

}  // namespace kestrova::shell::args
