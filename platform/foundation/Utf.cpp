/*
 * Measures and converts UTF-8 text in UTF-16 units, the unit the rest of the platform counts in.
 * Every reader walks the bytes with decode. decode checks each multi-byte sequence against the
 * well-formed ranges and reports an invalid one as kBad, together with the length it covers. The
 * counting and offset functions treat such a span as one unit, just as lenient conversion turns it
 * into one U+FFFD. The bool conversions are strict and empty their output at the first bad
 * sequence; the returning ones replace it. Case mapping converts to UTF-16 and calls ICU, except
 * for pure ASCII text.
 */
#include "platform/foundation/Utf.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

namespace platform::utf {

namespace {

// Lies above every code point, so it can never be confused with a decoded character; callers test
// for it after each decode.
constexpr char32_t kBad = 0xFFFFFFFF;
constexpr char32_t kReplacement = 0xFFFD;

// One UTF-8 sequence at s (n > 0 bytes available), by the well-formed byte table: no
// overlongs, no encoded surrogates, nothing above U+10FFFF. Returns its length; on an invalid
// or truncated sequence cp is kBad and the length is that of the maximal invalid subpart (at
// least 1), which is what one replacement character stands for.
inline size_t decode(const unsigned char* s, size_t n, char32_t& cp) noexcept {
    unsigned c = s[0];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t need;
    // These bounds apply to the second byte only. E0 starts at A0 to refuse overlong three-byte
    // forms, and ED ends at 9F to refuse encoded surrogates. F0 starts at 90 and F4 ends at 8F,
    // which keeps four-byte forms within U+10000 to U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        else if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        else if (c == 0xF4) hi = 0x8F;
    } else {
        cp = kBad;
        return 1;
    }
    // k counts the bytes consumed so far. Running out of input returns k, so a truncated E2 82 at
    // the end is one span of 2 bytes. A bad byte returns before itself, so E0 80 gives a span of 1
    // (the E0), and the 80 is then read as a stray lead of its own.
    for (size_t k = 1; k <= need; ++k) {
        if (k >= n) {
            cp = kBad;
            return k;
        }
        unsigned b = s[k];
        if (b < lo || b > hi) {
            cp = kBad;
            return k;
        }
        // Every later continuation byte takes the full 80 to BF range.
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return need + 1;
}

// A kBad span counts as one unit because it becomes U+FFFD, which fits in one.
inline size_t unitsOf(char32_t cp) noexcept { return cp != kBad && cp >= 0x10000 ? 2 : 1; }

const unsigned char* bytesOf(std::string_view s) noexcept { return reinterpret_cast<const unsigned char*>(s.data()); }

// Writes the UTF-8 form of cp at d (room for 4 bytes) and answers the end.
char* writeUtf8(char* d, char32_t cp) noexcept {
    if (cp < 0x80) {
        *d++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *d++ = static_cast<char>(0xC0 | (cp >> 6));
        *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *d++ = static_cast<char>(0xE0 | (cp >> 12));
        *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *d++ = static_cast<char>(0xF0 | (cp >> 18));
        *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return d;
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// UTF-8 to UTF-16; invalid sequences become U+FFFD or, when strict, stop the conversion.
bool convertToUtf16(std::string_view s, std::u16string& out, bool strict) {
    out.clear();
    // UTF-16 never needs more units than the UTF-8 has bytes, so this reservation avoids regrowth.
    out.reserve(s.size());
    const unsigned char* p = bytesOf(s);
    size_t i = 0, n = s.size();
    while (i < n) {
        if (p[i] < 0x80) {
            out += static_cast<char16_t>(p[i++]);
            continue;
        }
        char32_t cp;
        i += decode(p + i, n - i, cp);
        if (cp == kBad) {
            if (strict) {
                out.clear();
                return false;
            }
            cp = kReplacement;
        }
        appendUtf16(out, cp);
    }
    return true;
}

// UTF-16 to UTF-8; lone surrogates become U+FFFD or, when strict, stop the conversion.
bool convertFromUtf16(std::u16string_view s, std::string& out, bool strict) {
    // Written into a buffer sized for the worst case (3 bytes a unit; a pair gives 4 for 2),
    // then trimmed: appending byte by byte dominated conversions of long texts.
    out.resize(s.size() * 3);
    char* d = out.data();
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            *d++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            // Only a high surrogate directly followed by a low one forms a pair. For D83D DE00
            // this gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600 and skips the low unit. A high
            // surrogate at the end or before a non-low unit, and any lone low surrogate, take the
            // strict or replacement branch.
            if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                ++i;
            } else if (strict) {
                out.clear();
                return false;
            } else {
                c = kReplacement;
            }
        }
        d = writeUtf8(d, c);
    }
    out.resize(static_cast<size_t>(d - out.data()));
    return true;
}

bool isAscii(std::string_view s) noexcept {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

using CaseMapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// upper is read only on the ASCII path; any other text goes to the ICU mapper with an empty locale
// name, the root locale.
std::string mapCase(std::string_view s, CaseMapper mapper, bool upper) {
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out) {
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return out;
    }
    // Uses the lenient conversion, so invalid bytes come back as U+FFFD in the mapped text.
    std::u16string src = toUtf16(s);
    // The first guess is 1.5 times the source plus slack. On U_BUFFER_OVERFLOW_ERROR, ICU returns
    // the length it needs, the buffer is resized to it and the mapping runs once more. Any other
    // failure, or a second overflow, ends the loop.
    std::u16string dst(src.size() + src.size() / 2 + 4, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t len = mapper(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
                             reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), "", &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            dst.assign(static_cast<size_t>(len), u'\0');
            continue;
        }
        if (U_FAILURE(err)) break;
        dst.resize(static_cast<size_t>(len));
        return fromUtf16(dst);
    }
    // Case mapping failed (out of memory): the text unchanged rather than nothing.
    return std::string(s);
}

}  // namespace

// Returns the offset where the failing sequence starts, not where decode stopped.
size_t firstInvalidUtf8(std::string_view s) noexcept {
    const unsigned char* p = bytesOf(s);
    size_t i = 0, n = s.size();
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        size_t len = decode(p + i, n - i, cp);
        if (cp == kBad) return i;
        i += len;
    }
    return npos;
}

bool isValidUtf8(std::string_view s) noexcept { return firstInvalidUtf8(s) == npos; }

// Invalid spans count one unit each, as they would after lenient conversion.
size_t utf16Length(std::string_view s) noexcept {
    const unsigned char* p = bytesOf(s);
    size_t i = 0, n = s.size(), units = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            ++units;
            continue;
        }
        char32_t cp;
        i += decode(p + i, n - i, cp);
        units += unitsOf(cp);
    }
    return units;
}

// Walks characters until it reaches the one covering UTF-16 index `index`. For "a😀b" (bytes 61 F0
// 9F 98 80 62), index 1 and index 2 both give 1, index 3 gives 5, and 4 or more gives 6.
size_t byteOffsetOfUtf16Index(std::string_view s, size_t index) noexcept {
    const unsigned char* p = bytesOf(s);
    size_t i = 0, n = s.size(), units = 0;
    while (i < n) {
        char32_t cp;
        size_t len = p[i] < 0x80 ? (cp = p[i], 1) : decode(p + i, n - i, cp);
        size_t u = unitsOf(cp);
        if (index < units + u) return i;
        units += u;
        i += len;
    }
    return n;
}

// Returns the index of the character whose byte span contains `offset`. With "a😀b", offsets 1 to 4
// give 1 and offset 5 gives 3.
size_t utf16IndexOfByteOffset(std::string_view s, size_t offset) noexcept {
    const unsigned char* p = bytesOf(s);
    size_t i = 0, n = s.size(), units = 0;
    while (i < n) {
        char32_t cp;
        size_t len = p[i] < 0x80 ? (cp = p[i], 1) : decode(p + i, n - i, cp);
        if (offset < i + len) return units;
        units += unitsOf(cp);
        i += len;
    }
    return units;
}

std::string substrUtf16(std::string_view s, size_t location, size_t length) {
    // Saturates instead of wrapping when location + length overflows. Both ends go through
    // byteOffsetOfUtf16Index, so an end inside a surrogate pair falls back to the pair's start. On
    // "a😀b", location 1 with length 1 is empty, while length 2 is the emoji.
    size_t end = length > npos - location ? npos : location + length;
    size_t from = byteOffsetOfUtf16Index(s, location);
    size_t to = byteOffsetOfUtf16Index(s, end);
    if (to < from) to = from;
    return std::string(s.substr(from, to - from));
}

// The bool forms are strict; the returning forms below replace bad input with U+FFFD.
bool toUtf16(std::string_view s, std::u16string& out) { return convertToUtf16(s, out, true); }

bool fromUtf16(std::u16string_view s, std::string& out) { return convertFromUtf16(s, out, true); }

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    convertToUtf16(s, out, false);
    return out;
}

std::string fromUtf16(std::u16string_view s) {
    std::string out;
    convertFromUtf16(s, out, false);
    return out;
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string toLower(std::string_view s) { return mapCase(s, u_strToLower, false); }

std::string toUpper(std::string_view s) { return mapCase(s, u_strToUpper, true); }

}  // namespace platform::utf
