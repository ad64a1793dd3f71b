/*
 * Parses the JSON number text once into a sign, significant digits and a power of ten, and keeps
 * the text itself for description and double conversion. Equality compares the normalised form, so
 * different spellings of one value are equal. `doubleValue` parses the text directly and uses the
 * normalised form only when the text lies outside the double range.
 */
#include "src/common/json/DecimalNumber.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace common::json {

std::shared_ptr<DecimalNumber> DecimalNumber::make(std::string_view text) {
    return std::make_shared<DecimalNumber>(Key{}, std::string(text));
}

DecimalNumber::DecimalNumber(Key, std::string text) : text_(std::move(text)) {
    size_t i = 0;
    const std::string& t = text_;
    if (i < t.size() && t[i] == '-') {
        negative_ = true;
        ++i;
    }
    long long fractionDigits = 0;
    bool inFraction = false;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        if (t[i] == '.') {
            inFraction = true;
            continue;
        }
        if (inFraction) ++fractionDigits;
        // Leading zeros, including those after the point, are dropped but still counted as
        // fraction digits. For example, "0.05" gives digits "5" with two fraction digits, so
        // exponent -2.
        if (digits_.empty() && t[i] == '0') continue;
        digits_ += t[i];
    }
    long long exp = 0;
    if (i < t.size()) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNegative = t[i++] == '-';
        // Accumulation stops once the value reaches 10^12, so the exponent cannot overflow, and
        // any further exponent digits are ignored.
        for (; i < t.size() && exp < 1000000000000LL; ++i) exp = exp * 10 + (t[i] - '0');
        if (expNegative) exp = -exp;
    }
    // For example, "1.50" gives digits "150" and exponent -2, and the trailing-zero loop below
    // turns this into "15" and -1, the same as "15e-1".
    exponent_ = exp - fractionDigits;
    while (!digits_.empty() && digits_.back() == '0') {
        digits_.pop_back();
        ++exponent_;
    }
    if (digits_.empty()) {  // zero has no sign and no exponent
        negative_ = false;
        exponent_ = 0;
    }
}

double DecimalNumber::doubleValue() const {
    double d = 0;
    const auto r = std::from_chars(text_.data(), text_.data() + text_.size(), d);
    // On out-of-range input, `from_chars` reports an error and leaves `d` unchanged, so the sign
    // and magnitude come from the parsed fields.
    if (r.ec == std::errc()) return d;
    // Beyond the double range: infinite for large magnitudes, zero for small ones.
    const bool large = exponent_ + static_cast<long long>(digits_.size()) > 0;
    const double m = large ? std::numeric_limits<double>::infinity() : 0.0;
    return negative_ ? -m : m;
}

bool DecimalNumber::isEqual(const platform::Object& other) const {
    const auto* o = dynamic_cast<const DecimalNumber*>(&other);
    return o && o->negative_ == negative_ && o->digits_ == digits_ && o->exponent_ == exponent_;
}

}  // namespace common::json
