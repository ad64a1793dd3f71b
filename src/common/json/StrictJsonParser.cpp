/*
 * Reads JSON text by recursive descent over the byte range c_ to end_. fragmentWithString clears
 * the trace, checks that the text is UTF-8, scans one value and rejects anything but whitespace
 * after it; objectWithString further demands an array or a dictionary. Each scanner advances c_,
 * and on failure adds an error and returns false. The enclosing containers add their own errors as
 * the recursion unwinds, so the trace runs from the innermost error outward. Containers pass
 * through enterContainer for the depth limit, and number text goes to strictNumberValue.
 */
#include "src/common/json/StrictJsonParser.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "src/common/json/DecimalNumber.h"
#include "src/common/json/JSONScan.h"

namespace common::json {

using platform::Value;

namespace {

// Accepts six bytes as whitespace, vertical tab and form feed among them.
bool isStrictWhitespace(unsigned c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(unsigned c) { return c >= '0' && c <= '9'; }

// Formats one byte into a 64-byte buffer; snprintf truncates anything longer.
std::string hexMessage(const char* format, unsigned byte) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, byte);
    return buf;
}

// The value of a JSON number's text, keeping every digit (see the header).
Value strictNumberValue(std::string_view text, bool isInteger) {
    const char* b = text.data();
    const char* e = b + text.size();
    if (isInteger) {
        long long i = 0;
        // Integers first try long long, then unsigned long long for positive text too large for
        // it. 18446744073709551615 fits only the second; 18446744073709551616 fits neither and
        // becomes a DecimalNumber, as does any negative below the long long range.
        if (std::from_chars(b, e, i).ec == std::errc()) return Value(i);
        unsigned long long u = 0;
        if (text[0] != '-' && std::from_chars(b, e, u).ec == std::errc()) return Value(u);
        return Value(platform::ObjectRef(DecimalNumber::make(text)));
    }
    // Counts significant digits before any exponent, skipping leading zeros: 0.00123 gives 3.
    int significant = 0;
    bool leading = true;
    for (const char* p = b; p < e && *p != 'e' && *p != 'E'; ++p) {
        if (!isDigit(static_cast<unsigned char>(*p))) continue;
        if (leading && *p == '0') continue;
        leading = false;
        ++significant;
    }
    // Trailing zeros of the fraction carry no digits of their own.
    for (const char* p = b; p < e; ++p) {
        if (*p != '.') continue;
        const char* q = p + 1;
        while (q < e && isDigit(static_cast<unsigned char>(*q))) ++q;
        // Takes back the trailing zeros of the fraction, stopping at the point: 1.500 counts 4 and
        // ends at 2, and 0.000 counts 0 and stays there.
        for (const char* z = q - 1; z > p && *z == '0' && significant > 0; --z) --significant;
        break;
    }
    double d = 0;
    const auto r = std::from_chars(b, e, d);
    // A double is kept only when parsing succeeds, at most 15 significant digits remain (the
    // decimal digits a double always round-trips), and the result is zero or normal. Out-of-range,
    // subnormal and longer texts keep their exact text as a DecimalNumber.
    if (r.ec == std::errc() && significant <= 15 && (d == 0 || std::fpclassify(d) == FP_NORMAL)) return Value(d);
    return Value(platform::ObjectRef(DecimalNumber::make(text)));
}

}  // namespace

Value StrictJsonParser::fragmentWithString(std::string_view text) {
    clearErrorTrace();
    // A view without data and text that is not valid UTF-8 both get code 12, and nothing is
    // scanned.
    if (!text.data() || !detail::isValidUtf8Text(text.data(), text.size())) {
        addErrorWithCode(12, "Input was 'nil'");
        return Value();
    }
    // Containers leave only on success, so an earlier failed parse can leave depth_ raised; each
    // parse therefore starts from zero.
    depth_ = 0;
    c_ = reinterpret_cast<const unsigned char*>(text.data());
    end_ = c_ + text.size();
    Value v;
    const bool ok = scanValue(v);
    if (!ok) return Value();
    skipWhitespace();
    // For example, '[1] x' scans the array, skips the space and stops at x, giving code 10.
    if (c_ < end_) {
        addErrorWithCode(10, "Garbage after JSON");
        return Value();
    }
    return v;
}

Value StrictJsonParser::objectWithString(std::string_view text) {
    Value v = fragmentWithString(text);
    if (v.isAbsent()) return v;
    // Scalars parse as fragments but fail here with code 4, as the text 42 does.
    if (!v.isArray() && !v.isDictionary()) {
        addErrorWithCode(4, "Valid fragment, but not JSON");
        return Value();
    }
    return v;
}

void StrictJsonParser::skipWhitespace() noexcept {
    while (c_ < end_ && isStrictWhitespace(*c_)) ++c_;
}

bool StrictJsonParser::scanValue(Value& out) {
    skipWhitespace();
    const unsigned ch = peek();
    // Not stepping past end_ keeps c_ in range when the text has run out.
    if (c_ < end_) ++c_;
    switch (ch) {
        case '"': {
            std::string s;
            if (!scanRestOfString(s)) return false;
            out = Value(std::move(s));
            return true;
        }
        case '[': return scanRestOfArray(out);
        case '{': return scanRestOfDictionary(out);
        case 't':
        case 'f':
        case 'n': {
            // The first letter is already consumed, so only the rest is compared, and 'tru' at the
            // end fails the length test with code 3. Letters after the word are left to the
            // caller: 'truex' at the top level fails as garbage.
            const std::string_view rest = ch == 't' ? "rue" : ch == 'f' ? "alse" : "ull";
            if (static_cast<size_t>(end_ - c_) >= rest.size() &&
                std::string_view(reinterpret_cast<const char*>(c_), rest.size()) == rest) {
                c_ += rest.size();
                out = ch == 'n' ? Value::null() : Value(ch == 't');
                return true;
            }
            addErrorWithCode(3, ch == 't' ? "Expected 'true'" : ch == 'f' ? "Expected 'false'" : "Expected 'null'");
            return false;
        }
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        // Steps back so scanNumber sees the sign or the first digit and its slice covers the whole
        // number.
        case '9': --c_; return scanNumber(out);
        case '+': addErrorWithCode(2, "Leading + disallowed in number"); return false;
        // A ch of 0 is reported as the end of input.
        case 0: addErrorWithCode(11, "Unexpected end of string"); return false;
        default: addErrorWithCode(3, "Unrecognised leading character"); return false;
    }
}

bool StrictJsonParser::scanRestOfArray(Value& out) {
    // Nothing on a failure path calls leaveContainer; fragmentWithString resets depth_ for the
    // next parse.
    if (!enterContainer()) return false;
    auto array = platform::Array::make(true);
    // The comma between members is optional: members may follow one another with only
    // whitespace between them. Callers and peers rely on this leniency.
    while (!atEnd()) {
        skipWhitespace();
        if (peek() == ']') {
            ++c_;
            leaveContainer();
            out = Value(std::move(array));
            return true;
        }
        Value v;
        if (!scanValue(v)) {
            // A depth failure adds nothing here, so code 7 stays the last error. Otherwise this
            // error wraps the inner one.
            if (!failedTooDeep()) addErrorWithCode(3, "Expected value while parsing array");
            return false;
        }
        array->add(std::move(v));
        skipWhitespace();
        // After a comma a value must follow. '[1,]' fails with code 9, '[1,,2]' fails at the
        // second comma as a value, and '[1 2]' gives two members.
        if (peek() == ',') {
            ++c_;
            skipWhitespace();
            if (peek() == ']') {
                addErrorWithCode(9, "Trailing comma disallowed in array");
                return false;
            }
        }
    }
    // The loop ends only when atEnd holds, as for '[1,2'.
    addErrorWithCode(11, "End of input while parsing array");
    return false;
}

bool StrictJsonParser::scanRestOfDictionary(Value& out) {
    if (!enterContainer()) return false;
    // A '{' as the last byte fails here. '{ ' with trailing space instead fails below, for lack of
    // a key.
    if (atEnd()) {
        addErrorWithCode(11, "End of input while parsing object");
        return false;
    }
    auto dict = platform::Dictionary::make(true);
    for (;;) {
        skipWhitespace();
        if (peek() == '}') {
            ++c_;
            leaveContainer();
            out = Value(std::move(dict));
            return true;
        }
        if (peek() != '"') {
            addErrorWithCode(3, "Object key string expected");
            return false;
        }
        ++c_;
        std::string key;
        // A bad key adds no error of the object's own, so the string scanner's error is the last
        // one.
        if (!scanRestOfString(key)) return false;
        skipWhitespace();
        if (peek() != ':') {
            addErrorWithCode(3, "Expected ':' separating key and value");
            return false;
        }
        ++c_;
        Value v;
        if (!scanValue(v)) {
            // The message names the key, as in 'Object value expected for key: a'.
            if (!failedTooDeep()) addErrorWithCode(3, "Object value expected for key: " + key);
            return false;
        }
        dict->set(key, std::move(v));
        skipWhitespace();
        // As in arrays, the comma is optional: {"a":1 "b":2} reads both entries, and a comma right
        // before '}' gives code 9.
        if (peek() == ',') {
            ++c_;
            skipWhitespace();
            if (peek() == '}') {
                addErrorWithCode(9, "Trailing comma disallowed in object");
                return false;
            }
        }
        // Catches text that stops after a member, such as {"a":1 or {"a":1, before the loop looks
        // for another key.
        if (atEnd()) {
            addErrorWithCode(11, "End of input while parsing object");
            return false;
        }
    }
}

bool StrictJsonParser::scanRestOfString(std::string& out) {
    for (;;) {
        const unsigned char* run = c_;
        while (c_ < end_ && *c_ != '"' && *c_ != '\\' && *c_ >= 0x20) ++c_;
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(c_ - run));
        const unsigned ch = peek();
        if (ch == '"') {
            ++c_;
            return true;
        }
        if (ch < 0x20) {  // the end of the text counts as the byte 0
            addErrorWithCode(5, hexMessage("Unescaped control character '0x%x'", ch));
            return false;
        }
        // A backslash.
        ++c_;
        const unsigned esc = peek();
        // Guarded as in scanValue, so c_ never passes end_ after a trailing backslash.
        if (c_ < end_) ++c_;
        switch (esc) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                if (!scanUnicodeChar(out)) {
                    addErrorWithCode(6, "Broken unicode character");
                    return false;
                }
                break;
            default: addErrorWithCode(8, hexMessage("Illegal escape sequence '0x%x'", esc)); return false;
        }
        // A string cut off right after an escape is reported as end of input here, instead of
        // reaching the control-character test.
        if (atEnd()) {
            addErrorWithCode(11, "Unexpected EOF while parsing string");
            return false;
        }
    }
}

// Reads exactly four hex digits of either case, most significant first: 00e9 gives 0xE9. On
// failure c_ stays after the digits already read, and the callers add two more code 6 errors.
bool StrictJsonParser::scanHexQuad(unsigned& out) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned ch = peek();
        unsigned d;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        else {
            addErrorWithCode(6, "Missing hex digit in quad");
            return false;
        }
        ++c_;
        v = (v << 4) | d;
    }
    out = v;
    return true;
}

bool StrictJsonParser::scanUnicodeChar(std::string& out) {
    unsigned high;
    if (!scanHexQuad(high)) {
        addErrorWithCode(6, "Missing hex quad");
        return false;
    }
    uint32_t cp = high;
    if (high >= 0xDC00 && high <= 0xDFFF) {
        addErrorWithCode(6, "Invalid high character in surrogate pair");
        return false;
    }
    if (high >= 0xD800 && high <= 0xDBFF) {
        unsigned low;
        if (!(peek() == '\\' && end_ - c_ >= 2 && c_[1] == 'u')) {
            addErrorWithCode(6, "Missing low character in surrogate pair");
            return false;
        }
        c_ += 2;
        if (!scanHexQuad(low)) {
            addErrorWithCode(6, "Missing low character in surrogate pair");
            return false;
        }
        if (low < 0xDC00 || low > 0xDFFF) {
            addErrorWithCode(6, "Invalid low surrogate char");
            return false;
        }
        cp = ((high - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
    }
    char u[4];
    out.append(u, detail::encodeUtf8(cp, u));
    return true;
}

// Checks the JSON number grammar while advancing c_, then hands the scanned slice to
// strictNumberValue. Whatever follows the number is left to the caller.
bool StrictJsonParser::scanNumber(Value& out) {
    const unsigned char* start = c_;
    if (peek() == '-') {
        ++c_;
        if (!isDigit(peek())) {
            addErrorWithCode(2, "No digits after initial minus");
            return false;
        }
    }
    // A lone 0 cannot be followed by digits: 01 and -01 fail with code 2, while 0.5 and 0e1 pass.
    if (peek() == '0') {
        ++c_;
        if (isDigit(peek())) {
            addErrorWithCode(2, "Leading 0 disallowed in number");
            return false;
        }
    } else {
        while (isDigit(peek())) ++c_;
    }
    // A point or an exponent makes the number non-integer, so 1e2 is read as the double 100 and
    // not as an integer.
    bool isInteger = true;
    if (peek() == '.') {
        isInteger = false;
        ++c_;
        if (!isDigit(peek())) {
            addErrorWithCode(2, "No digits after decimal point");
            return false;
        }
        while (isDigit(peek())) ++c_;
    }
    if (peek() == 'e' || peek() == 'E') {
        isInteger = false;
        ++c_;
        if (peek() == '+' || peek() == '-') ++c_;
        if (!isDigit(peek())) {
            addErrorWithCode(2, "No digits after exponent");
            return false;
        }
        while (isDigit(peek())) ++c_;
    }
    out = strictNumberValue(std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(c_ - start)),
                            isInteger);
    return true;
}

}  // namespace common::json
