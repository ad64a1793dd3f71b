/*
 * Turns a configuration value into an opaque colour. The text is uppercased and trimmed, one
 * leading '#' is removed, and the last six characters are read as red, green and blue pairs, each
 * divided by 255. A value that is not a string, or text of the wrong length, gives black.
 */
#include "src/common/ext/UIColorAdditions.h"

#include <unicode/uchar.h>

#include <string>
#include <string_view>

#include "platform/foundation/Utf.h"

namespace common::ext {

namespace {

// Trims white space and line breaks (Unicode's sense) from both ends, in UTF-16.
std::u16string colorAdditionsTrim(std::u16string s) {
    size_t begin = 0, end = s.size();
    while (begin < end && u_isUWhiteSpace(s[begin])) ++begin;
    while (end > begin && u_isUWhiteSpace(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// The leading hexadecimal digits of a pair; 0 when it starts with something else.
int colorAdditionsReadPair(std::u16string_view pair) {
    int value = 0;
    for (char16_t c : pair) {
        int digit;
        // The lowercase branch matters only to callers that do not uppercase first;
        // colorFromString uppercases before reading.
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else break;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

platform::ui::UIColorRef colorFromString(const platform::Value& text) {
    using platform::ui::UIColor;
    if (!text.isString()) return UIColor::blackColor();
    std::u16string s = colorAdditionsTrim(platform::utf::toUtf16(platform::utf::toUpper(text.str())));
    // Length is checked before the '#' is removed: "#12345" passes here, then drops to 5
    // characters and fails the next check.
    if (s.size() < 6) return UIColor::blackColor();
    if (s[0] == u'#') s.erase(0, 1);
    if (s.size() != 6 && s.size() != 8) return UIColor::blackColor();
    const std::u16string_view digits = std::u16string_view(s).substr(s.size() - 6);
    // "FF1BA1E2" leaves "1BA1E2"; its red pair 0x1B is 27, so red = 27 / 255 ≈ 0.106.
    const double red = colorAdditionsReadPair(digits.substr(0, 2)) / 255.0;
    const double green = colorAdditionsReadPair(digits.substr(2, 2)) / 255.0;
    const double blue = colorAdditionsReadPair(digits.substr(4, 2)) / 255.0;
    return UIColor::colorWithRed(red, green, blue, 1.0);
}

}  // namespace common::ext
