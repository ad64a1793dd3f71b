#include "src/common/json/JSONSerializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/Exception.h"
#include "src/common/json/JSONDecoder.h"
#include "src/common/json/JSONScan.h"

namespace common::json {

using platform::ErrorRef;
using platform::Value;
using platform::ValueKind;

namespace detail {

namespace {

constexpr size_t kEncodeCacheSize = 1024;

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes v in decimal at the end of a 20-byte area; returns the first byte.
char* formatUnsigned(uint64_t v, char* end) {
    char* p = end;
    while (v >= 100) {
        const unsigned i = static_cast<unsigned>(v % 100) * 2;
        v /= 100;
        p -= 2;
        p[0] = kDigitPairs[i];
        p[1] = kDigitPairs[i + 1];
    }
    if (v >= 10) {
        const unsigned i = static_cast<unsigned>(v) * 2;
        p -= 2;
        p[0] = kDigitPairs[i];
        p[1] = kDigitPairs[i + 1];
    } else {
        *--p = static_cast<char>('0' + v);
    }
    return p;
}

// "%.17g" of a finite double that is not a whole number, for 1e-4 <= |d| < 1e17, where the
// form is fixed-point: the 17 significant digits are the exact value m * 2^e * 10^p, whose
// product fits 128 bits there, rounded to nearest with ties to even as printf does. Writes at
// most 24 bytes; answers 0 outside that range (the caller then takes the general conversion).
size_t formatSeventeenDigits(double d, char* out) {
    const double a = std::fabs(d);
    if (!(a >= 1e-4 && a < 1e17)) return 0;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int shift = 1075 - biased;  // d = m / 2^shift
    if (shift <= 0 || shift >= 127) return 0;

    static constexpr uint64_t kLow = 10000000000000000ull, kHigh = 100000000000000000ull;  // 1e16, 1e17
    // The decimal exponent from the binary one: floor(e2 * log10(2)), at most one too small;
    // the loop below corrects it.
    int x = ((biased - 1023) * 78913) >> 18;
    unsigned __int128 digits = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int p = 16 - x;
        if (p < 0 || p > 22) return 0;
        static constexpr uint64_t kPow10[] = {1ull,
                                              10ull,
                                              100ull,
                                              1000ull,
                                              10000ull,
                                              100000ull,
                                              1000000ull,
                                              10000000ull,
                                              100000000ull,
                                              1000000000ull,
                                              10000000000ull,
                                              100000000000ull,
                                              1000000000000ull,
                                              10000000000000ull,
                                              100000000000000ull,
                                              1000000000000000ull,
                                              10000000000000000ull,
                                              100000000000000000ull,
                                              1000000000000000000ull};
        unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPow10[p > 18 ? 18 : p];
        if (p > 18) scaled *= kPow10[p - 18];
        digits = scaled >> shift;
        if (digits < kLow) {
            --x;
            continue;
        }
        if (digits >= kHigh) {
            ++x;
            continue;
        }
        const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (digits & 1))) ++digits;
        if (digits == kHigh) {
            digits = kLow;
            ++x;
        }
        break;
    }
    if (digits < kLow || digits >= kHigh || x < -4 || x >= 17) return 0;

    char text[24];
    char* first = formatUnsigned(static_cast<uint64_t>(digits), text + 24);  // 17 digits
    const char* digitText = first;
    char* o = out;
    if (std::signbit(d)) *o++ = '-';
    if (x >= 0) {
        std::memcpy(o, digitText, static_cast<size_t>(x) + 1);
        o += x + 1;
        digitText += x + 1;
    } else {
        *o++ = '0';
    }
    // The fraction: zeros for a negative exponent, then the remaining digits less trailing zeros.
    const size_t zeros = x < 0 ? static_cast<size_t>(-x - 1) : 0;
    size_t left = static_cast<size_t>(text + 24 - digitText);
    while (left > 0 && digitText[left - 1] == '0') --left;
    if (zeros + left > 0) {
        *o++ = '.';
        std::memset(o, '0', zeros);
        o += zeros;
        std::memcpy(o, digitText, left);
        o += left;
    }
    return static_cast<size_t>(o - out);
}

// The class name used in messages for a value of each kind.
std::string encoderClassName(const Value& v) {
    switch (v.kind()) {
        case ValueKind::Absent: return "(null)";
        case ValueKind::Null: return "NSNull";
        case ValueKind::Number: return "NSNumber";
        case ValueKind::String: return "NSString";
        case ValueKind::Data: return "NSData";
        case ValueKind::Date: return "NSDate";
        default: {
            const platform::ObjectRef o = v.object();
            return o ? o->className() : "(null)";
        }
    }
}

// The letter of a two-character escape for an ASCII byte; 0 for a byte written as "\u00XX".
constexpr char jsonSerializerEscapeLetter(unsigned c) {
    switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case '\b': return 'b';
        case '\t': return 't';
        case '\n': return 'n';
        case '\f': return 'f';
        case '\r': return 'r';
        default: return 0;
    }
}

constexpr const char* kJSONSerializerNotUtf8 = "An error occurred converting the contents of a NSString to UTF8.";

class JSONEncoder {
public:
    JSONEncoder(SerializeOptionFlags options, const UnsupportedClassBlock& block,
                const std::shared_ptr<platform::Object>& delegate, const UnsupportedClassSelector& selector)
        : options_(options),
          pretty_((options & kSerializePretty) != 0),
          block_(block),
          delegate_(delegate),
          selector_(selector) {
        // One output area per thread, reused by the next call; a formatter that serializes
        // from inside a call gets an area of its own.
        thread_local std::vector<char> scratch;
        thread_local bool scratchBusy = false;
        busyFlag_ = &scratchBusy;
        buffer_ = scratchBusy ? &own_ : &scratch;
        ownsScratch_ = !scratchBusy;
        scratchBusy = true;
        if (buffer_->size() < 4096) buffer_->resize(4096);
        buf_ = buffer_->data();
        cap_ = buffer_->size();
    }
    ~JSONEncoder() {
        if (!ownsScratch_) return;
        // Keeps the output space of one huge document from staying with the thread for good.
        if (buffer_->size() > (4u << 20)) std::vector<char>(4096).swap(*buffer_);
        *busyFlag_ = false;
    }
    JSONEncoder(const JSONEncoder&) = delete;
    JSONEncoder& operator=(const JSONEncoder&) = delete;

    // The top-level value; a top-level string may go without its quotes.
    bool write(const Value& object, bool omitQuotes);
    std::string output() const { return std::string(buf_, len_); }
    const std::string& errorMessage() const { return error_; }

private:
    struct CacheSlot {
        const std::string* object = nullptr;
        uint64_t generation = 0;  // the call that wrote the slot; older slots count as empty
        size_t offset = 0;
        size_t length = 0;
    };

    void fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
    }
    void grow(size_t need) {
        size_t cap = cap_ * 2;
        while (cap - len_ < need) cap *= 2;
        buffer_->resize(cap);
        buf_ = buffer_->data();
        cap_ = cap;
    }
    char* reserve(size_t n) {
        if (cap_ - len_ < n) grow(n);
        return buf_ + len_;
    }
    void put(char c) {
        reserve(1);
        buf_[len_++] = c;
    }
    void put(const char* s, size_t n) {
        std::memcpy(reserve(n), s, n);
        len_ += n;
    }
    // A number's text (n <= kNumberRoom) from a scratch area that is readable for kNumberRoom
    // bytes from s: one fixed-size copy instead of a library call for a few bytes.
    static constexpr size_t kNumberRoom = 24;
    void putNumber(const char* s, size_t n) {
        std::memcpy(reserve(kNumberRoom), s, kNumberRoom);
        len_ += n;
    }
    void newlineIndent() {
        char* p = reserve(1 + 2 * depth_);
        *p++ = '\n';
        std::memset(p, ' ', 2 * depth_);
        len_ += 1 + 2 * depth_;
    }

    bool writeValue(const Value& v);
    bool writeNumber(const Value& v);
    bool writeString(const std::string& s, bool quotes);
    bool writeEscapedUnicode(const unsigned char*& p, const unsigned char* end);
    // The non-ASCII character at `p`, checked as UTF-8, as "\\u" escapes; `p` moved past it.
    bool writeNonAsciiEscaped(const unsigned char*& p, const unsigned char* end);
    // The run of non-ASCII characters at `p`, checked as UTF-8, copied; `p` moved past it.
    bool copyNonAsciiRun(const unsigned char*& p, const unsigned char* end);
    // The ASCII byte `c` that plain text may not hold, escaped.
    void writeAsciiEscape(unsigned c);
    // Copies the leading run of bytes that need no escape to the output and moves p past it.
    // Whole 16-byte blocks are copied while they are scanned; bytes copied past the run are
    // overwritten by what follows. Blocks may be read up to `readable`, which may lie past
    // the text's end (bytes there count as stops).
    void copyPlainRun(const unsigned char*& p, const unsigned char* end, const unsigned char* readable,
                      bool escapeSlash) {
        char* out = reserve(static_cast<size_t>(end - p) + 16);
        const unsigned char* s = p;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i slash = _mm_set1_epi8(escapeSlash ? '/' : '"');
        while (readable - s >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (s - p)), v);
            const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                           _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, slash)));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
            if (end - s < 16) mask |= 0xFFFFu << (end - s);
            if (mask) {
                s += __builtin_ctz(mask);
                len_ += static_cast<size_t>(s - p);
                p = s;
                return;
            }
            s += 16;
        }
#endif
        // The last bytes (fewer than a block), one at a time.
        while (s < end) {
            const unsigned c = *s;
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || (escapeSlash && c == '/')) break;
            out[s - p] = static_cast<char>(c);
            ++s;
        }
        len_ += static_cast<size_t>(s - p);
        p = s;
    }
    bool writeArray(const platform::Array& a);
    bool writeDictionary(const platform::Dictionary& d);
    bool writeUnsupported(const Value& v);

    SerializeOptionFlags options_;
    bool pretty_;
    const UnsupportedClassBlock& block_;
    const std::shared_ptr<platform::Object>& delegate_;
    const UnsupportedClassSelector& selector_;

    std::vector<char> own_;
    std::vector<char>* buffer_;
    bool* busyFlag_;
    bool ownsScratch_;
    char* buf_;
    size_t cap_;
    size_t len_ = 0;
    size_t depth_ = 0;        // indentation level of the pretty layout
    unsigned nesting_ = 0;    // open containers, bounded
    unsigned hookDepth_ = 0;  // inside a formatter's result: strings may be temporaries
    std::string error_;
    CacheSlot* cache_ = nullptr;
    uint64_t generation_ = 0;
    std::unique_ptr<CacheSlot[]> ownCache_;
};

bool JSONEncoder::write(const Value& object, bool omitQuotes) {
    if (object.isString()) return writeString(object.str(), !omitQuotes);
    return writeValue(object);
}

bool JSONEncoder::writeValue(const Value& v) {
    switch (v.kind()) {
        case ValueKind::String: {
            const std::string& s = v.str();
            if (hookDepth_ || s.size() < 8) return writeString(s, true);
            // A string written before in this document is copied from the earlier output.
            if (!cache_) {
                // One cache per thread; each call starts a new generation instead of clearing it.
                thread_local std::unique_ptr<CacheSlot[]> threadCache;
                thread_local uint64_t threadGeneration = 0;
                if (ownsScratch_) {
                    if (!threadCache) threadCache.reset(new CacheSlot[kEncodeCacheSize]);
                    cache_ = threadCache.get();
                    generation_ = ++threadGeneration;
                } else {
                    ownCache_.reset(new CacheSlot[kEncodeCacheSize]);
                    cache_ = ownCache_.get();
                    generation_ = 1;
                }
            }
            const auto addr = reinterpret_cast<uintptr_t>(&s);
            CacheSlot& slot = cache_[(((addr >> 21) ^ (addr >> 9)) + (addr >> 4)) & (kEncodeCacheSize - 1)];
            if (slot.object == &s && slot.generation == generation_) {
                reserve(slot.length);
                std::memcpy(buf_ + len_, buf_ + slot.offset, slot.length);
                len_ += slot.length;
                return true;
            }
            const size_t start = len_;
            if (!writeString(s, true)) return false;
            slot = {&s, generation_, start, len_ - start};
            return true;
        }
        case ValueKind::Number: return writeNumber(v);
        case ValueKind::Null: put("null", 4); return true;
        case ValueKind::Array: return writeArray(*v.array());
        case ValueKind::Dictionary: return writeDictionary(*v.dict());
        default: return writeUnsupported(v);
    }
}

bool JSONEncoder::writeUnsupported(const Value& v) {
    Value replacement;
    if (block_) replacement = block_(v);
    else if (delegate_ && selector_) replacement = selector_(*delegate_, v);
    else {
        fail("Unable to serialize object class " + encoderClassName(v) + ".");
        return false;
    }
    if (replacement.isAbsent()) {
        fail("Unable to serialize object class " + encoderClassName(v) + ".");
        return false;
    }
    switch (replacement.kind()) {
        case ValueKind::String:
        case ValueKind::Number:
        case ValueKind::Null:
        case ValueKind::Array:
        case ValueKind::Dictionary: break;
        default:
            fail("Unable to serialize object class " + encoderClassName(replacement) +
                 " that was returned by the unsupported class formatter.  Original object class was " +
                 encoderClassName(v) + ".");
            return false;
    }
    ++hookDepth_;
    const bool ok = writeValue(replacement);
    --hookDepth_;
    return ok;
}

bool JSONEncoder::writeNumber(const Value& v) {
    // Digits end at tmp + 24, the general conversion writes from tmp; either way kNumberRoom
    // bytes from the text's start are inside tmp.
    char tmp[24 + kNumberRoom];
    switch (v.numberKind()) {
        case platform::NumberKind::Bool:
            if (v.boolValue()) put("true", 4);
            else put("false", 5);
            return true;
        case platform::NumberKind::Int:
        case platform::NumberKind::LongLong: {
            const long long x = v.longLongValue();
            char* first = formatUnsigned(x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x), tmp + 24);
            if (x < 0) *--first = '-';
            putNumber(first, static_cast<size_t>(tmp + 24 - first));
            return true;
        }
        case platform::NumberKind::UnsignedLongLong: {
            char* first = formatUnsigned(v.unsignedLongLongValue(), tmp + 24);
            putNumber(first, static_cast<size_t>(tmp + 24 - first));
            return true;
        }
        case platform::NumberKind::Float:
        case platform::NumberKind::Double: {
            const double d = v.doubleValue();
            if (!std::isfinite(d)) {
                fail("Floating point values must be finite.  JSON does not support NaN or Infinity.");
                return false;
            }
            // "%.17g". Whole numbers below 1e17 come out as their integer digits; skip the
            // general conversion for them.
            if (d == std::trunc(d) && std::fabs(d) < 1e17) {
                const auto x = static_cast<long long>(d);
                char* first = formatUnsigned(x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x), tmp + 24);
                if (std::signbit(d)) *--first = '-';
                putNumber(first, static_cast<size_t>(tmp + 24 - first));
                return true;
            }
            if (const size_t n = formatSeventeenDigits(d, tmp)) {
                putNumber(tmp, n);
                return true;
            }
            const auto r = std::to_chars(tmp, tmp + sizeof tmp, d, std::chars_format::general, 17);
            put(tmp, static_cast<size_t>(r.ptr - tmp));
            return true;
        }
    }
    fail("NSNumber conversion error, unknown type.  Type: '<NULL>'");
    return false;
}

bool JSONEncoder::writeEscapedUnicode(const unsigned char*& p, const unsigned char* end) {
    const Utf8Sequence s = checkUtf8(p, end);
    if (s.status != Utf8Status::Ok) {
        fail("Error converting UTF8.");
        return false;
    }
    static const char hex[] = "0123456789abcdef";
    auto unit = [&](uint32_t u) {
        char* o = reserve(6);
        o[0] = '\\';
        o[1] = 'u';
        o[2] = hex[(u >> 12) & 0xF];
        o[3] = hex[(u >> 8) & 0xF];
        o[4] = hex[(u >> 4) & 0xF];
        o[5] = hex[u & 0xF];
        len_ += 6;
    };
    if (s.codePoint > 0xFFFF) {
        unit((s.codePoint >> 10) + 0xD7C0);
        unit((s.codePoint & 0x3FF) | 0xDC00);
    } else {
        unit(s.codePoint);
    }
    p += s.length;
    return true;
}

// The string loop runs about 15% slower on texts full of escapes and non-ASCII runs when its
// place against 64-byte lines moves with unrelated code; a fixed alignment keeps it steady.
[[gnu::aligned(64)]] bool JSONEncoder::writeString(const std::string& str, bool quotes) {
    const auto* p = reinterpret_cast<const unsigned char*>(str.data());
    const auto* end = p + str.size();
    const bool escapeSlash = (options_ & kSerializeEscapeSlash) != 0;
    const bool escapeUnicode = (options_ & kSerializeEscapeUnicode) != 0;
    // Room for the plain text and both quotes up front; escapes reserve their own.
    reserve(str.size() + 2);
    if (quotes) buf_[len_++] = '"';
    // A string's buffer always holds at least 16 bytes (its own short-text area, or a heap
    // block of more than 15), so short texts are scanned as one block.
    static const bool kShortAreaReadable = std::string().capacity() == 15;
    const unsigned char* readable = kShortAreaReadable && str.size() < 16 ? p + 16 : end;
    while (p < end) {
        copyPlainRun(p, end, readable, escapeSlash);
        if (p >= end) break;
        if (*p >= 0x80) {
            const bool ok = escapeUnicode ? writeNonAsciiEscaped(p, end) : copyNonAsciiRun(p, end);
            if (!ok) return false;
            continue;
        }
        writeAsciiEscape(*p);
        ++p;
    }
    if (quotes) put('"');
    return true;
}

bool JSONEncoder::writeNonAsciiEscaped(const unsigned char*& p, const unsigned char* end) {
    // The text must be UTF-8 before the code-point test applies.
    const Utf8Sequence s = checkUtf8(p, end);
    if (s.status == Utf8Status::IllFormed || s.status == Utf8Status::CutOff) {
        fail(kJSONSerializerNotUtf8);
        return false;
    }
    return writeEscapedUnicode(p, end);
}

// Non-ASCII text is copied as it is, once it is known to be UTF-8. The common sequences (two
// bytes, three bytes with any second byte) are checked inline; the rest goes through checkUtf8.
bool JSONEncoder::copyNonAsciiRun(const unsigned char*& p, const unsigned char* end) {
    const unsigned char* q = p;
    do {
        const unsigned b0 = *q;
        const bool anyThreeByte = (b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF;
        if (anyThreeByte && end - q >= 3 && (q[1] & 0xC0) == 0x80 && (q[2] & 0xC0) == 0x80) {
            q += 3;
            continue;
        }
        if (b0 >= 0xC2 && b0 <= 0xDF && end - q >= 2 && (q[1] & 0xC0) == 0x80) {
            q += 2;
            continue;
        }
        const Utf8Sequence s = checkUtf8(q, end);
        if (s.status == Utf8Status::IllFormed || s.status == Utf8Status::CutOff) {
            fail(kJSONSerializerNotUtf8);
            return false;
        }
        q += s.length;
    } while (q < end && *q >= 0x80);
    const size_t n = static_cast<size_t>(q - p);
    std::memcpy(reserve(n), p, n);
    len_ += n;
    p = q;
    return true;
}

void JSONEncoder::writeAsciiEscape(unsigned c) {
    char* o = reserve(6);
    o[0] = '\\';
    if (const char letter = jsonSerializerEscapeLetter(c)) {
        o[1] = letter;
        len_ += 2;
        return;
    }
    static const char hex[] = "0123456789abcdef";
    o[1] = 'u';
    o[2] = '0';
    o[3] = '0';
    o[4] = hex[c >> 4];
    o[5] = hex[c & 0xF];
    len_ += 6;
}

bool JSONEncoder::writeArray(const platform::Array& a) {
    if (++nesting_ > kJSONMaxNestingDepth) {
        fail("Maximum nesting depth of 512 exceeded.");
        return false;
    }
    put('[');
    if (pretty_) {
        ++depth_;
        newlineIndent();
    }
    bool first = true;
    for (const Value& item : a.items()) {
        if (!first) {
            put(',');
            if (pretty_) newlineIndent();
        }
        first = false;
        if (!writeValue(item)) return false;
    }
    if (pretty_) {
        --depth_;
        newlineIndent();
    }
    put(']');
    --nesting_;
    return true;
}

bool JSONEncoder::writeDictionary(const platform::Dictionary& d) {
    if (++nesting_ > kJSONMaxNestingDepth) {
        fail("Maximum nesting depth of 512 exceeded.");
        return false;
    }
    put('{');
    if (pretty_) {
        ++depth_;
        newlineIndent();
        std::vector<const platform::Dictionary::Entry*> sorted;
        sorted.reserve(d.count());
        for (const auto& e : d.entries()) sorted.push_back(&e);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto* a, const auto* b) { return utf16Less(a->key, b->key); });
        bool first = true;
        for (const auto* e : sorted) {
            if (!first) {
                put(',');
                newlineIndent();
            }
            first = false;
            if (!writeString(e->key, true)) return false;
            put(": ", 2);
            if (!writeValue(e->value)) return false;
        }
        --depth_;
        newlineIndent();
    } else {
        bool first = true;
        for (const auto& e : d.entries()) {
            if (!first) put(',');
            first = false;
            if (!writeString(e.key, true)) return false;
            put(':');
            if (!writeValue(e.value)) return false;
        }
    }
    put('}');
    --nesting_;
    return true;
}

}  // namespace

}  // namespace detail

Value JSONSerializer::serializeObject(const Value& object, SerializeOptionFlags options, EncodeOptionFlags encodeOption,
                                      const UnsupportedClassBlock& block,
                                      const std::shared_ptr<platform::Object>& delegate,
                                      const UnsupportedClassSelector& selector, ErrorRef* error) {
    if (error) *error = nullptr;
    if (delegate && !selector)
        throw platform::Exception(platform::kInvalidArgumentException,
                                  "The delegate argument is not NULL, but the selector argument is NULL.");
    auto failWith = [&](const std::string& message) {
        if (error) *error = platform::Error::make(kJSONErrorDomain, -1, message);
        return Value();
    };
    if ((encodeOption & kEncodeRequireCollection) && !object.isArray() && !object.isDictionary())
        return failWith("Unable to serialize object class " + detail::encoderClassName(object) +
                        ", expected a NSArray or NSDictionary.");
    if ((encodeOption & kEncodeRequireString) && !object.isString())
        return failWith("Unable to serialize object class " + detail::encoderClassName(object) +
                        ", expected a NSString.");
    detail::JSONEncoder encoder(options, block, delegate, selector);
    if (!encoder.write(object, (encodeOption & kEncodeOmitQuotes) != 0)) return failWith(encoder.errorMessage());
    switch (encodeOption & kEncodeAsTypeMask) {
        case kEncodeAsData: return Value::data(encoder.output());
        case kEncodeAsString: return Value(encoder.output());
        default: return failWith("Unknown encode as type.");
    }
}

}  // namespace common::json
