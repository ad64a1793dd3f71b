#include "platform/foundation/Format.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/foundation/Utf.h"

namespace platform {

namespace {

const Value kAbsent;

// Widths and precisions beyond this are cut to it, so that a width taken from an argument
// cannot ask for gigabytes.
constexpr int kMaxWidth = 1 << 20;

enum Flag : unsigned { kMinus = 1, kPlus = 2, kSpace = 4, kZero = 8, kAlt = 16 };
enum class Length { None, hh, h, l, ll, z, j, t, L };

struct Spec {
    unsigned flags = 0;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    Length length = Length::None;
    char conv = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at fmt[i...], saturating at kMaxWidth.
int readNumber(std::string_view fmt, size_t& i) {
    long v = 0;
    while (i < fmt.size() && isDigit(fmt[i])) {
        v = v * 10 + (fmt[i] - '0');
        if (v > kMaxWidth) v = kMaxWidth;
        ++i;
    }
    return static_cast<int>(v);
}

// Builds "%<flags><width>.<precision><length><conv>" for snprintf; length is one of "", "ll".
void buildSpec(char* out, const Spec& s, const char* length, char conv) {
    char* q = out;
    *q++ = '%';
    if (s.flags & kMinus) *q++ = '-';
    if (s.flags & kPlus) *q++ = '+';
    if (s.flags & kSpace) *q++ = ' ';
    if (s.flags & kZero) *q++ = '0';
    if (s.flags & kAlt) *q++ = '#';
    if (s.width >= 0) q = std::to_chars(q, q + 12, s.width).ptr;
    if (s.precision >= 0) {
        *q++ = '.';
        q = std::to_chars(q, q + 12, s.precision).ptr;
    }
    while (*length) *q++ = *length++;
    *q++ = conv;
    *q = '\0';
}

template <class T>
void appendPrintf(std::string& out, const char* spec, T value) {
    char buf[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(buf, sizeof buf, spec, value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<size_t>(n));
    } else {
        size_t old = out.size();
        out.resize(old + static_cast<size_t>(n));
        std::snprintf(&out[old], static_cast<size_t>(n) + 1, spec, value);
    }
#pragma GCC diagnostic pop
}

void pad(std::string& out, size_t count) { out.append(count, ' '); }

// Text with width and precision; `units` counts what width and precision measure (bytes for
// %s, UTF-16 units for %@).
void appendText(std::string& out, std::string_view text, const Spec& s, bool utf16Units) {
    if (s.precision >= 0) {
        size_t limit = static_cast<size_t>(s.precision);
        if (utf16Units) text = text.substr(0, utf::byteOffsetOfUtf16Index(text, limit));
        else if (text.size() > limit) text = text.substr(0, limit);
    }
    size_t measured = 0;
    if (s.width > 0) measured = utf16Units ? utf::utf16Length(text) : text.size();
    size_t fill = s.width > 0 && measured < static_cast<size_t>(s.width) ? static_cast<size_t>(s.width) - measured : 0;
    if (!(s.flags & kMinus)) pad(out, fill);
    out += text;
    if (s.flags & kMinus) pad(out, fill);
}

void appendCodePoint(std::string& out, unsigned long long cp, const Spec& s) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    std::u16string one;
    if (cp >= 0x10000) {
        one += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        one += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        one += static_cast<char16_t>(cp);
    }
    Spec plain = s;
    plain.precision = -1;
    appendText(out, utf::fromUtf16(one), plain, false);
}

const Value& argAt(const Value* args, size_t count, size_t index) { return index < count ? args[index] : kAbsent; }

}  // namespace

std::string formatArgs(std::string_view fmt, const Value* args, size_t count) {
    std::string out;
    out.reserve(fmt.size() + count * 8);
    size_t next = 0;  // next sequential argument
    const size_t n = fmt.size();
    size_t i = 0;
    while (i < n) {
        size_t pct = fmt.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, pct - i));
        const size_t start = pct;
        i = pct + 1;
        if (i < n && fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }

        // "%N$": the N-th argument (1-based) instead of the next one.
        size_t positional = 0;
        {
            size_t j = i;
            int number = readNumber(fmt, j);
            if (j > i && j < n && fmt[j] == '$' && number > 0) {
                positional = static_cast<size_t>(number);
                i = j + 1;
            }
        }
        // An argument for "*": "*N$" names it, otherwise the next one.
        auto starArgument = [&]() -> const Value& {
            size_t j = i;
            int number = readNumber(fmt, j);
            if (j > i && j < n && fmt[j] == '$' && number > 0) {
                i = j + 1;
                return argAt(args, count, static_cast<size_t>(number) - 1);
            }
            return argAt(args, count, next++);
        };

        Spec s;
        for (; i < n; ++i) {
            char c = fmt[i];
            if (c == '-') s.flags |= kMinus;
            else if (c == '+') s.flags |= kPlus;
            else if (c == ' ') s.flags |= kSpace;
            else if (c == '0') s.flags |= kZero;
            else if (c == '#') s.flags |= kAlt;
            else if (c == '\'') continue;  // grouping: none in our locale
            else break;
        }
        if (i < n && fmt[i] == '*') {
            ++i;
            long long w = starArgument().intValue();
            if (w < 0) {
                s.flags |= kMinus;
                w = -w;
            }
            s.width = static_cast<int>(w > kMaxWidth ? kMaxWidth : w);
        } else if (i < n && isDigit(fmt[i])) {
            s.width = readNumber(fmt, i);
        }
        if (i < n && fmt[i] == '.') {
            ++i;
            if (i < n && fmt[i] == '*') {
                ++i;
                int p = starArgument().intValue();
                s.precision = p < 0 ? -1 : (p > kMaxWidth ? kMaxWidth : p);
            } else {
                s.precision = readNumber(fmt, i);
            }
        }
        if (i < n) {
            switch (fmt[i]) {
                case 'h':
                    ++i;
                    if (i < n && fmt[i] == 'h') {
                        ++i;
                        s.length = Length::hh;
                    } else {
                        s.length = Length::h;
                    }
                    break;
                case 'l':
                    ++i;
                    if (i < n && fmt[i] == 'l') {
                        ++i;
                        s.length = Length::ll;
                    } else {
                        s.length = Length::l;
                    }
                    break;
                case 'q': ++i; s.length = Length::ll; break;
                case 'z': ++i; s.length = Length::z; break;
                case 'j': ++i; s.length = Length::j; break;
                case 't': ++i; s.length = Length::t; break;
                case 'L': ++i; s.length = Length::L; break;
                default: break;
            }
        }
        if (i >= n) {
            out.append(fmt.substr(start));
            break;
        }
        s.conv = fmt[i++];

        auto takeArg = [&]() -> const Value& {
            return positional ? argAt(args, count, positional - 1) : argAt(args, count, next++);
        };
        bool wide = s.length != Length::None && s.length != Length::h && s.length != Length::hh &&
                    s.length != Length::L;
        char spec[48];
        switch (s.conv) {
            case 'd':
            case 'i': {
                const Value& v = takeArg();
                long long x;
                if (wide) x = v.longLongValue();
                else if (s.length == Length::h) x = static_cast<short>(v.intValue());
                else if (s.length == Length::hh) x = static_cast<signed char>(v.intValue());
                else x = v.intValue();
                buildSpec(spec, s, "ll", 'd');
                appendPrintf(out, spec, x);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                unsigned long long x = takeArg().unsignedLongLongValue();
                if (s.length == Length::hh) x &= 0xFFu;
                else if (s.length == Length::h) x &= 0xFFFFu;
                else if (!wide) x &= 0xFFFFFFFFu;
                buildSpec(spec, s, "ll", s.conv);
                appendPrintf(out, spec, x);
                break;
            }
            case 'c':
                if (s.length == Length::l) {
                    appendCodePoint(out, takeArg().unsignedLongLongValue(), s);
                } else {
                    buildSpec(spec, s, "", 'c');
                    appendPrintf(out, spec, static_cast<int>(static_cast<unsigned char>(takeArg().intValue())));
                }
                break;
            case 'C': appendCodePoint(out, takeArg().unsignedLongLongValue() & 0xFFFFu, s); break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                buildSpec(spec, s, "", s.conv);
                appendPrintf(out, spec, takeArg().doubleValue());
                break;
            case 's': {
                const Value& v = takeArg();
                if (v.isString()) appendText(out, v.str(), s, false);
                else appendText(out, v.description(), s, false);
                break;
            }
            case '@': {
                const Value& v = takeArg();
                if (v.isString()) appendText(out, v.str(), s, true);
                else appendText(out, v.description(), s, true);
                break;
            }
            default:
                // Unknown (and %n, which never writes anywhere): copied through as written.
                out.append(fmt.substr(start, i - start));
                break;
        }
    }
    return out;
}

std::string format(std::string_view fmt, std::initializer_list<Value> args) {
    return formatArgs(fmt, args.begin(), args.size());
}

}  // namespace platform
