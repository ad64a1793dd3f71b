#pragma once
// A decimal number that keeps every digit of its JSON text (the strict codec's numbers that do
// not fit a 64-bit integer or a double exactly). Its description is the text as written.
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace common::json {

class DecimalNumber final : public platform::Object {
public:
    // `text` must be a JSON number.
    static std::shared_ptr<DecimalNumber> make(std::string_view text);

    const std::string& text() const noexcept { return text_; }
    // The nearest double (infinite or 0 beyond the double range).
    double doubleValue() const;

    std::string className() const override { return "NSDecimalNumber"; }
    std::string description() const override { return text_; }
    // Equal when the values are equal ("1.50" equals "15e-1").
    bool isEqual(const platform::Object& other) const override;

    struct Key {
        explicit Key() = default;
    };
    DecimalNumber(Key, std::string text);

private:
    // Sign, significant digits without leading or trailing zeros, and the power of ten of the
    // last digit: the value is sign * digits * 10^exponent.
    bool negative_ = false;
    std::string digits_;
    long long exponent_ = 0;
    std::string text_;
};

}  // namespace common::json
