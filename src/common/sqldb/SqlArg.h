#pragma once
// One SQL argument of the variadic forms. It binds exactly as a Value made from the same C++
// value would (booleans and signed integers as integers, unsigned long kinds as text, floats
// and doubles as reals, text with its length, null pointers as NULL), without allocating one.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/foundation/Value.h"

namespace common::sqldb {

class SqlArg {
public:
    enum class Kind : uint8_t { Null, Integer, Real, Text, ValueRef, Owned };

    SqlArg() noexcept : kind_(Kind::Null) {}
    SqlArg(bool v) noexcept : kind_(Kind::Integer) { i_ = v ? 1 : 0; }
    SqlArg(int v) noexcept : kind_(Kind::Integer) { i_ = v; }
    SqlArg(unsigned v) noexcept : kind_(Kind::Integer) { i_ = v; }
    SqlArg(long v) noexcept : kind_(Kind::Integer) { i_ = v; }
    SqlArg(long long v) noexcept : kind_(Kind::Integer) { i_ = v; }
    SqlArg(unsigned long v) : kind_(Kind::Owned), owned_(v) {}
    SqlArg(unsigned long long v) : kind_(Kind::Owned), owned_(v) {}
    SqlArg(float v) noexcept : kind_(Kind::Real) { d_ = static_cast<double>(v); }
    SqlArg(double v) noexcept : kind_(Kind::Real) { d_ = v; }
    SqlArg(const char* s) noexcept
        : kind_(s ? Kind::Text : Kind::Null), text_(s ? std::string_view(s) : std::string_view()) {}
    SqlArg(const std::string& s) noexcept : kind_(Kind::Text), text_(s) {}
    SqlArg(std::string_view s) noexcept : kind_(Kind::Text), text_(s) {}
    // Refers to the value, which must outlive the statement call.
    SqlArg(const platform::Value& v) noexcept : kind_(Kind::ValueRef), ref_(&v) {}
    // Anything else a Value can be made from (containers, objects) goes through a Value.
    template <class T, class = std::enable_if_t<std::is_class_v<T> && !std::is_same_v<T, std::string> &&
                                                !std::is_same_v<T, std::string_view> &&
                                                !std::is_same_v<T, platform::Value> && !std::is_same_v<T, SqlArg> &&
                                                std::is_constructible_v<platform::Value, const T&>>>
    SqlArg(const T& v) : kind_(Kind::Owned), owned_(v) {}

    Kind kind() const noexcept { return kind_; }
    int64_t integer() const noexcept { return i_; }
    double real() const noexcept { return d_; }
    std::string_view text() const noexcept { return text_; }
    // The Value of the Value kinds.
    const platform::Value& value() const noexcept { return kind_ == Kind::ValueRef ? *ref_ : owned_; }
    // The argument as a Value (for trace lines).
    platform::Value toValue() const;

private:
    Kind kind_;
    union {
        int64_t i_ = 0;
        double d_;
        const platform::Value* ref_;
    };
    std::string_view text_;
    platform::Value owned_;
};

}  // namespace common::sqldb
