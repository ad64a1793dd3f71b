#pragma once
// Byte-level helpers shared by the JSON decoder, the encoder and the parsed collections:
// the key hash, the UTF-8 sequence test and block scanning for bytes that end a plain run.
// Internal to src/common/json.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace common::json::detail {

inline uint64_t load64(const unsigned char* p) noexcept {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Whether n bytes (n > 0) at a and b are equal; short texts without a library call.
inline bool sameBytes(const char* a, const char* b, size_t n) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) return load64(p) == load64(q) && load64(p + n - 8) == load64(q + n - 8);
    if (n >= 4) {
        uint32_t x0, x1, y0, y1;
        std::memcpy(&x0, p, 4);
        std::memcpy(&y0, q, 4);
        std::memcpy(&x1, p + n - 4, 4);
        std::memcpy(&y1, q + n - 4, 4);
        return x0 == y0 && x1 == y1;
    }
    return p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1];
}

// Hash of a key or string value. Used for the token cache and the dictionary index; both
// sides must agree, nothing outside this folder sees the numbers.
inline uint32_t hashBytes(const char* data, size_t n) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xFF51AFD7ED558CCDull);
    uint64_t t;
    if (n >= 8) {
        const unsigned char* last = p + n - 8;
        while (p < last) {
            h = (h ^ load64(p)) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
            p += 8;
        }
        t = load64(last);  // overlaps the previous block when the length is not a multiple of 8
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        t = a | (static_cast<uint64_t>(b) << 32);
    } else if (n > 0) {
        t = p[0] | (static_cast<uint64_t>(p[n / 2]) << 8) | (static_cast<uint64_t>(p[n - 1]) << 16);
    } else {
        t = 0;
    }
    h = (h ^ t) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
}

enum class Utf8Status : uint8_t {
    Ok,         // well-formed, legal code point
    Illegal,    // well-formed UTF-8 of a code point the codec refuses (noncharacters)
    IllFormed,  // not UTF-8
    CutOff,     // a sequence that runs past the end of the input
};

struct Utf8Sequence {
    Utf8Status status;
    uint8_t length;  // bytes to consume (the whole sequence, or the bytes skipped on failure)
    uint32_t codePoint;
};

// Code points the codec never passes through: surrogates, U+0000 and the noncharacters.
inline bool isIllegalCodePoint(uint32_t cp) noexcept {
    return (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0 || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE ||
           cp > 0x10FFFF;
}

// Tests the multi-byte sequence at p (p < end, *p >= 0x80). On failure the first byte and the
// continuation bytes that follow it, up to the sequence's expected length, are skipped.
// A continuation byte in the range the lead byte allows after it: none makes an overlong form,
// a surrogate or a code point past U+10FFFF.
[[gnu::always_inline]] inline bool utf8SecondByteFits(unsigned b0, unsigned b1) noexcept {
    if ((b1 & 0xC0) != 0x80) return false;
    switch (b0) {
        case 0xE0: return b1 >= 0xA0;
        case 0xED: return b1 <= 0x9F;
        case 0xF0: return b1 >= 0x90;
        case 0xF4: return b1 <= 0x8F;
        default: return true;
    }
}

[[gnu::always_inline]] inline Utf8Sequence checkUtf8(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned b0 = p[0];
    unsigned trailing;
    if (b0 < 0xC0) trailing = 0;
    else if (b0 < 0xE0) trailing = 1;
    else if (b0 < 0xF0) trailing = 2;
    else trailing = 3;
    const size_t avail = static_cast<size_t>(end - p);
    bool bad = b0 < 0xC2 || b0 > 0xF4 || avail < trailing + 1;
    if (!bad) {
        bad = !utf8SecondByteFits(b0, p[1]);
        for (unsigned i = 2; !bad && i <= trailing; ++i)
            if ((p[i] & 0xC0) != 0x80) bad = true;
    }
    if (!bad) {
        uint32_t cp;
        switch (trailing) {
            case 1: cp = ((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu); break;
            case 2: cp = ((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu); break;
            default: cp = ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu); break;
        }
        const auto len = static_cast<uint8_t>(trailing + 1);
        if (isIllegalCodePoint(cp)) return {Utf8Status::Illegal, len, cp};
        return {Utf8Status::Ok, len, cp};
    }
    const size_t expected = trailing + 1;
    size_t skip = 1;
    while (skip < expected && skip < avail && (p[skip] & 0xC0) == 0x80) ++skip;
    const bool stopped = skip < expected && skip < avail;  // a non-continuation byte stopped it
    const Utf8Status st = (!stopped && expected > avail) ? Utf8Status::CutOff : Utf8Status::IllFormed;
    return {st, static_cast<uint8_t>(skip), 0};
}

// Writes a legal code point as UTF-8; returns the bytes written (1 to 4).
inline size_t encodeUtf8(uint32_t cp, char* out) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Standard UTF-8 validity (what a text conversion accepts; noncharacters are valid text).
inline bool isValidUtf8Text(const char* data, size_t n) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + n;
    while (p < end) {
        while (end - p >= 8 && (load64(p) & 0x8080808080808080ull) == 0) p += 8;
        if (p >= end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const Utf8Sequence s = checkUtf8(p, end);
        if (s.status == Utf8Status::IllFormed || s.status == Utf8Status::CutOff) return false;
        p += s.length;
    }
    return true;
}

// Length of the leading run of bytes that need no attention inside a JSON string: printable
// ASCII other than the double quote and the backslash (and the slash when asked). Stops at
// control bytes and at bytes of 0x80 or more.
template <bool StopAtSlash = false>
inline size_t plainRun(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned char* s = p;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    [[maybe_unused]] const __m128i slash = _mm_set1_epi8('/');
    while (end - s >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        // Signed compare: bytes of 0x80 or more are negative and so also below 0x20.
        __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                 _mm_cmplt_epi8(v, space));
        if constexpr (StopAtSlash) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, slash));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
        if (mask) return static_cast<size_t>(s - p) + static_cast<size_t>(__builtin_ctz(mask));
        s += 16;
    }
#endif
    while (s < end) {
        const unsigned c = *s;
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || (StopAtSlash && c == '/')) break;
        ++s;
    }
    return static_cast<size_t>(s - p);
}

// Length of the three-byte sequence at `s` that textRun passes, 0 where it stops: overlong
// forms, surrogates, U+FDD0..U+FDEF, U+FFFE and U+FFFF take the closer look.
[[gnu::always_inline]] inline size_t textRunThreeBytes(const unsigned char* s, const unsigned char* end) noexcept {
    if (end - s < 3) return 0;
    const unsigned b0 = s[0], b1 = s[1], b2 = s[2];
    if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
    if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F) ||
        (b0 == 0xEF && ((b1 == 0xB7 && b2 >= 0x90 && b2 <= 0xAF) || (b1 == 0xBF && b2 >= 0xBE))))
        return 0;
    return 3;
}

// Length of the character at `s` that textRun passes (an ASCII byte to copy, a two- or
// three-byte sequence), 0 where it stops.
[[gnu::always_inline]] inline size_t textRunCharacter(const unsigned char* s, const unsigned char* end) noexcept {
    const unsigned b0 = *s;
    if (b0 < 0x80) return b0 < 0x20 || b0 == '"' || b0 == '\\' ? 0 : 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) return end - s >= 2 && (s[1] & 0xC0) == 0x80 ? 2 : 0;
    if ((b0 & 0xF0) == 0xE0) return textRunThreeBytes(s, end);
    return 0;
}

// Length of the leading run of five three-byte sequences at a time, each with a lead byte
// from 0xE1 to 0xEC (U+1000 to U+CFFF: the Chinese, Japanese and Korean characters), every
// one of which textRunCharacter passes; 0 where the next 16 bytes do not start so.
inline size_t threeByteRun(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned char* s = p;
#if defined(__SSE2__)
    // Bytes 0, 3, 6, 9 and 12 lead, the others but the last continue.
    const __m128i leads = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
    const __m128i follows = _mm_setr_epi8(0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0);
    const __m128i lowLead = _mm_set1_epi8(static_cast<char>(0xE1));
    const __m128i highLead = _mm_set1_epi8(static_cast<char>(0xEC));
    const __m128i topBits = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i continuation = _mm_set1_epi8(static_cast<char>(0x80));
    while (end - s >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i lead =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, lowLead), v), _mm_cmpeq_epi8(_mm_min_epu8(v, highLead), v));
        const __m128i follow = _mm_cmpeq_epi8(_mm_and_si128(v, topBits), continuation);
        const __m128i ok = _mm_or_si128(_mm_and_si128(lead, leads), _mm_and_si128(follow, follows));
        if ((_mm_movemask_epi8(ok) & 0x7FFF) != 0x7FFF) break;
        s += 15;
    }
#else
    (void)end;
#endif
    return static_cast<size_t>(s - p);
}

// Length of the leading run of plain bytes (as plainRun) and well-formed UTF-8 sequences of
// two or three bytes whose code points the codec passes through. Stops where a byte needs a
// closer look: the quote, the backslash, control bytes, four-byte and doubtful sequences
// (those go through checkUtf8, which gives the verdict).
[[gnu::always_inline]] inline size_t textRun(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned char* s = p;
    for (;;) {
        s += plainRun(s, end);
        if (s >= end || *s < 0x80) return static_cast<size_t>(s - p);
        // Multi-byte sequences, and the ASCII between them byte by byte (short texts in other
        // scripts end here without another block scan); a longer ASCII stretch goes back to
        // the block scan, and every fourth three-byte sequence tries the block scan of those
        // (which a short text would only fail).
        unsigned ascii = 0, wide = 0;
        do {
            const size_t n = textRunCharacter(s, end);
            if (n == 0) return static_cast<size_t>(s - p);
            ascii = n == 1 ? ascii + 1 : 0;
            s += n;
            if (n == 3 && ++wide % 4 == 0) s += threeByteRun(s, end);
            if (s >= end) return static_cast<size_t>(s - p);
        } while (ascii < 8);
    }
}

constexpr size_t kNotShortText = SIZE_MAX;

// Length of the string whose text starts at p when its closing quote is among the 16 bytes
// from p and everything before the quote passes textRun; kNotShortText otherwise (then
// textRun reads it). Keys and short texts in any script thus take one block with no branch
// per character. Three-byte sequences with lead 0xE0, 0xED or 0xEF pass only where their
// second byte rules out an overlong form, a surrogate or a noncharacter (0xEF 0xB7 and 0xEF
// 0xBF, which hold all of them, are left to textRun).
[[gnu::always_inline]] inline size_t shortText(const unsigned char* p, const unsigned char* end) noexcept {
#if defined(__SSE2__)
    if (end - p < 16) return kNotShortText;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = [](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); };
    const auto bytes = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
    const unsigned quotes = mask(_mm_cmpeq_epi8(v, bytes('"')));
    const unsigned before = (quotes & (0u - quotes)) - 1;  // all 16 bits when there is no quote
    // Signed compares: bytes of 0x80 or more are negative, so below 0x20 too.
    const unsigned stops = mask(_mm_or_si128(_mm_cmpeq_epi8(v, bytes('\\')), _mm_cmplt_epi8(v, bytes(0x20))));
    const unsigned high = mask(v);
    if (quotes == 0 || (stops & ~high & before) != 0) return kNotShortText;
    const auto length = static_cast<size_t>(__builtin_ctz(quotes));
    if ((high & before) == 0) return length;
    // Every byte of 0x80 or more before the quote is a continuation byte exactly where a lead
    // byte of 0xC2..0xDF or 0xE0..0xEF wants one.
    const unsigned tails = mask(_mm_cmplt_epi8(v, bytes(0xC0)));     // 0x80..0xBF
    const unsigned lowTails = mask(_mm_cmplt_epi8(v, bytes(0xA0)));  // 0x80..0x9F
    const unsigned twos = mask(_mm_and_si128(_mm_cmpgt_epi8(v, bytes(0xC1)), _mm_cmplt_epi8(v, bytes(0xE0)))) & before;
    const unsigned threes =
        mask(_mm_and_si128(_mm_cmpgt_epi8(v, bytes(0xDF)), _mm_cmplt_epi8(v, bytes(0xF0)))) & before;
    const unsigned wanted = (twos << 1) | (threes << 1) | (threes << 2);
    if ((high & before) != (twos | threes | (tails & before)) || wanted != (tails & before)) return kNotShortText;
    const unsigned e0 = mask(_mm_cmpeq_epi8(v, bytes(0xE0))) & before;
    const unsigned ed = mask(_mm_cmpeq_epi8(v, bytes(0xED))) & before;
    const unsigned ef = mask(_mm_cmpeq_epi8(v, bytes(0xEF))) & before;
    const unsigned b7bf = mask(_mm_or_si128(_mm_cmpeq_epi8(v, bytes(0xB7)), _mm_cmpeq_epi8(v, bytes(0xBF))));
    if (((e0 << 1) & lowTails) | ((ed << 1) & tails & ~lowTails) | ((ef << 1) & b7bf)) return kNotShortText;
    return length;
#else
    (void)p;
    (void)end;
    return kNotShortText;
#endif
}

// Key order of sorted output: the platform's plain comparison works on UTF-16 units, where
// characters above U+FFFF (surrogates) sort before U+E000..U+FFFF.
inline uint32_t utf16Rank(uint32_t cp) {
    if (cp >= 0x10000) return 0xD800 + (cp - 0x10000);
    if (cp >= 0xE000) return cp + 0x200000;
    return cp;
}

inline bool utf16Less(const std::string& a, const std::string& b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* ea = pa + a.size();
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    const auto* eb = pb + b.size();
    while (pa < ea && pb < eb) {
        if (*pa == *pb && *pa < 0x80) {
            ++pa;
            ++pb;
            continue;
        }
        auto next = [](const unsigned char*& p, const unsigned char* e) -> uint32_t {
            if (*p < 0x80) return *p++;
            const Utf8Sequence s = checkUtf8(p, e);
            const uint32_t cp = s.status == Utf8Status::Ok || s.status == Utf8Status::Illegal ? s.codePoint : 0xFFFD;
            p += s.length;
            return cp;
        };
        const uint32_t ca = utf16Rank(next(pa, ea));
        const uint32_t cb = utf16Rank(next(pb, eb));
        if (ca != cb) return ca < cb;
    }
    return pa == ea && pb != eb;
}

}  // namespace common::json::detail
