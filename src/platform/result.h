#pragma once
// Expected failures are values: a value, or the error text the page must see.
#include <string>
#include <utility>
#include <variant>

namespace kestrova {

struct Error {
    std::string text;
};

template <typename T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(Error e) : v_(std::move(e)) {}      // NOLINT(google-explicit-constructor)

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const std::string& error() const { return std::get<1>(v_).text; }

private:
    std::variant<T, Error> v_;
};

struct Unit {};

inline Error fail(std::string text) { return Error{std::move(text)}; }

}  // namespace kestrova
