/*
 * Formats printf-style text whose arguments are Values. formatArgs copies literal runs and, at
 * each '%', uses a FormatReader to read an optional "N$" position, then flags, width, precision
 * and length into a Spec, then the conversion letter. formatConversion sends the Spec to a helper
 * by letter: numeric and %c helpers rebuild a plain printf spec with buildSpec and print one
 * widened value through snprintf, while text goes through appendText. The reader's `next` counter
 * is shared by every conversion and every "*", so sequential arguments are taken strictly left to
 * right.
 */
#include "platform/foundation/Format.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/foundation/Utf.h"

namespace platform {

namespace {

// A default-constructed Value; argAt hands it back for an index at or past `count`, so a missing
// argument never reads past the array.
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
    // Kept in a long and capped after every digit, so long digit runs cannot overflow: "99999999"
    // stops at 1048576.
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
    // The widest result is about 25 characters ('%', five flags, two seven-digit numbers, '.',
    // "ll", the letter and NUL), within the 48-byte buffers the callers pass.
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
    // Most results fit this buffer and cost one snprintf. A longer one (a wide width, say) is
    // printed a second time straight into the string, resized by the length the first call
    // reported. A negative result appends nothing.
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
    // Precision cuts before width is measured. For %@ it cuts at a UTF-16 index turned into a byte
    // offset; for %s it cuts at a byte count.
    if (s.precision >= 0) {
        size_t limit = static_cast<size_t>(s.precision);
        if (utf16Units) text = text.substr(0, utf::byteOffsetOfUtf16Index(text, limit));
        else if (text.size() > limit) text = text.substr(0, limit);
    }
    size_t measured = 0;
    if (s.width > 0) measured = utf16Units ? utf::utf16Length(text) : text.size();
    // Fill is always spaces, whatever the '0' flag says: "%5s" with "ab" gives three spaces then
    // "ab", and "%-5s" puts them after.
    size_t fill = s.width > 0 && measured < static_cast<size_t>(s.width) ? static_cast<size_t>(s.width) - measured : 0;
    if (!(s.flags & kMinus)) pad(out, fill);
    out += text;
    if (s.flags & kMinus) pad(out, fill);
}

void appendCodePoint(std::string& out, unsigned long long cp, const Spec& s) {
    // Values past U+10FFFF and lone surrogates become U+FFFD. Others are encoded as UTF-16 first:
    // 0x1F600 gives 0xD83D 0xDE00, which fromUtf16 turns into UTF-8.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    std::u16string one;
    if (cp >= 0x10000) {
        one += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        one += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        one += static_cast<char16_t>(cp);
    }
    // Precision is dropped, and width then counts the UTF-8 bytes of the character.
    Spec plain = s;
    plain.precision = -1;
    appendText(out, utf::fromUtf16(one), plain, false);
}

const Value& argAt(const Value* args, size_t count, size_t index) { return index < count ? args[index] : kAbsent; }

// l, ll, z, j and t read the full longLongValue; none, h, hh and L read intValue.
bool formatLengthIsWide(Length length) {
    return length != Length::None && length != Length::h && length != Length::hh && length != Length::L;
}

unsigned formatFlagBit(char c) {
    switch (c) {
        case '-': return kMinus;
        case '+': return kPlus;
        case ' ': return kSpace;
        case '0': return kZero;
        case '#': return kAlt;
        default: return 0;
    }
}

// Reads one conversion's spec from `fmt` at `i`, taking the arguments "*" asks for.
struct FormatReader {
    // `fmt`, `args` and `count` stay fixed for one formatArgs call, while `i` and `next` advance
    // across every conversion in it.
    std::string_view fmt;
    const Value* args;
    size_t count;
    size_t i = 0;     // the reading point in fmt
    size_t next = 0;  // the next sequential argument

    bool more() const { return i < fmt.size(); }
    bool skip(char c) {
        if (!more() || fmt[i] != c) return false;
        ++i;
        return true;
    }

    // "N$" (N > 0) at the reading point: N, read; otherwise 0, and nothing is read.
    size_t argumentNumber() {
        size_t j = i;
        const int number = readNumber(fmt, j);
        // Leaves `i` untouched unless there are digits, then '$', then a number above zero. In
        // "5d" no '$' follows, so the 5 is later read as a width.
        if (j == i || j >= fmt.size() || fmt[j] != '$' || number <= 0) return 0;
        i = j + 1;
        return static_cast<size_t>(number);
    }
    const Value& argument(size_t number) {
        // Positions are 1-based and never move `next`, so "%2$@ %@" prints argument 2 and then
        // argument 1.
        return number ? argAt(args, count, number - 1) : argAt(args, count, next++);
    }
    // An argument for "*": "*N$" names it, otherwise the next one.
    const Value& starArgument() { return argument(argumentNumber()); }

    // Flags, width, precision and length; the conversion letter is left unread.
    Spec readSpec() {
        Spec s;
        readFlags(s);
        readWidth(s);
        readPrecision(s);
        readLength(s);
        return s;
    }

    void readFlags(Spec& s) {
        for (; more(); ++i) {
            // The grouping flag is skipped and adds nothing.
            if (fmt[i] == '\'') continue;  // grouping: none in our locale
            const unsigned bit = formatFlagBit(fmt[i]);
            if (!bit) break;
            s.flags |= bit;
        }
    }

    void readWidth(Spec& s) {
        if (skip('*')) {
            long long w = starArgument().intValue();
            // As in printf, a negative "*" width means left-justify with the absolute value; it is
            // then capped like a written width.
            if (w < 0) {
                s.flags |= kMinus;
                w = -w;
            }
            s.width = static_cast<int>(w > kMaxWidth ? kMaxWidth : w);
        } else if (more() && isDigit(fmt[i])) {
            s.width = readNumber(fmt, i);
        }
    }

    void readPrecision(Spec& s) {
        if (!skip('.')) return;
        if (skip('*')) {
            const int p = starArgument().intValue();
            // A negative "*" precision counts as no precision at all.
            s.precision = p < 0 ? -1 : (p > kMaxWidth ? kMaxWidth : p);
        } else {
            s.precision = readNumber(fmt, i);
        }
    }

    void readLength(Spec& s) {
        if (!more()) return;
        // One character is taken here; when it is no length modifier, `default` puts it back so
        // the caller reads it as the conversion letter.
        switch (fmt[i++]) {
            case 'h': s.length = skip('h') ? Length::hh : Length::h; return;
            case 'l': s.length = skip('l') ? Length::ll : Length::l; return;
            case 'q': s.length = Length::ll; return;
            case 'z': s.length = Length::z; return;
            case 'j': s.length = Length::j; return;
            case 't': s.length = Length::t; return;
            case 'L': s.length = Length::L; return;
            default: --i; return;  // no length: this is the conversion letter
        }
    }
};

// The conversions that take an argument; any other letter (and %n) is copied through.
constexpr std::array<bool, 256> kFormatArgumentLetters = [] {
    // Built at compile time. formatTakesArgument indexes it by the letter as unsigned char, so any
    // byte value is in range.
    std::array<bool, 256> letters{};
    for (char c : std::string_view("diuxXocCfFeEgGaAs@")) letters[static_cast<unsigned char>(c)] = true;
    return letters;
}();

bool formatTakesArgument(char conv) { return kFormatArgumentLetters[static_cast<unsigned char>(conv)]; }

void formatSigned(std::string& out, const Spec& s, const Value& v) {
    long long x;
    // All signed output is printed as long long with "ll". Shorter lengths narrow first, so %hhd
    // of 200 prints -56.
    if (formatLengthIsWide(s.length)) x = v.longLongValue();
    else if (s.length == Length::h) x = static_cast<short>(v.intValue());
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): %hhd prints a signed byte, so the sign extends
    else if (s.length == Length::hh) x = static_cast<signed char>(v.intValue());
    else x = v.intValue();
    char spec[48];
    buildSpec(spec, s, "ll", 'd');
    appendPrintf(out, spec, x);
}

void formatUnsigned(std::string& out, const Spec& s, const Value& v) {
    unsigned long long x = v.unsignedLongLongValue();
    // Masking gives each length its own width: %hhx of 0x1FF prints "ff", and a plain %x keeps the
    // low 32 bits.
    if (s.length == Length::hh) x &= 0xFFu;
    else if (s.length == Length::h) x &= 0xFFFFu;
    else if (!formatLengthIsWide(s.length)) x &= 0xFFFFFFFFu;
    char spec[48];
    buildSpec(spec, s, "ll", s.conv);
    appendPrintf(out, spec, x);
}

void formatCharacter(std::string& out, const Spec& s, const Value& v) {
    if (s.length == Length::l) {
        appendCodePoint(out, v.unsignedLongLongValue(), s);
        return;
    }
    char spec[48];
    buildSpec(spec, s, "", 'c');
    // A NUL byte is counted in snprintf's result, so appendPrintf keeps it in the output.
    appendPrintf(out, spec, static_cast<int>(static_cast<unsigned char>(v.intValue())));
}

void formatFloating(std::string& out, const Spec& s, const Value& v) {
    char spec[48];
    buildSpec(spec, s, "", s.conv);
    appendPrintf(out, spec, v.doubleValue());
}

void formatDescribed(std::string& out, const Spec& s, const Value& v, bool utf16Units) {
    if (v.isString()) appendText(out, v.str(), s, utf16Units);
    else appendText(out, v.description(), s, utf16Units);
}

void formatConversion(std::string& out, const Spec& s, const Value& v) {
    switch (s.conv) {
        case 'd':
        case 'i': formatSigned(out, s, v); break;
        case 'u':
        case 'x':
        case 'X':
        case 'o': formatUnsigned(out, s, v); break;
        case 'c': formatCharacter(out, s, v); break;
        // %C keeps only the low 16 bits before encoding.
        case 'C': appendCodePoint(out, v.unsignedLongLongValue() & 0xFFFFu, s); break;
        case 's': formatDescribed(out, s, v, false); break;
        case '@': formatDescribed(out, s, v, true); break;
        // The only argument-taking letters that reach here are f F e E g G a A, because formatArgs
        // calls this just for letters in kFormatArgumentLetters.
        default: formatFloating(out, s, v); break;  // f F e E g G a A
    }
}

}  // namespace

std::string formatArgs(std::string_view fmt, const Value* args, size_t count) {
    std::string out;
    // An estimate of eight bytes per argument, to spare most regrowth.
    out.reserve(fmt.size() + count * 8);
    FormatReader r{fmt, args, count};
    while (r.more()) {
        const size_t start = fmt.find('%', r.i);
        if (start == std::string_view::npos) {
            out.append(fmt.substr(r.i));
            break;
        }
        out.append(fmt.substr(r.i, start - r.i));
        r.i = start + 1;
        // "%%" writes one '%' and takes no argument.
        if (r.skip('%')) {
            out += '%';
            continue;
        }
        // "%N$": the N-th argument (1-based) instead of the next one.
        const size_t positional = r.argumentNumber();
        Spec s = r.readSpec();
        // When the text ends inside a specification, everything from the '%' on is copied as
        // written.
        if (!r.more()) {
            out.append(fmt.substr(start));
            break;
        }
        s.conv = fmt[r.i++];
        // An unknown letter copies the whole specification through and takes no argument, though
        // any "*" in it has already taken one.
        if (formatTakesArgument(s.conv)) formatConversion(out, s, r.argument(positional));
        else out.append(fmt.substr(start, r.i - start));
    }
    return out;
}

std::string format(std::string_view fmt, std::initializer_list<Value> args) {
    return formatArgs(fmt, args.begin(), args.size());
}

}  // namespace platform
