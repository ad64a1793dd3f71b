#pragma once
// The strict codec's reader: a recursive-descent parser over UTF-8 text producing mutable
// platform arrays and dictionaries, text values, booleans, null and numbers, with a trace of
// nested errors on failure.
//
// Numbers keep all their digits: integers that fit 64 bits become signed (or, above the
// signed range, unsigned) 64-bit numbers; other numbers with at most 15 significant digits in
// the normal double range become doubles (their description gives the same digits back);
// every other number becomes a DecimalNumber object holding its text.
#include <string_view>

#include "src/common/json/StrictJsonBase.h"

namespace common::json {

class StrictJsonParser : public StrictJsonBase {
public:
    // Any JSON value. A view without a data pointer stands for nil ("Input was 'nil'"), and so
    // does text that is not UTF-8. Absent on failure.
    platform::Value fragmentWithString(std::string_view text);
    // A dictionary or an array only.
    platform::Value objectWithString(std::string_view text);

private:
    bool scanValue(platform::Value& out);
    bool scanRestOfArray(platform::Value& out);
    bool scanRestOfDictionary(platform::Value& out);
    bool scanRestOfString(std::string& out);
    bool scanUnicodeChar(std::string& out);
    bool scanHexQuad(unsigned& out);
    bool scanNumber(platform::Value& out);
    void skipWhitespace() noexcept;
    bool atEnd() const noexcept { return c_ >= end_ || *c_ == 0; }
    unsigned char peek() const noexcept { return c_ < end_ ? *c_ : 0; }

    const unsigned char* c_ = nullptr;
    const unsigned char* end_ = nullptr;
};

}  // namespace common::json
