/*
 * Turns members of a JSON object into typed C++ values, or into one of two fixed refusal texts.
 * The typed readers of a top-level key pair one converter with either `required` or `optional`;
 * those two do the lookup and decide what absence and null mean, so a converter only judges a
 * value that is there. `option_flag` does the same by hand, one level further down. Nothing here
 * keeps state or changes the arguments.
 */
#include "shell/args.h"

#include <cmath>
#include <limits>

namespace kestrova::shell::args {
namespace {

// These words end up in the refusal texts the page compares, so rewording one changes what the
// page sees.
constexpr std::string_view kString = "a string";
constexpr std::string_view kBool = "a boolean";
constexpr std::string_view kI64 = "i64";
constexpr std::string_view kU64 = "u64";

// Arguments that are not an object hold no keys, so a required key is then reported missing. The
// pointer reaches into `args` and lives no longer than it.
const Json* find(const Json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(std::string(key));
    return it == args.end() ? nullptr : &*it;
}

// A whole number must still read as floating point, so ".0" is added when the dump shows neither a
// point nor an exponent. The library dumps NaN and infinities as "null", which the finite test
// keeps from becoming "null.0".
std::string float_text(double d) {
    Json j = d;
    std::string s = j.dump();
    if (s.find_first_of(".eE") == std::string::npos && std::isfinite(d)) s += ".0";
    return s;
}

template <typename T>
using Reader = Result<T> (*)(const Json&, std::string_view, std::string_view);

Result<std::string> as_string(const Json& v, std::string_view command, std::string_view key) {
    if (!v.is_string()) return fail(invalid(command, key, type_reason(v, kString)));
    return v.get<std::string>();
}

Result<bool> as_bool(const Json& v, std::string_view command, std::string_view key) {
    if (!v.is_boolean()) return fail(invalid(command, key, type_reason(v, kBool)));
    return v.get<bool>();
}

// The unsigned test comes first because is_number_integer is also true for unsigned values, and
// those need the range check. 9223372036854775808, one past the largest i64, gives "invalid value:
// integer `9223372036854775808`, expected i64". A float is refused by type even when whole, such
// as 5.0.
Result<std::int64_t> as_i64(const Json& v, std::string_view command, std::string_view key) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail(
                invalid(command, key, "invalid value: " + unexpected(v) + ", expected " + std::string(kI64)));
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return fail(invalid(command, key, type_reason(v, kI64)));
}

Result<std::uint64_t> as_u64(const Json& v, std::string_view command, std::string_view key) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // JSON built from a signed C++ integer can hold a non-negative number as signed; it is
    // accepted like an unsigned one.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    // What is left here is negative: the right type but out of range, so -1 reads "invalid value",
    // not "invalid type".
    if (v.is_number_integer())
        return fail(
            invalid(command, key, "invalid value: " + unexpected(v) + ", expected " + std::string(kU64)));
    return fail(invalid(command, key, type_reason(v, kU64)));
}

// Null is passed on to the converter, so a null where a text is required reads "invalid type:
// null, expected a string" and not as a missing key.
template <typename T>
Result<T> required(const Json& args, std::string_view command, std::string_view key, Reader<T> read) {
    const Json* v = find(args, key);
    if (!v) return fail(missing_key(command, key));
    return read(*v, command, key);
}

// Success with an empty optional means absent or null; a value of the wrong type is still a
// failure, never quietly dropped.
template <typename T>
Result<std::optional<T>> optional(const Json& args, std::string_view command, std::string_view key,
                                  Reader<T> read) {
    const Json* v = find(args, key);
    if (!v || v->is_null()) return std::optional<T>{};
    auto r = read(*v, command, key);
    if (!r) return fail(r.error());
    return std::optional<T>(std::move(r).value());
}

}  // namespace

std::string missing_key(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid(std::string_view command, std::string_view key, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(reason);
}

std::string unexpected(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer `" + v.dump() + "`";
        case Json::value_t::number_float:
            return "floating point `" + float_text(v.get<double>()) + "`";
        case Json::value_t::string:
            // With the default handler, dump throws on text that is not valid UTF-8; `replace`
            // puts U+FFFD there, so wording a refusal cannot fail on it.
            return "string " + v.dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
        case Json::value_t::discarded:
            break;
    }
    return "unknown value";
}

std::string type_reason(const Json& value, std::string_view expected) {
    return "invalid type: " + unexpected(value) + ", expected " + std::string(expected);
}

// Answers a copy, and a present null is a success here.
Result<Json> value(const Json& args, std::string_view command, std::string_view key) {
    const Json* v = find(args, key);
    if (!v) return fail(missing_key(command, key));
    return *v;
}

Result<std::string> string(const Json& args, std::string_view command, std::string_view key) {
    return required<std::string>(args, command, key, as_string);
}
Result<std::optional<std::string>> optional_string(const Json& args, std::string_view command,
                                                   std::string_view key) {
    return optional<std::string>(args, command, key, as_string);
}
Result<bool> boolean(const Json& args, std::string_view command, std::string_view key) {
    return required<bool>(args, command, key, as_bool);
}
Result<std::optional<bool>> optional_boolean(const Json& args, std::string_view command,
                                             std::string_view key) {
    return optional<bool>(args, command, key, as_bool);
}
Result<std::int64_t> integer(const Json& args, std::string_view command, std::string_view key) {
    return required<std::int64_t>(args, command, key, as_i64);
}
Result<std::optional<std::int64_t>> optional_integer(const Json& args, std::string_view command,
                                                     std::string_view key) {
    return optional<std::int64_t>(args, command, key, as_i64);
}
Result<std::uint64_t> unsigned_integer(const Json& args, std::string_view command, std::string_view key) {
    return required<std::uint64_t>(args, command, key, as_u64);
}
Result<std::optional<std::uint64_t>> optional_unsigned(const Json& args, std::string_view command,
                                                       std::string_view key) {
    return optional<std::uint64_t>(args, command, key, as_u64);
}

Result<std::optional<bool>> option_flag(const Json& args, std::string_view command,
                                        std::string_view object_key, std::string_view field) {
    const Json* obj = find(args, object_key);
    if (!obj || obj->is_null()) return std::optional<bool>{};
    // Without this test `find` would answer nothing for a non-object, and a wrong `options` would
    // pass as an absent flag.
    if (!obj->is_object()) return fail(invalid(command, object_key, type_reason(*obj, "a map")));
    const Json* v = find(*obj, field);
    if (!v || v->is_null()) return std::optional<bool>{};
    // For {"options":{"recursive":1}} the reason is "invalid type: integer `1`, expected a boolean
    // (field `recursive`)", under the key `options`.
    if (!v->is_boolean())
        return fail(
            invalid(command, object_key, type_reason(*v, kBool) + " (field `" + std::string(field) + "`)"));
    return std::optional<bool>(v->get<bool>());
}

}  // namespace kestrova::shell::args
