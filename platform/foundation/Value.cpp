/*
 * Implements a dynamically typed Value and the two containers of Values, Array and Dictionary.
 * Numeric accessors convert between number kinds and parse text, description renders nested
 * containers as indented text, and mutators raise exceptions whose messages carry a class name and
 * selector. A Value holds a kind tag and either a number, a date, or a pointer to a shared text,
 * an Array, a Dictionary or a box around another Object. Both containers keep members in a raw
 * block managed by the shared storage helpers. A mutation counter doubles as the mutability flag:
 * zero means immutable, and each successful mutation advances it.
 */
#include "platform/foundation/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/foundation/Exception.h"

namespace platform {

namespace {

// Returned by reference from the accessors when the kind does not match, so they can hand out a
// reference without allocating.
const std::string kEmptyText;
const ArrayRef kNoArray;
const DictRef kNoDict;

bool isFloating(NumberKind k) { return k == NumberKind::Float || k == NumberKind::Double; }

// Conversions from a double that C leaves undefined out of range. We saturate to the target's
// limits and read NaN as 0, so no value can trap or depend on the processor.
int32_t saturateInt32(double d) {
    // For example, 3e9 gives INT32_MAX, -1.9 truncates to -1 and NaN gives 0.
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

int64_t saturateInt64(double d) {
    if (std::isnan(d)) return 0;
    // 2^63 is the first double that no longer fits, so anything from there up is clamped.
    if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// Negative doubles wrap as their integer part would (-1.0 -> ULLONG_MAX), the way an int of the
// same value converts; beyond 2^64 they saturate.
uint64_t saturateUint64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    // For example, -1.0 goes through saturateInt64 to -1 and then converts to 2^64-1.
    if (d < 0) return static_cast<uint64_t>(saturateInt64(d));
    return static_cast<uint64_t>(d);
}

float toFloat(double d) {
    // Finite doubles beyond the float range become infinities instead of going through an
    // undefined cast.
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipSpace(std::string_view s, size_t i = 0) {
    while (i < s.size() && isSpace(s[i])) ++i;
    return i;
}

// The leading integer of a text: white space, an optional sign, then digits; the magnitude
// saturates at 2^64-1 (overflow set).
struct LeadingInteger {
    bool negative = false;
    bool overflow = false;
    uint64_t magnitude = 0;
};

LeadingInteger leadingInteger(std::string_view s) {
    LeadingInteger r;
    size_t i = skipSpace(s);
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        r.negative = s[i] == '-';
        ++i;
    }
    for (; i < s.size() && isDigit(s[i]); ++i) {
        uint64_t digit = static_cast<uint64_t>(s[i] - '0');
        // magnitude * 10 + digit would pass 2^64-1 exactly when magnitude exceeds (max - digit) /
        // 10. Once overflow is set, the magnitude stays at the maximum while the remaining digits
        // are still consumed.
        if (r.magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            r.overflow = true;
            r.magnitude = std::numeric_limits<uint64_t>::max();
        } else if (!r.overflow) {
            r.magnitude = r.magnitude * 10 + digit;
        }
    }
    return r;
}

int64_t textLongLong(std::string_view s) {
    LeadingInteger r = leadingInteger(s);
    if (r.negative) {
        // With a minus sign, 2^63 itself is INT64_MIN, which cannot be made by negating a positive
        // int64, and anything larger saturates there too. For example, "-9223372036854775809"
        // gives INT64_MIN.
        if (r.overflow || r.magnitude > 9223372036854775808ull) return std::numeric_limits<int64_t>::min();
        return r.magnitude == 9223372036854775808ull ? std::numeric_limits<int64_t>::min()
                                                     : -static_cast<int64_t>(r.magnitude);
    }
    if (r.overflow || r.magnitude > 9223372036854775807ull) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(r.magnitude);
}

int32_t textInt(std::string_view s) {
    int64_t v = textLongLong(s);
    // Saturates the 64-bit result, so "3000000000" gives INT32_MAX rather than wrapping.
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// As strtoull: a minus sign negates modulo 2^64; overflow gives the maximum.
uint64_t textUnsignedLongLong(std::string_view s) {
    LeadingInteger r = leadingInteger(s);
    if (r.overflow) return std::numeric_limits<uint64_t>::max();
    // For example, "-1" gives 2^64-1 and "-0" gives 0.
    return r.negative ? (0 - r.magnitude) : r.magnitude;
}

// The leading decimal number of a text as strtod reads it (white space, optional sign, digits,
// fraction, exponent, "inf", "nan"), independent of the C locale. Nothing readable gives 0.
double textDouble(std::string_view s) {
    size_t i = skipSpace(s);
    bool plus = false;
    // std::from_chars accepts a leading '-' but not '+', so a '+' is skipped here, and "+-5" is
    // refused with 0.
    if (i < s.size() && s[i] == '+') {
        plus = true;
        ++i;
        if (i < s.size() && s[i] == '-') return 0.0;
    }
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    double d = 0.0;
    // The general format accepts fixed and scientific forms as well as inf and nan, and never
    // depends on the C locale's decimal point.
    auto res = std::from_chars(first, last, d, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero (as strtod), keeping the sign.
        bool negative = !plus && *first == '-';
        bool tiny = false;
        // A '-' directly after the exponent letter marks an underflow rather than an overflow:
        // "1e-400" gives 0 and "-1e400" gives negative infinity.
        for (const char* p = first; p < res.ptr; ++p) {
            if ((*p == 'e' || *p == 'E') && p + 1 < res.ptr && p[1] == '-') tiny = true;
        }
        double mag = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -mag : mag;
    }
    // Nothing parsable, such as empty text, "abc" or a lone sign, gives 0.
    if (res.ec != std::errc()) return 0.0;
    return d;
}

// NSString's boolValue: after white space, "Y"/"y"/"T"/"t" or (after an optional sign and
// leading zeros) a digit 1-9.
bool textBool(std::string_view s) {
    // " yes" and "t" are true. "-007" is true because the zeros are skipped before looking for
    // 1-9. "0", "no" and "" are false.
    size_t i = skipSpace(s);
    if (i >= s.size()) return false;
    char c = s[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    if (c == '+' || c == '-') ++i;
    while (i < s.size() && s[i] == '0') ++i;
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

// ---- description ----

void appendIndent(std::string& out, int level) { out.append(static_cast<size_t>(level) * 4, ' '); }

bool plainWordChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '.' || c == '/' || c == ':' || c == '-';
}

// Inside containers a text is written bare when it is non-empty and only of ASCII letters,
// digits and "_$./:-"; otherwise quoted, with \" \\ \n \t \r and other control bytes as
// \UXXXX escaped. Bytes from 0x80 up are kept (UTF-8 stays readable).
void appendQuotedIfNeeded(std::string& out, std::string_view s) {
    // An empty text is never bare, so it shows as "" rather than vanishing.
    bool bare = !s.empty();
    for (unsigned char c : s) {
        if (!plainWordChar(c)) {
            bare = false;
            break;
        }
    }
    if (bare) {
        out += s;
        return;
    }
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                // Byte 0x01 becomes \U0001 and 0x7f becomes \U007f.
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\U%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void appendNumber(std::string& out, NumberKind kind, int64_t i, uint64_t u, double d) {
    char buf[64];
    std::to_chars_result r{};
    switch (kind) {
        // Bool prints as 1 or 0, taken from its integer field.
        case NumberKind::Bool: out += i ? '1' : '0'; return;
        case NumberKind::Int:
        case NumberKind::LongLong: r = std::to_chars(buf, buf + sizeof buf, i); break;
        case NumberKind::UnsignedLongLong: r = std::to_chars(buf, buf + sizeof buf, u); break;
        case NumberKind::Float:
            if (std::isnan(d)) {
                out += "nan";
                return;
            }
            // The value is narrowed to float first, so the shortest text that reads back to the
            // same float is printed, not the longer double form.
            r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(d));
            break;
        case NumberKind::Double:
            // Shortest form that reads back to the same double; integral values have no ".0";
            // NaN is "nan" whatever its sign bit.
            if (std::isnan(d)) {
                out += "nan";
                return;
            }
            r = std::to_chars(buf, buf + sizeof buf, d);
            break;
    }
    out.append(buf, r.ptr);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Shifts the epoch so that day 0 is 0000-03-01; years run from March, which puts the leap day
    // at their end. Eras are 400-year blocks of 146097 days, and the adjusted division floors for
    // negative days. For z = 0: z becomes 719468, era is 4, doe 135080, yoe 369, doy 306 and mp
    // 10. That gives day 1, month 1 and year 369 + 1600 + 1, so 1970-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

void appendDate(std::string& out, double seconds) {
    // Whole seconds, rounded down; times beyond about +-30 million years are clamped.
    if (!std::isfinite(seconds)) seconds = 0;
    seconds = std::clamp(seconds, -1e15, 1e15);
    int64_t t = static_cast<int64_t>(std::floor(seconds));
    // Uses floor division, so times before 1970 fall on the previous day. t = -1 gives days = -1
    // and rem = 86399, printed as 1969-12-31 23:59:59 +0000.
    int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    int64_t rem = t - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld +0000", static_cast<long long>(y), m, d,
                  static_cast<long long>(rem / 3600), static_cast<long long>(rem / 60 % 60),
                  static_cast<long long>(rem % 60));
    out += buf;
}

void appendData(std::string& out, const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    out += '<';
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A space follows every four bytes, so five bytes 01 to 05 print as <01020304 05>.
        if (i && i % 4 == 0) out += ' ';
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    out += '>';
}

void describe(std::string& out, const Value& v, int level, bool nested);

// Containers, at nesting level L (the top is 0):
//   array:      "(" NL, each member at indent L+1 separated by "," NL, NL, indent L, ")"
//   dictionary: "{" NL, each "key = value;" NL at indent L+1, indent L, "}"
// Indents are 4 spaces per level. An empty array is "(\n)", an empty dictionary "{\n}" (at
// level 0). Dictionary entries are listed in ascending byte order of their keys, so equal
// dictionaries describe alike whatever their insertion order. Inside containers texts, keys
// and dates are quoted when they hold anything but plain word characters (see
// appendQuotedIfNeeded); other members use their own description.
void describeArray(std::string& out, const Array& a, int level) {
    out += "(\n";
    bool first = true;
    for (const Value& item : a) {
        if (!first) out += ",\n";
        first = false;
        appendIndent(out, level + 1);
        describe(out, item, level + 1, true);
    }
    // A non-empty array ends its last member with a newline; an empty one goes straight to the
    // closing indent.
    if (!first) out += '\n';
    appendIndent(out, level);
    out += ')';
}

void describeDict(std::string& out, const Dictionary& dict, int level) {
    std::vector<const Dictionary::Entry*> sorted;
    sorted.reserve(dict.count());
    for (const auto& e : dict) sorted.push_back(&e);
    // Sorts pointers rather than entries, so nothing is copied; std::string comparison gives byte
    // order.
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->key < b->key; });
    out += "{\n";
    for (const auto* e : sorted) {
        appendIndent(out, level + 1);
        appendQuotedIfNeeded(out, e->key);
        out += " = ";
        describe(out, e->value, level + 1, true);
        out += ";\n";
    }
    appendIndent(out, level);
    out += '}';
}

void describe(std::string& out, const Value& v, int level, bool nested) {
    switch (v.kind()) {
        // Absent (no value) and Null (an explicit null) print differently.
        case ValueKind::Absent: out += "(null)"; return;
        case ValueKind::Null: out += "<null>"; return;
        case ValueKind::Number:
            appendNumber(out, v.numberKind(), v.longLongValue(), v.unsignedLongLongValue(), v.doubleValue());
            return;
        case ValueKind::String:
            // Only top-level text is written raw; inside a container it is quoted when needed.
            if (nested) appendQuotedIfNeeded(out, v.str());
            else out += v.str();
            return;
        case ValueKind::Data: appendData(out, v.bytes()); return;
        case ValueKind::Date:
            // A date always contains spaces, so inside a container it ends up quoted.
            if (nested) {
                std::string d;
                appendDate(d, v.dateValue());
                appendQuotedIfNeeded(out, d);
            } else {
                appendDate(out, v.dateValue());
            }
            return;
        // Containers receive the current level so their members indent relative to it.
        case ValueKind::Array: describeArray(out, *v.array(), level); return;
        case ValueKind::Dictionary: describeDict(out, *v.dict(), level); return;
        case ValueKind::Object: {
            ObjectRef o = v.object();
            out += o->description();
            return;
        }
    }
}

// ---- equality of numbers ----

bool integerEqualsDouble(NumberKind kind, int64_t i, uint64_t u, double d) {
    // An integer equals a double only if the double is finite, integral and inside the integer's
    // range. The range checks come before the casts, which would be undefined outside it. Int 3
    // equals 3.0 but not 3.5. UnsignedLongLong 2^64-1 does not equal the double 2^64 it would
    // round to.
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    if (kind == NumberKind::UnsignedLongLong) {
        if (d < 0 || d >= 18446744073709551616.0) return false;
        return static_cast<uint64_t>(d) == u;
    }
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
    return static_cast<int64_t>(d) == i;
}

// ---- exceptions ----

[[noreturn]] void raiseImmutable(const Object& o, const char* selector) {
    // Messages take the form "*** -[Class selector]: reason", for example "*** -[__NSArrayI
    // addObject:]: mutating method sent to immutable object".
    throw Exception(kInternalInconsistencyException,
                    "*** -[" + o.className() + " " + selector + "]: mutating method sent to immutable object");
}

[[noreturn]] void raiseNil(const Object& o, const char* selector) {
    throw Exception(kInvalidArgumentException, "*** -[" + o.className() + " " + selector + "]: attempt to insert nil");
}

[[noreturn]] void raiseNilValue(const Object& o, const char* selector, std::string_view key) {
    throw Exception(kInvalidArgumentException, "*** -[" + o.className() + " " + selector +
                                                   "]: attempt to insert nil value (key: " + std::string(key) + ")");
}

void advance(uint32_t& mutations) {
    // Because the counter doubles as the mutability flag, wrapping skips 0: a mutable container at
    // the maximum goes to 1 and never reads as immutable.
    if (++mutations == 0) mutations = 1;
}

}  // namespace

// ================= shared texts and counted objects =================

Ref<SharedText> SharedText::make(std::string text) { return Ref<SharedText>(new SharedText(nullptr, std::move(text))); }

void CountedObject::destroy() noexcept { delete this; }

std::shared_ptr<Object> CountedObject::sharedSelf() {
    // A count taken from nothing would free the object when the pointer goes: one nobody holds
    // is refused as shared_from_this() refuses any other object.
    if (!count()->addIfHeld()) throw std::bad_weak_ptr();
    // addIfHeld takes a count only when someone already holds one; the Ref adopts that count
    // instead of adding another.
    return Ref<CountedObject>(this, Ref<CountedObject>::Adopt{});
}

// ================= Value =================

Value::Value(const char* s) : Value() {
    // A null pointer leaves the default Value rather than making a text.
    if (s) *this = Value(SharedText::make(s));
}

Value::Value(std::string s) : Value(SharedText::make(std::move(s))) {}

Value::Value(std::string_view s) : Value(std::string(s)) {}

Value::Value(ObjectRef o) noexcept : Value() {
    if (!o) return;
    // Arrays and dictionaries keep their own kinds and are never boxed. A Value made from one
    // therefore compares and converts the same as one made from an ArrayRef or DictRef.
    if (auto* a = dynamic_cast<Array*>(o.get())) {
        *this = Value(ArrayRef(a));
    } else if (auto* d = dynamic_cast<Dictionary*>(o.get())) {
        *this = Value(DictRef(d));
    } else {
        // The constructor cannot throw: running out of memory for the box ends the process here,
        // as a throw out of it would.
        o_ = new (std::nothrow) ObjectBox{};
        if (!o_) std::abort();
        // The box carries its own count, taken here for this Value, and holds the Object
        // reference.
        o_->refs.add();
        o_->object = std::move(o);
        kind_ = ValueKind::Object;
    }
}

// Frees what the Value points at, according to its kind. The default branch serves String and
// Data, which both point at a SharedText. A text with a non-zero groupOffset_ lives inside a
// larger group and is released through the group's destroy function instead of being deleted
// alone.
void Value::freeReferent() noexcept {
    switch (kind_) {
        case ValueKind::Array: a_->destroy(); break;
        case ValueKind::Dictionary: d_->destroy(); break;
        case ValueKind::Object: delete o_; break;
        default:
            if (s_->groupOffset_) {
                auto* group = const_cast<SharedText::Group*>(SharedText::groupAt(s_, s_->groupOffset_));
                group->destroy_(group);
            } else delete s_;
            break;
    }
}

Value Value::data(std::string bytes) { return data(SharedText::make(std::move(bytes))); }

Value Value::data(Ref<SharedText> bytes) {
    // A null text becomes an empty one, so bytes() of a data Value always has a text behind it.
    if (!bytes) bytes = SharedText::make(std::string());
    return Value(bytes.detach(), ValueKind::Data);
}

Value Value::date(double secondsSince1970) noexcept {
    Value v;
    v.kind_ = ValueKind::Date;
    v.n_.d = secondsSince1970;
    return v;
}

Value Value::number(NumberKind kind, double value) noexcept {
    // Converts the double to the requested kind with the same saturating rules as the accessors.
    // Bool is true for any non-zero value, including NaN.
    switch (kind) {
        case NumberKind::Bool: return Value(value != 0);
        case NumberKind::Int: return Value(static_cast<int>(saturateInt32(value)));
        case NumberKind::LongLong: return Value(static_cast<long long>(saturateInt64(value)));
        case NumberKind::UnsignedLongLong: return Value(static_cast<unsigned long long>(saturateUint64(value)));
        case NumberKind::Float: return Value(toFloat(value));
        case NumberKind::Double: return Value(value);
    }
    return Value(value);
}

// Numbers convert as C casts from their kind (integers narrow modulo 2^32 / 2^64); doubles
// saturate to the target's range and NaN reads as 0.
int Value::intValue() const noexcept {
    switch (kind_) {
        case ValueKind::Number:
            // The unsigned field narrows modulo 2^32 by the cast; signed integers and Bool read
            // from the signed field.
            if (num_ == NumberKind::UnsignedLongLong) return static_cast<int>(n_.u);
            if (isFloating(num_)) return saturateInt32(n_.d);
            return static_cast<int>(n_.i);
        // Texts and boxed objects parse their leading integer; an object is read through its
        // description.
        case ValueKind::String: return textInt(s_->str());
        case ValueKind::Object: return textInt(o_->object->description());
        default: return 0;
    }
}

long long Value::longLongValue() const noexcept {
    switch (kind_) {
        case ValueKind::Number:
            if (num_ == NumberKind::UnsignedLongLong) return static_cast<long long>(n_.u);
            if (isFloating(num_)) return saturateInt64(n_.d);
            return n_.i;
        case ValueKind::String: return textLongLong(s_->str());
        case ValueKind::Object: return textLongLong(o_->object->description());
        default: return 0;
    }
}

unsigned long long Value::unsignedLongLongValue() const noexcept {
    switch (kind_) {
        case ValueKind::Number:
            if (num_ == NumberKind::UnsignedLongLong) return n_.u;
            if (isFloating(num_)) return saturateUint64(n_.d);
            // A negative integer converts modulo 2^64, so -1 gives 2^64-1.
            return static_cast<unsigned long long>(n_.i);
        case ValueKind::String: return textUnsignedLongLong(s_->str());
        case ValueKind::Object: return textUnsignedLongLong(o_->object->description());
        default: return 0;
    }
}

double Value::doubleValue() const noexcept {
    switch (kind_) {
        case ValueKind::Number:
            if (num_ == NumberKind::UnsignedLongLong) return static_cast<double>(n_.u);
            if (isFloating(num_)) return n_.d;
            return static_cast<double>(n_.i);
        case ValueKind::String: return textDouble(s_->str());
        case ValueKind::Object: return textDouble(o_->object->description());
        default: return 0.0;
    }
}

// Goes through doubleValue, so out-of-range doubles become infinities as in toFloat.
float Value::floatValue() const noexcept { return toFloat(doubleValue()); }

bool Value::boolValue() const noexcept {
    switch (kind_) {
        case ValueKind::Number:
            if (num_ == NumberKind::UnsignedLongLong) return n_.u != 0;
            if (isFloating(num_)) return n_.d != 0;
            return n_.i != 0;
        case ValueKind::String: return textBool(s_->str());
        case ValueKind::Object: return textBool(o_->object->description());
        default: return false;
    }
}

// For any other kind it returns the shared empty text rather than throwing.
const std::string& Value::str() const noexcept { return kind_ == ValueKind::String ? s_->str() : kEmptyText; }

Ref<SharedText> Value::sharedStr() const noexcept {
    return kind_ == ValueKind::String ? Ref<SharedText>(const_cast<SharedText*>(s_)) : nullptr;
}

const std::string& Value::bytes() const noexcept { return kind_ == ValueKind::Data ? s_->str() : kEmptyText; }

const ArrayRef& Value::array() const noexcept { return kind_ == ValueKind::Array ? a_ : kNoArray; }

const DictRef& Value::dict() const noexcept { return kind_ == ValueKind::Dictionary ? d_ : kNoDict; }

ObjectRef Value::object() const noexcept {
    switch (kind_) {
        case ValueKind::Object: return o_->object;
        case ValueKind::Array: return a_;
        case ValueKind::Dictionary: return d_;
        default: return nullptr;
    }
}

Value Value::operator[](std::string_view key) const {
    // Reading a key from a non-dictionary, or reading a missing key, gives an Absent Value.
    if (kind_ != ValueKind::Dictionary) return Value();
    const Value* v = d_->find(key);
    return v ? *v : Value();
}

Value Value::operator[](size_t index) const {
    if (kind_ != ValueKind::Array) return Value();
    // An out-of-range index gives Absent here, whereas at() raises.
    return a_->get(index);
}

std::string Value::description() const {
    // A top-level text describes as itself, unquoted.
    if (kind_ == ValueKind::String) return s_->str();
    std::string out;
    describe(out, *this, 0, false);
    return out;
}

bool Value::operator==(const Value& o) const {
    // Values of different kinds are never equal, so a date never equals a number holding the same
    // seconds.
    if (kind_ != o.kind_) return false;
    switch (kind_) {
        case ValueKind::Absent:
        case ValueKind::Null: return true;
        case ValueKind::Number: {
            bool af = isFloating(num_), bf = isFloating(o.num_);
            // Two floating kinds compare as doubles, so NaN is unequal to itself.
            if (af && bf) return n_.d == o.n_.d;
            if (af) return integerEqualsDouble(o.num_, o.n_.i, o.n_.u, n_.d);
            if (bf) return integerEqualsDouble(num_, n_.i, n_.u, o.n_.d);
            bool au = num_ == NumberKind::UnsignedLongLong, bu = o.num_ == NumberKind::UnsignedLongLong;
            // Integers of the same signedness compare through the u field. A signed and an
            // unsigned integer are equal only when the signed one is non-negative, so Int -1 does
            // not equal UnsignedLongLong 2^64-1.
            if (au == bu) return n_.u == o.n_.u;
            int64_t signedSide = au ? o.n_.i : n_.i;
            return signedSide >= 0 && n_.u == o.n_.u;
        }
        case ValueKind::String:
        // Pointer identity is a shortcut; otherwise the bytes are compared.
        case ValueKind::Data: return s_ == o.s_ || s_->str() == o.s_->str();
        case ValueKind::Date: return n_.d == o.n_.d;
        case ValueKind::Array: return a_ == o.a_ || a_->isEqual(*o.a_);
        case ValueKind::Dictionary: return d_ == o.d_ || d_->isEqual(*o.d_);
        // Boxed objects are equal when they are the same object or when the object's isEqual says
        // so.
        case ValueKind::Object: return o_->object == o.o_->object || o_->object->isEqual(*o.o_->object);
    }
    return false;
}

// ================= storage of both containers =================

namespace {

// Moves the `count` members to a new heap block of `want` places.
template <class T>
void growRoom(T*& data, size_t count, size_t& capacity, bool& owns, size_t want) {
    // Each member is move-constructed into the new block and the old one destroyed in place. The
    // old block is freed only when owned, since storage the container does not own is left to
    // whoever provided it.
    T* fresh = std::allocator<T>().allocate(want);
    for (size_t i = 0; i < count; ++i) {
        new (fresh + i) T(std::move(data[i]));
        data[i].~T();
    }
    if (owns) std::allocator<T>().deallocate(data, capacity);
    data = fresh;
    capacity = want;
    owns = true;
}

template <class T>
void makeRoomFor(T*& data, size_t count, size_t& capacity, bool& owns, size_t want) {
    // Grows to the largest of what is wanted, twice the current capacity and 4, so repeated
    // appends are amortized: capacity 4 with want 5 gives 8.
    if (want > capacity) growRoom(data, count, capacity, owns, std::max({want, capacity * 2, size_t(4)}));
}

// Opens a gap at `index` (index <= count) and moves v into it.
template <class T>
void insertInto(T* data, size_t& count, size_t index, T&& v) noexcept {
    // The caller must already have made room for count + 1. The slot at count is raw memory and is
    // placement-constructed; the others are live and shifted by move assignment. With count 3 and
    // index 1, slot 2 moves to 3 and slot 1 to 2, then v is assigned at 1.
    if (index == count) {
        new (data + count) T(std::forward<T>(v));
    } else {
        new (data + count) T(std::move(data[count - 1]));
        for (size_t i = count - 1; i > index; --i) data[i] = std::move(data[i - 1]);
        data[index] = std::forward<T>(v);
    }
    ++count;
}

template <class T>
void eraseFrom(T* data, size_t& count, size_t index) noexcept {
    // Shifts the tail down one place and destroys the now-duplicated last slot, keeping the order
    // of the rest.
    for (size_t i = index; i + 1 < count; ++i) data[i] = std::move(data[i + 1]);
    data[--count].~T();
}

template <class T>
void destroyAll(T*& data, size_t& count, size_t& capacity, bool& owns) noexcept {
    for (size_t i = 0; i < count; ++i) data[i].~T();
    count = 0;
    // Storage that is not owned keeps its pointer and capacity, so it can be reused after
    // clearing.
    if (owns) {
        std::allocator<T>().deallocate(data, capacity);
        data = nullptr;
        capacity = 0;
        owns = false;
    }
}

}  // namespace

// ================= Array =================

ArrayRef Array::make(bool isMutable) { return ArrayRef(new Array(isMutable)); }

ArrayRef Array::make(std::vector<Value> items, bool isMutable) {
    ArrayRef a(new Array(isMutable));
    // Room is made up front so the placement-news below never reallocate. count_ rises with each
    // member, so the destructor sees only constructed ones.
    makeRoomFor(a->items_, 0, a->capacity_, a->ownsItems_, items.size());
    for (Value& v : items) new (a->items_ + a->count_++) Value(std::move(v));
    return a;
}

ArrayRef Array::of(std::initializer_list<Value> items, bool isMutable) {
    return withItems(std::span<const Value>(items.begin(), items.size()), isMutable);
}

ArrayRef Array::withItems(std::span<const Value> items, bool isMutable) {
    ArrayRef a(new Array(isMutable));
    makeRoomFor(a->items_, 0, a->capacity_, a->ownsItems_, items.size());
    for (const Value& v : items) new (a->items_ + a->count_++) Value(v);
    return a;
}

Array::~Array() { destroyAll(items_, count_, capacity_, ownsItems_); }

void Array::insertItem(size_t index, Value&& v) {
    // Room comes first because insertInto cannot grow the block.
    makeRoomFor(items_, count_, capacity_, ownsItems_, count_ + 1);
    insertInto(items_, count_, index, std::move(v));
}

void Array::eraseItem(size_t index) noexcept { eraseFrom(items_, count_, index); }

void Array::clearItems() noexcept { destroyAll(items_, count_, capacity_, ownsItems_); }

std::string Array::className() const { return isMutable() ? "__NSArrayM" : "__NSArrayI"; }

std::string Array::description() const {
    std::string out;
    describeArray(out, *this, 0);
    return out;
}

// Compares element by element with Value equality, so 1 and 1.0 at the same place are equal.
bool Array::isEqual(const Object& other) const {
    if (this == &other) return true;
    auto* o = dynamic_cast<const Array*>(&other);
    if (!o || o->count_ != count_) return false;
    for (size_t i = 0; i < count_; ++i) {
        if (items_[i] != o->items_[i]) return false;
    }
    return true;
}

const Value& Array::at(size_t index) const {
    // Unlike get, reading past the end raises a range exception.
    if (index >= count_) raiseRange("objectAtIndex:", index, count_);
    return items_[index];
}

Value Array::get(size_t index) const noexcept { return index < count_ ? items_[index] : Value(); }

bool Array::contains(const Value& v) const { return indexOf(v) != npos; }

size_t Array::indexOf(const Value& v) const {
    for (size_t i = 0; i < count_; ++i) {
        if (items_[i] == v) return i;
    }
    return npos;
}

void Array::willMutate(const char* selector) {
    if (mutations_ == 0) raiseImmutable(*this, selector);
    advance(mutations_);
}

void Array::raiseRange(const char* selector, size_t index, size_t bound) const {
    throw Exception(kRangeException, "*** -[" + className() + " " + selector + "]: index (" + std::to_string(index) +
                                         ") beyond bounds (" + std::to_string(bound) + ")");
}

void Array::add(Value v) {
    static const char* sel = "addObject:";
    // Every check runs before the change, so a raise leaves the array untouched. willMutate after
    // the change only advances the counter, since immutability was already ruled out.
    if (mutations_ == 0) raiseImmutable(*this, sel);
    if (v.isAbsent()) raiseNil(*this, sel);
    insertItem(count_, std::move(v));
    willMutate(sel);
}

void Array::insert(Value v, size_t index) {
    static const char* sel = "insertObject:atIndex:";
    if (mutations_ == 0) raiseImmutable(*this, sel);
    if (v.isAbsent()) raiseNil(*this, sel);
    // Inserting at count_ appends, so the reported bound is count_ + 1.
    if (index > count_) raiseRange(sel, index, count_ + 1);
    insertItem(index, std::move(v));
    willMutate(sel);
}

void Array::removeAt(size_t index) {
    static const char* sel = "removeObjectAtIndex:";
    if (mutations_ == 0) raiseImmutable(*this, sel);
    if (index >= count_) raiseRange(sel, index, count_);
    eraseItem(index);
    willMutate(sel);
}

void Array::replace(size_t index, Value v) {
    static const char* sel = "replaceObjectAtIndex:withObject:";
    if (mutations_ == 0) raiseImmutable(*this, sel);
    if (v.isAbsent()) raiseNil(*this, sel);
    if (index >= count_) raiseRange(sel, index, count_);
    items_[index] = std::move(v);
    willMutate(sel);
}

void Array::removeAll() {
    // willMutate checks and counts before the clear; clearItems also frees owned storage.
    willMutate("removeAllObjects");
    clearItems();
}

void Array::removeLast() {
    static const char* sel = "removeLastObject";
    if (mutations_ == 0) raiseImmutable(*this, sel);
    // An empty array raises with index and bound both 0.
    if (count_ == 0) raiseRange(sel, 0, 0);
    eraseItem(count_ - 1);
    willMutate(sel);
}

void Array::addAll(const Array& other) {
    static const char* sel = "addObjectsFromArray:";
    if (mutations_ == 0) raiseImmutable(*this, sel);
    // Room first, so that adding an array to itself reads members that stay put.
    const size_t n = other.count_;
    makeRoomFor(items_, count_, capacity_, ownsItems_, count_ + n);
    // Copies into raw slots past count_. count_ grows only after all copies and n was read
    // beforehand, so adding an array to itself copies its original members once.
    for (size_t i = 0; i < n; ++i) new (items_ + count_ + i) Value(other.items_[i]);
    count_ += n;
    willMutate(sel);
}

ArrayRef Array::copy() {
    // An immutable array is its own copy and is shared; a mutable one yields a fresh immutable
    // array of copied Values.
    if (!isMutable()) return ArrayRef(this);
    return withItems(items(), false);
}

ArrayRef Array::mutableCopy() const { return withItems(items(), true); }

// ================= Dictionary =================

namespace {

// Up to this many entries a linear scan beats hashing.
constexpr size_t kLinearLimit = 8;

size_t hashKey(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

DictRef Dictionary::make(bool isMutable) { return DictRef(new Dictionary(isMutable)); }

DictRef Dictionary::of(std::initializer_list<std::pair<std::string_view, Value>> entries, bool isMutable) {
    // Built mutable so that set can fill it, where a repeated key keeps its last value. The
    // counter is then set to 1 or 0 to give the mutability asked for.
    DictRef d(new Dictionary(true));
    d->reserveEntries(entries.size());
    for (const auto& [key, value] : entries) d->set(key, value);
    d->mutations_ = isMutable ? 1 : 0;
    return d;
}

Dictionary::~Dictionary() { destroyAll(entries_, count_, capacity_, ownsEntries_); }

void Dictionary::appendEntry(std::string_view key, Value&& v) {
    makeRoomFor(entries_, count_, capacity_, ownsEntries_, count_ + 1);
    // Entries keep insertion order; the hash index refers to them by position.
    new (entries_ + count_) Entry(key, std::move(v));
    ++count_;
}

void Dictionary::eraseEntry(size_t pos) noexcept { eraseFrom(entries_, count_, pos); }

void Dictionary::clearEntries() noexcept { destroyAll(entries_, count_, capacity_, ownsEntries_); }

void Dictionary::reserveEntries(size_t capacity) { makeRoomFor(entries_, count_, capacity_, ownsEntries_, capacity); }

std::string Dictionary::className() const { return isMutable() ? "__NSDictionaryM" : "__NSDictionaryI"; }

std::string Dictionary::description() const {
    std::string out;
    describeDict(out, *this, 0);
    return out;
}

// Requires equal counts and every key found with an equal value; the order of entries does not
// matter.
bool Dictionary::isEqual(const Object& other) const {
    if (this == &other) return true;
    auto* o = dynamic_cast<const Dictionary*>(&other);
    if (!o || o->count() != count()) return false;
    for (const auto& e : *this) {
        const Value* v = o->find(e.key);
        if (!v || *v != e.value) return false;
    }
    return true;
}

// The index is only built by mutating calls, never by a look-up, so immutable dictionaries
// can be read from several threads. Without a valid index a look-up scans.
const Value* Dictionary::find(std::string_view key) const {
    // indexOf returns (size_t)-1 when the key is absent.
    size_t i = indexOf(key);
    return i == static_cast<size_t>(-1) ? nullptr : &entries_[i].value;
}

Value Dictionary::get(std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : Value();
}

size_t Dictionary::indexOf(std::string_view key) const {
    const size_t n = count_;
    // The hash index is used only above eight entries and only while valid. Slots hold position +
    // 1, so a 0 ends the probe as a miss. Because the table is at most half full, every probe
    // reaches an empty slot.
    if (n > kLinearLimit && indexValid_) {
        const size_t mask = index_.size() - 1;
        for (size_t h = hashKey(key) & mask;; h = (h + 1) & mask) {
            uint32_t slot = index_[h];
            if (slot == 0) return static_cast<size_t>(-1);
            if (entries_[slot - 1].key == key) return slot - 1;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (entries_[i].key == key) return i;
    }
    return static_cast<size_t>(-1);
}

// Open addressing with linear probing, slots hold position + 1, at most half full.
void Dictionary::rebuildIndex() const {
    const size_t n = count_;
    if (n <= kLinearLimit) {
        index_.clear();
        indexValid_ = false;
        return;
    }
    // Takes the smallest power of two that is at least 16 and at least twice the entry count: 9
    // entries give 32 and 20 give 64. A power of two lets the mask replace a modulo.
    size_t cap = 16;
    while (cap < n * 2) cap *= 2;
    index_.assign(cap, 0);
    const size_t mask = cap - 1;
    for (size_t i = 0; i < n; ++i) {
        size_t h = hashKey(entries_[i].key) & mask;
        while (index_[h] != 0) h = (h + 1) & mask;
        index_[h] = static_cast<uint32_t>(i + 1);
    }
    indexValid_ = true;
}

// Returns keys in insertion order, unlike description, which sorts them.
std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(count_);
    for (const auto& e : *this) out.push_back(e.key);
    return out;
}

void Dictionary::willMutate(const char* selector) {
    if (mutations_ == 0) raiseImmutable(*this, selector);
    advance(mutations_);
}

void Dictionary::set(std::string_view key, Value v) {
    static const char* sel = "setObject:forKey:";
    if (mutations_ == 0) raiseImmutable(*this, sel);
    if (v.isAbsent()) raiseNilValue(*this, sel, key);
    // Makes sure the look-up below uses a current index whenever the dictionary is large enough to
    // have one.
    if (count_ > kLinearLimit && !indexValid_) rebuildIndex();
    size_t i = indexOf(key);
    if (i != static_cast<size_t>(-1)) {
        entries_[i].value = std::move(v);
    } else {
        appendEntry(key, std::move(v));
        const size_t n = count_;
        if (n > kLinearLimit) {
            // The new entry is hashed into the existing table while it stays at most half full.
            // Otherwise, or when the count first passes eight, the whole index is rebuilt. With a
            // 32-slot table the 16th entry goes in place, and the 17th triggers a rebuild to 64
            // slots.
            if (indexValid_ && n * 2 <= index_.size()) {
                const size_t mask = index_.size() - 1;
                size_t h = hashKey(key) & mask;
                while (index_[h] != 0) h = (h + 1) & mask;
                // n is count_, which is the new entry's position plus one.
                index_[h] = static_cast<uint32_t>(n);
            } else {
                rebuildIndex();
            }
        }
    }
    willMutate(sel);
}

void Dictionary::remove(std::string_view key) {
    static const char* sel = "removeObjectForKey:";
    if (mutations_ == 0) raiseImmutable(*this, sel);
    if (count_ > kLinearLimit && !indexValid_) rebuildIndex();
    size_t i = indexOf(key);
    // A missing key changes nothing and does not advance the counter.
    if (i == static_cast<size_t>(-1)) return;
    eraseEntry(i);
    // Erasing shifts later entries down, which makes every stored position after it stale. The
    // index is rebuilt whole, or dropped at eight entries or fewer.
    rebuildIndex();
    willMutate(sel);
}

void Dictionary::removeAll() {
    willMutate("removeAllObjects");
    clearEntries();
    index_.clear();
    indexValid_ = false;
}

void Dictionary::addEntriesFrom(const Dictionary& other) {
    static const char* sel = "addEntriesFromDictionary:";
    if (mutations_ == 0) raiseImmutable(*this, sel);
    // Adding a dictionary to itself would only rewrite each value with itself, so it returns at
    // once, after the immutability check.
    if (&other == this) return;
    // Each set counts as its own mutation.
    for (const auto& e : other) set(e.key, e.value);
}

DictRef Dictionary::copyAs(bool isMutable) const {
    DictRef d(new Dictionary(isMutable));
    d->reserveEntries(count_);
    for (const auto& e : *this) {
        // Entries are copied straight into raw slots; the source has no duplicate keys, so no
        // look-ups are needed. The index is then built here, so the copy never depends on a later
        // mutating call to build it.
        new (d->entries_ + d->count_) Entry(e);
        ++d->count_;
    }
    d->rebuildIndex();
    return d;
}

DictRef Dictionary::copy() {
    // An immutable dictionary is its own copy and is shared; a mutable one yields an immutable
    // copy.
    if (!isMutable()) return DictRef(this);
    return copyAs(false);
}

DictRef Dictionary::mutableCopy() const { return copyAs(true); }

}  // namespace platform
