#include "src/common/json/JSONDecoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/Exception.h"
#include "src/common/json/JSONAllocation.h"
#include "src/common/json/JSONArray.h"
#include "src/common/json/JSONDictionary.h"
#include "src/common/json/JSONScan.h"

namespace common::json {

using platform::ErrorRef;
using platform::Value;

namespace detail {

namespace {

constexpr size_t kTokenCacheSize = 1024;
constexpr uint32_t kTokenCacheMask = kTokenCacheSize - 1;
constexpr uint32_t kStringValueType = 5;  // takes part in the cache's probe step

constexpr const char* kUnexpectedTokenMessage =
    "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";

// Never destroyed: documents link to it without a count.
const Value& sharedEmptyString() {
    static const Value* const empty = new Value(std::string());
    return *empty;
}

}  // namespace

struct TokenCacheItem {
    Value object;
    const char* bytes = nullptr;  // the object's text, compared without going through it
    uint64_t parse = 0;           // the latest parse that holds the object (see stringObject)
};

// The token cache's hash: a text of up to 32 bytes whole, a longer one by its length, its
// first and its last 16 bytes, so that a long unique text (a message body) costs no more
// than a short one. Texts alike in those parts only compete for the same slots; the bytes
// are compared in full before one is shared.
inline uint32_t tokenHash(const char* bytes, size_t n) noexcept {
    if (n <= 32) return hashBytes(bytes, n);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xFF51AFD7ED558CCDull);
    const uint64_t a = (load64(p) ^ load64(p + n - 8)) * 0xBF58476D1CE4E5B9ull;
    const uint64_t b = (load64(p + 8) ^ load64(p + n - 16)) * 0x94D049BB133111EBull;
    h ^= a ^ (b >> 7) ^ (b << 29);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
}

// Hash and length of a cache slot in one word, probed apart from the items (a fraction of
// their size); 0 marks an empty slot (the cache never holds the empty text).
inline uint64_t tokenCacheKey(uint32_t hash, size_t length) noexcept {
    return (static_cast<uint64_t>(hash) << 32) | static_cast<uint32_t>(length);
}

// A member of an object being gathered. The key bytes stay in the input when they need no
// unescaping, else they are copied to the key arena.
struct PendingMember {
    const char* key;  // null: the key is at `arenaOffset` in the arena
    size_t arenaOffset;
    size_t keyLength;
    Value value;

    PendingMember() noexcept : key(nullptr), arenaOffset(0), keyLength(0) {}
    PendingMember(const char* k, size_t offset, size_t length, Value&& v) noexcept
        : key(k), arenaOffset(offset), keyLength(length), value(std::move(v)) {}
};

struct ParseState {
    uint64_t keys[kTokenCacheSize] = {};
    TokenCacheItem items[kTokenCacheSize];
    uint8_t ages[kTokenCacheSize] = {};
    uint32_t lfsr = 1;
    uint64_t parses = 0;                 // numbers the parses of this state
    std::vector<uint16_t> occupied;      // slots filled since the cache was last emptied
    std::vector<Value> values;           // members of open arrays
    std::vector<PendingMember> members;  // members of open objects
    std::string text;                    // unescaped text of the current string
    std::string keyArena;                // unescaped keys of open objects

    ParseState() { occupied.reserve(kTokenCacheSize); }

    void clearCache() noexcept {
        for (uint16_t i : occupied) {
            items[i] = TokenCacheItem{};
            keys[i] = 0;
            ages[i] = 0;
        }
        occupied.clear();  // ages are only ever non-zero on occupied slots
        lfsr = 1;
    }

    // Keeps the scratch space of one huge document from staying with the thread for good.
    void trimScratch() {
        if (values.capacity() > 65536) std::vector<Value>().swap(values);
        if (members.capacity() > 65536) std::vector<PendingMember>().swap(members);
        if (text.capacity() > (1u << 20)) std::string().swap(text);
        if (keyArena.capacity() > (1u << 20)) std::string().swap(keyArena);
    }
};

class JSONParser {
public:
    JSONParser(ParseState& state, DocumentArena& arena, const char* data, size_t length, unsigned options,
               bool mutableCollections, bool textInput)
        : st_(state),
          arena_(arena),
          begin_(reinterpret_cast<const unsigned char*>(data)),
          p_(begin_),
          end_(begin_ + length),
          tok_(begin_),
          options_(options),
          mutable_(mutableCollections),
          textInput_(textInput),
          extraWhitespace_((options & (kParseComments | kParseUnicodeLineBreaks)) != 0),
          replaceIllegal_((options & kParseReplaceIllegalUnicode) != 0) {}

    Value run();
    ErrorRef error() const;

private:
    enum Tok : uint8_t {
        TError,
        TString,
        TNumber,
        TTrue,
        TFalse,
        TNull,
        TObjectOpen,
        TObjectClose,
        TArrayOpen,
        TArrayClose,
        TColon,
        TComma,
    };
    enum NumberType : uint8_t { NSigned, NUnsigned, NDouble };
    enum Accept : unsigned { AcceptValue = 1, AcceptComma = 2, AcceptClose = 4 };

    static bool isValueToken(Tok t) noexcept {
        return (t >= TString && t <= TNull) || t == TObjectOpen || t == TArrayOpen;
    }

    // Errors: only the first one of a parse is kept. The index is the first byte of the token
    // being read when the error arose.
    void fail(std::string message) { failAt(std::move(message), tok_); }
    void failAt(std::string message, const unsigned char* at) {
        if (hasError_) return;
        hasError_ = true;
        errorMessage_ = std::move(message);
        errorIndex_ = static_cast<size_t>(at - begin_);
        errorLine_ = line_;
    }

    void skipWhitespace() {
        while (p_ < end_) {
            const unsigned c = *p_;
            if (c > ' ') {
                if (!extraWhitespace_ || !skipExtraWhitespace()) return;
                continue;
            }
            if (c == ' ' || c == '\t') {
                ++p_;
            } else if (c == '\n') {
                ++p_;
                ++line_;
            } else if (c == '\r') {
                ++p_;
                if (p_ < end_ && *p_ == '\n') ++p_;
                ++line_;
            } else {
                return;
            }
        }
    }
    bool skipExtraWhitespace();
    size_t unicodeLineBreakAt(const unsigned char* s) const noexcept;

    // The bytes that follow each other most (a string, a comma, a colon, a number, a brace) are
    // told apart by plain tests before the general dispatch, which mispredicts far more often.
    [[gnu::always_inline]] Tok nextToken() {
        skipWhitespace();
        tok_ = p_;
        if (p_ < end_) {
            const unsigned c = *p_;
            if (c == '"') return scanString() ? TString : TError;
            if (c == ',') {
                ++p_;
                return TComma;
            }
            if (c == ':') {
                ++p_;
                return TColon;
            }
            if (c - '0' < 10u || c == '-') return scanNumber() ? TNumber : TError;
            if (c == '}') {
                ++p_;
                return TObjectClose;
            }
            if (c == '{') {
                ++p_;
                return TObjectOpen;
            }
        }
        return nextTokenAt();
    }
    // Whether the next token is the colon (read past it); a key's colon mostly follows at once.
    [[gnu::always_inline]] bool colonFollows() {
        if (p_ < end_ && *p_ == ':') {
            tok_ = p_++;
            return true;
        }
        return colonAfterWhitespace();
    }
    [[gnu::noinline]] bool colonAfterWhitespace() { return nextToken() == TColon; }
    Tok nextTokenAt();  // the general case, at tok_ after white space
    // A string token at p_; a short one here, where the token is read (see shortText).
    [[gnu::always_inline]] bool scanString() {
        const unsigned char* s = p_ + 1;
        const size_t length = shortText(s, end_);
        if (length == kNotShortText) return scanLongString();
        strPtr_ = reinterpret_cast<const char*>(s);
        strLen_ = length;
        strInScratch_ = false;
        p_ = s + length + 1;
        return true;
    }
    [[gnu::noinline]] bool scanLongString();
    bool scanStringSlow(const unsigned char* s);
    // The escape at `s` (a backslash) appended to `out`, `s` moved past it; false on a fault.
    bool appendEscape(const unsigned char*& s, std::string& out);
    // A control byte (a fault) or the UTF-8 sequence at `s` appended to `out`, `s` moved past it.
    bool appendNonText(const unsigned char*& s, std::string& out);
    // An illegal character: the replacement character where asked for, else `message` fails.
    bool replaceIllegal(const char* message, std::string& out);
    bool stringFailed() {
        fail("Invalid string.");
        fail(kUnexpectedTokenMessage);
        return false;
    }
    // A control byte inside a string; out of line, so the string scan keeps a small frame.
    [[gnu::cold, gnu::noinline]] void failControlByte(unsigned c);
    [[gnu::cold, gnu::noinline]] bool controlByteFailed(unsigned c) {
        failControlByte(c);
        return stringFailed();
    }
    int readHex4(const unsigned char* s, uint32_t& out);
    bool scanNumber();
    // An integer of up to 15 digits, or one of up to 15 digits in all with a fraction of up to
    // seven, read eight bytes at a time; false (nothing read) for any other number and for
    // anything the general reading reports.
    [[gnu::always_inline]] inline bool quickNumber();
    // A number's text as read.
    struct NumberText {
        const unsigned char* digits = nullptr;  // the integer part's first digit
        const unsigned char* end = nullptr;     // just past the number
        uint64_t v = 0;  // the integer and fraction digits (wraps past 19 digits: read again later)
        size_t intDigits = 0;
        size_t fractionDigits = 0;
        unsigned exponent = 0;  // saturates well above any exponent the quick conversion takes
        bool negative = false;
        bool isDouble = false;
        bool exponentNegative = false;
    };
    // False where the text is no number (reported by the caller).
    bool readNumberText(NumberText& n) const;
    bool integerNumber(const NumberText& n, const char* text, size_t textLength);
    // False where the quick conversion would not be exact.
    bool quickDouble(const NumberText& n);
    bool generalDouble(const NumberText& n, const char* text, size_t textLength);
    // Reads decimal digits from s into v (v * 10 + digit, modulo 2^64), eight at a time where
    // it can; returns the first byte that is not a digit.
    const unsigned char* readDigits(const unsigned char* s, uint64_t& v) const noexcept {
        while (end_ - s >= 8) {
            uint64_t chunk;
            std::memcpy(&chunk, s, 8);
            // Every byte '0'..'9': high nibble 3, and adding 6 does not carry into it.
            if (((chunk & 0xF0F0F0F0F0F0F0F0ull) | (((chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) !=
                0x3333333333333333ull)
                break;
            chunk -= 0x3030303030303030ull;     // eight digit values, first digit lowest
            chunk = chunk * 10 + (chunk >> 8);  // pairs: bytes 0, 2, 4, 6 hold 0..99
            const uint64_t pairs = chunk & 0x00FF00FF00FF00FFull;
            const uint64_t quads = (pairs * 100 + (pairs >> 16)) & 0x0000FFFF0000FFFFull;  // 0..9999
            v = v * 100000000 + (quads & 0xFFFF) * 10000 + (quads >> 32);
            s += 8;
        }
        while (s < end_ && static_cast<unsigned>(*s - '0') < 10) {
            v = v * 10 + static_cast<unsigned>(*s - '0');
            ++s;
        }
        return s;
    }
    bool numberFailed() {
        fail("Invalid number.");
        return false;
    }

    Value stringObject();
    Value newText(const char* bytes, size_t n);
    static constexpr size_t kMaxTextTableCapacity = 128;
    // The value a token starts; absent when a nested container failed. Strings and numbers
    // first, by plain tests (see nextToken).
    Value valueForToken(Tok t, unsigned depth) {
        if (t == TString) return stringObject();
        if (t == TNumber) {
            if (numberType_ == NSigned) return Value(static_cast<long long>(signed_));
            if (numberType_ == NDouble) return Value(double_);
            return Value(static_cast<unsigned long long>(unsigned_));
        }
        return otherValue(t, depth);
    }
    Value otherValue(Tok t, unsigned depth);
    platform::Ref<JSONArray> parseArray(unsigned depth);
    platform::Ref<JSONDictionary> parseObject(unsigned depth);
    platform::Ref<JSONDictionary> makeDictionary(size_t base);
    void acceptMessage(unsigned accept, const char* valueName, const char* closeName);

    ParseState& st_;
    DocumentArena& arena_;
    TextTable* texts_ = nullptr;          // the run new texts go to
    platform::Ref<TextTable> heldTexts_;  // a mutable document's: the parse's hold on that run
    size_t textTableCapacity_ = 8;
    const unsigned char* begin_;
    const unsigned char* p_;
    const unsigned char* end_;
    const unsigned char* tok_;
    size_t line_ = 1;
    unsigned options_;
    bool mutable_;
    bool textInput_;
    bool extraWhitespace_;
    bool replaceIllegal_;

    // The current string token: its text and whether it was unescaped into the scratch buffer.
    const char* strPtr_ = nullptr;
    size_t strLen_ = 0;
    bool strInScratch_ = false;
    // The current number token.
    NumberType numberType_ = NSigned;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
    double double_ = 0;

    bool hasError_ = false;
    std::string errorMessage_;
    size_t errorIndex_ = 0;
    size_t errorLine_ = 0;
};

size_t JSONParser::unicodeLineBreakAt(const unsigned char* s) const noexcept {
    if (!(options_ & kParseUnicodeLineBreaks)) return 0;
    if (s[0] == 0xC2 && end_ - s >= 2 && s[1] == 0x85) return 2;
    if (s[0] == 0xE2 && end_ - s >= 3 && s[1] == 0x80 && (s[2] == 0xA8 || s[2] == 0xA9)) return 3;
    return 0;
}

bool JSONParser::skipExtraWhitespace() {
    if (size_t n = unicodeLineBreakAt(p_)) {
        p_ += n;
        ++line_;
        return true;
    }
    if (!(options_ & kParseComments) || *p_ != '/' || end_ - p_ < 2) return false;
    if (p_[1] == '*') {
        const unsigned char* s = p_ + 2;
        for (;;) {
            if (s >= end_) break;
            const unsigned c = *s;
            if (c == '*' && end_ - s >= 2 && s[1] == '/') {
                s += 2;
                break;
            }
            if (c == '\n') {
                ++line_;
                ++s;
            } else if (c == '\r') {
                ++line_;
                ++s;
                if (s < end_ && *s == '\n') ++s;
            } else if (size_t n = c >= 0x80 ? unicodeLineBreakAt(s) : 0) {
                ++line_;
                s += n;
            } else {
                ++s;
            }
        }
        p_ = s;
        return true;
    }
    if (p_[1] == '/') {
        const unsigned char* s = p_ + 2;
        while (s < end_ && *s != '\n' && *s != '\r' && !(*s >= 0x80 && unicodeLineBreakAt(s))) ++s;
        p_ = s;
        return true;
    }
    return false;
}

JSONParser::Tok JSONParser::nextTokenAt() {
    if (p_ >= end_) {
        fail(kUnexpectedTokenMessage);
        return TError;
    }
    switch (*p_) {
        case '"': return scanString() ? TString : TError;
        case '{': ++p_; return TObjectOpen;
        case '}': ++p_; return TObjectClose;
        case '[': ++p_; return TArrayOpen;
        case ']': ++p_; return TArrayClose;
        case ',': ++p_; return TComma;
        case ':': ++p_; return TColon;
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
        case '9': return scanNumber() ? TNumber : TError;
        // A literal is taken only when at least one byte follows it; no delimiter is needed.
        case 't':
            if (end_ - p_ > 4 && std::memcmp(p_, "true", 4) == 0) {
                p_ += 4;
                return TTrue;
            }
            break;
        case 'f':
            if (end_ - p_ > 5 && std::memcmp(p_, "false", 5) == 0) {
                p_ += 5;
                return TFalse;
            }
            break;
        case 'n':
            if (end_ - p_ > 4 && std::memcmp(p_, "null", 4) == 0) {
                p_ += 4;
                return TNull;
            }
            break;
        default: break;
    }
    fail(kUnexpectedTokenMessage);
    return TError;
}

bool JSONParser::scanLongString() {
    const unsigned char* s = p_ + 1;
    for (;;) {
        s += textRun(s, end_);
        if (s >= end_) return stringFailed();
        const unsigned c = *s;
        if (c == '"') {
            strPtr_ = reinterpret_cast<const char*>(p_ + 1);
            strLen_ = static_cast<size_t>(s - (p_ + 1));
            strInScratch_ = false;
            p_ = s + 1;
            return true;
        }
        if (c == '\\') return scanStringSlow(s);
        if (c < 0x20) return controlByteFailed(c);
        const Utf8Sequence q = checkUtf8(s, end_);
        if (q.status != Utf8Status::Ok) return scanStringSlow(s);
        s += q.length;
    }
}

namespace {

// Hex digit values; 0xFF for every other byte.
constexpr auto kHexDigits = [] {
    std::array<uint8_t, 256> t{};
    for (auto& x : t) x = 0xFF;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<uint8_t>(c - 'A' + 10);
    return t;
}();

}  // namespace

int JSONParser::readHex4(const unsigned char* s, uint32_t& out) {
    if (end_ - s >= 4) {  // the usual case, four digits at once
        const unsigned a = kHexDigits[s[0]], b = kHexDigits[s[1]], c = kHexDigits[s[2]], d = kHexDigits[s[3]];
        if (((a | b | c | d) & 0xF0) == 0) {
            out = (a << 12) | (b << 8) | (c << 4) | d;
            return 1;
        }
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (s + i >= end_) return 0;
        const unsigned c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else {
            std::string shown;
            if (c < 0x80) {
                shown.assign(1, static_cast<char>(c));
            } else {  // the byte as a Latin-1 character, so the message stays text
                char u[4];
                shown.assign(u, encodeUtf8(c, u));
            }
            fail("Unexpected character found in \\u Unicode escape sequence.  Found '" + shown +
                 "', expected [0-9a-fA-F].");
            return -1;
        }
        v = (v << 4) | d;
    }
    out = v;
    return 1;
}

namespace {

constexpr char kJSONDecoderReplacement[] = "\xEF\xBF\xBD";

// The character a one-letter escape stands for; 0 for "u" and letters that are no escape.
char jsonDecoderSimpleEscape(unsigned char letter) {
    switch (letter) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return 0;
    }
}

}  // namespace

bool JSONParser::scanStringSlow(const unsigned char* s) {
    std::string& out = st_.text;
    out.assign(reinterpret_cast<const char*>(p_ + 1), static_cast<size_t>(s - (p_ + 1)));
    for (;;) {
        if (const size_t run = textRun(s, end_)) {
            out.append(reinterpret_cast<const char*>(s), run);
            s += run;
        }
        if (s >= end_) return stringFailed();
        const unsigned c = *s;
        if (c == '"') {
            strPtr_ = out.data();
            strLen_ = out.size();
            strInScratch_ = true;
            p_ = s + 1;
            return true;
        }
        const bool ok = c == '\\' ? appendEscape(s, out) : appendNonText(s, out);
        if (!ok) return stringFailed();
    }
}

bool JSONParser::appendEscape(const unsigned char*& s, std::string& out) {
    if (end_ - s < 2) return false;
    if (const char simple = jsonDecoderSimpleEscape(s[1])) {
        out += simple;
        s += 2;
        return true;
    }
    if (s[1] != 'u') {
        fail("Invalid escape sequence found in \"\" string.");
        return false;
    }
    uint32_t cp;
    if (readHex4(s + 2, cp) <= 0) return false;
    s += 6;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (end_ - s < 2 || s[0] != '\\' || s[1] != 'u') {
            // The next byte is read again as text.
            return replaceIllegal(
                "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode "
                "escape sequence.",
                out);
        }
        uint32_t low;
        if (readHex4(s + 2, low) <= 0) return false;
        s += 6;
        if (low < 0xDC00 || low > 0xDFFF) return replaceIllegal("Illegal \\u Unicode escape sequence.", out);
        cp = ((cp - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
    }
    if (isIllegalCodePoint(cp)) return replaceIllegal("Illegal \\u Unicode escape sequence.", out);
    char u[4];
    out.append(u, encodeUtf8(cp, u));
    return true;
}

bool JSONParser::replaceIllegal(const char* message, std::string& out) {
    if (!replaceIllegal_) {
        fail(message);
        return false;
    }
    out.append(kJSONDecoderReplacement, 3);
    return true;
}

void JSONParser::failControlByte(unsigned c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Invalid character < 0x20 found in string: 0x%2.2x.", c);
    fail(buf);
}

bool JSONParser::appendNonText(const unsigned char*& s, std::string& out) {
    if (*s < 0x20) {
        failControlByte(*s);
        return false;
    }
    const Utf8Sequence q = checkUtf8(s, end_);
    if (q.status == Utf8Status::CutOff) {
        fail("End of buffer reached while parsing UTF8 in \"\" string.");
        return false;
    }
    if (q.status == Utf8Status::Ok) {
        out.append(reinterpret_cast<const char*>(s), q.length);
        s += q.length;
        return true;
    }
    static constexpr char kIllegal[] = "Illegal UTF8 sequence found in \"\" string.";
    // Text input that is not UTF-8 is never repaired: the caller reports the conversion.
    if (textInput_ && q.status == Utf8Status::IllFormed) {
        fail(kIllegal);
        return false;
    }
    if (!replaceIllegal(kIllegal, out)) return false;
    s += q.length;
    return true;
}

namespace {

// The leading decimal digits among the eight bytes at s (all readable): their count, and in
// `value` the number they spell.
[[gnu::always_inline]] inline unsigned leadingDigits(const unsigned char* s, uint64_t& value) noexcept {
    const uint64_t chunk = load64(s);
    // A byte of a digit has high nibble 3 before and after adding 6; a byte of 0xFA or more
    // carries into the next one, but only bytes after the first that is no digit see it.
    constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull, kThrees = 0x3030303030303030ull;
    const uint64_t notDigits =
        ((chunk & kHighNibbles) ^ kThrees) | (((chunk + 0x0606060606060606ull) & kHighNibbles) ^ kThrees);
    const unsigned count = notDigits ? static_cast<unsigned>(__builtin_ctzll(notDigits)) / 8 : 8;
    if (count == 0) {
        value = 0;
        return 0;
    }
    // The digits moved to the top, the zeros below them read as leading zeros.
    uint64_t digits = (chunk - kThrees) << (64 - 8 * count);
    digits = digits * 10 + (digits >> 8);  // pairs: bytes 0, 2, 4, 6 hold 0..99
    const uint64_t pairs = digits & 0x00FF00FF00FF00FFull;
    const uint64_t quads = (pairs * 100 + (pairs >> 16)) & 0x0000FFFF0000FFFFull;  // 0..9999
    value = (quads & 0xFFFF) * 10000 + (quads >> 32);
    return count;
}

constexpr uint64_t kDecimalPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

}  // namespace

inline bool JSONParser::quickNumber() {
    const bool negative = *p_ == '-';
    const unsigned char* s = p_ + (negative ? 1 : 0);
    if (end_ - s < 16) return false;
    uint64_t v;
    unsigned count = leadingDigits(s, v);
    if (count == 8) {
        uint64_t low;
        const unsigned more = leadingDigits(s + 8, low);
        if (more == 8) return false;
        v = v * kDecimalPowers[more] + low;
        count += more;
    }
    if (count == 0 || (count > 1 && s[0] == '0')) return false;
    const unsigned char* q = s + count;
    if ((*q | 0x20) == 'e') return false;
    if (*q != '.') {
        if (negative && v == 0) return false;  // -0 reads as a double
        numberType_ = NSigned;
        signed_ = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
        p_ = q;
        return true;
    }
    ++q;
    if (end_ - q < 8) return false;
    uint64_t fraction;
    const unsigned places = leadingDigits(q, fraction);
    if (places == 0 || places == 8 || count + places > 15 || (q[places] | 0x20) == 'e') return false;
    // At most 15 digits and a power of ten up to 10^7, both exact: one rounding, as in quickDouble.
    const double d =
        static_cast<double>(v * kDecimalPowers[places] + fraction) / static_cast<double>(kDecimalPowers[places]);
    numberType_ = NDouble;
    double_ = negative ? -d : d;
    p_ = q + places;
    return true;
}

bool JSONParser::scanNumber() {
    if (quickNumber()) return true;
    NumberText n;
    // The number must end before the input does.
    if (!readNumberText(n) || n.end >= end_) return numberFailed();
    const char* text = reinterpret_cast<const char*>(p_);
    const size_t textLength = static_cast<size_t>(n.end - p_);
    p_ = n.end;
    if (!n.isDouble && !(n.negative && n.intDigits == 1 && n.v == 0)) return integerNumber(n, text, textLength);
    return quickDouble(n) || generalDouble(n, text, textLength);
}

bool JSONParser::readNumberText(NumberText& n) const {
    const unsigned char* s = p_;
    n.negative = *s == '-';
    if (n.negative) ++s;
    if (s >= end_) return false;
    n.digits = s;
    if (*s == '0') ++s;
    else if (*s >= '1' && *s <= '9') s = readDigits(s, n.v);
    else return false;
    n.intDigits = static_cast<size_t>(s - n.digits);
    if (s < end_ && *s == '.') {
        n.isDouble = true;
        ++s;
        if (s >= end_ || static_cast<unsigned>(*s - '0') >= 10) return false;
        const unsigned char* fraction = s;
        s = readDigits(s, n.v);
        n.fractionDigits = static_cast<size_t>(s - fraction);
    }
    if (s < end_ && (*s == 'e' || *s == 'E')) {
        n.isDouble = true;
        ++s;
        if (s < end_ && (*s == '+' || *s == '-')) n.exponentNegative = *s++ == '-';
        if (s >= end_ || static_cast<unsigned>(*s - '0') >= 10) return false;
        for (; s < end_ && static_cast<unsigned>(*s - '0') < 10; ++s)
            if (n.exponent < 100000) n.exponent = n.exponent * 10 + static_cast<unsigned>(*s - '0');
    }
    n.end = s;
    return true;
}

bool JSONParser::integerNumber(const NumberText& n, const char* text, size_t textLength) {
    uint64_t v = n.v;
    bool overflow = false;
    if (n.intDigits > 19) {
        v = 0;
        for (const unsigned char* d = n.digits; d < n.digits + n.intDigits && !overflow; ++d)
            overflow =
                __builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<unsigned>(*d - '0'), &v);
    }
    char buf[160];
    if (n.negative) {
        if (overflow || v > 9223372036854775808ull) {
            std::snprintf(buf, sizeof buf,
                          "The value '%.*s' exceeded the minimum value that could be represented: %lld.",
                          static_cast<int>(textLength), text, static_cast<long long>(INT64_MIN));
            fail(buf);
            return numberFailed();
        }
        numberType_ = NSigned;
        signed_ = v == 9223372036854775808ull ? INT64_MIN : -static_cast<int64_t>(v);
    } else if (overflow) {
        std::snprintf(buf, sizeof buf, "The value '%.*s' exceeded the maximum value that could be represented: %llu.",
                      static_cast<int>(textLength), text, static_cast<unsigned long long>(UINT64_MAX));
        fail(buf);
        return numberFailed();
    } else if (v <= static_cast<uint64_t>(INT64_MAX)) {
        numberType_ = NSigned;
        signed_ = static_cast<int64_t>(v);
    } else {
        numberType_ = NUnsigned;
        unsigned_ = v;
    }
    return true;
}

// Quick conversion, exact: up to 15 significant digits and a power of ten up to 22 are both
// exact doubles, and one correctly rounded multiplication or division of them gives the
// correctly rounded value (what the general conversion gives).
bool JSONParser::quickDouble(const NumberText& n) {
    if (n.intDigits + n.fractionDigits > 15) return false;
    const long scale = (n.exponentNegative ? -static_cast<long>(n.exponent) : static_cast<long>(n.exponent)) -
                       static_cast<long>(n.fractionDigits);
    if (scale < -22 || scale > 22) return false;
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double d = static_cast<double>(n.v);
    d = scale < 0 ? d / kPowersOfTen[-scale] : d * kPowersOfTen[scale];
    numberType_ = NDouble;
    double_ = n.negative ? -d : d;
    return true;
}

namespace {

// The decimal magnitude of a number's text from its first digit to `end`: positive when it is
// 1 or more, so an out-of-range value tells overflow from underflow.
long jsonDecoderMagnitude(const unsigned char* q, const unsigned char* end) {
    long magnitude = 0;
    while (q < end && *q == '0') ++q;
    if (q < end && *q >= '1' && *q <= '9') {
        for (; q < end && *q >= '0' && *q <= '9'; ++q) ++magnitude;
    } else if (q < end && *q == '.') {
        for (++q; q < end && *q == '0'; ++q) --magnitude;
    }
    while (q < end && *q != 'e' && *q != 'E') ++q;
    if (q < end) {
        ++q;
        const bool expNegative = *q == '-';
        if (*q == '+' || *q == '-') ++q;
        long e = 0;
        while (q < end && e < 100000000) e = e * 10 + (*q++ - '0');
        magnitude += expNegative ? -e : e;
    }
    return magnitude;
}

}  // namespace

bool JSONParser::generalDouble(const NumberText& n, const char* text, size_t textLength) {
    double d = 0;
    const auto r = std::from_chars(text, text + textLength, d);
    if (r.ec != std::errc()) {
        // Out of range (non-zero subnormal values convert fine and never get here).
        char buf[200];
        std::snprintf(buf, sizeof buf, "The value '%.*s' could not be represented as a 'double' due to %s.",
                      static_cast<int>(textLength), text,
                      jsonDecoderMagnitude(n.digits, n.end) > 0 ? "overflow" : "underflow");
        fail(buf);
        return numberFailed();
    }
    numberType_ = NDouble;
    double_ = d;
    return true;
}

// A text object of the n bytes at `bytes` (the current string token), in the document's
// current run of texts; a short one copied at the fixed width (copiesAtInlineWidth).
Value JSONParser::newText(const char* bytes, size_t n) {
    if (!texts_ || texts_->full()) {
        // Runs grow with the document, so a small one takes little room and a large one few runs.
        texts_ = TextTable::create(arena_, textTableCapacity_);
        if (mutable_) heldTexts_ = platform::Ref<TextTable>(texts_);
        textTableCapacity_ = std::min(textTableCapacity_ * 2, kMaxTextTableCapacity);
    }
    const char* limit = strInScratch_ ? st_.text.data() + st_.text.size() : reinterpret_cast<const char*>(end_);
    platform::SharedText* text;
    if (copiesAtInlineWidth(n, static_cast<size_t>(limit - bytes))) {
        text = texts_->add(bytes, kInlineTextWidth);
        text->mutableStrForGroup(DocumentArena::pass()).resize(n);
    } else {
        text = texts_->add(bytes, n);
        if (!mutable_ && n > kInlineTextWidth) arena_.keepHeapText(&text->mutableStrForGroup(DocumentArena::pass()));
    }
    texts_->counter()->retain();
    return Value::adoptText(DocumentArena::pass(), text);
}

// Strings of a document go through the token cache, so repeated texts share one object.
Value JSONParser::stringObject() {
    const size_t n = strLen_;
    if (n == 0) return sharedEmptyString();
    const char* bytes = strPtr_;
    const uint32_t hash = tokenHash(bytes, n);
    const uint64_t key = tokenCacheKey(hash, n);
    const uint32_t step = static_cast<uint32_t>(n) + kStringValueType + 3;
    uint32_t chosen = UINT32_MAX;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t i = (hash + step * k) & kTokenCacheMask;
        const uint64_t slotKey = st_.keys[i];
        if (slotKey == 0) {
            chosen = i;
            break;
        }
        if (slotKey == key && sameBytes(st_.items[i].bytes, bytes, n)) {
            st_.ages[i] = static_cast<uint8_t>((st_.ages[i] << 1) | 1);
            TokenCacheItem& item = st_.items[i];
            // A text of an earlier document (a decoder's cache outlives its documents): an
            // immutable document holds it once, as its links hold nothing.
            if (item.parse != st_.parses && !mutable_) {
                arena_.keepForeign(item.object);
                item.parse = st_.parses;
            }
            return item.object;
        }
        if (chosen == UINT32_MAX) {
            if (st_.ages[i] == 0) {
                chosen = i;
            } else {
                st_.ages[i] >>= 1;
                for (int step2 = 0; step2 < 2; ++step2)
                    st_.lfsr = (st_.lfsr >> 1) ^ ((st_.lfsr & 1u) ? 0x80200003u : 0u);
                st_.ages[st_.lfsr & kTokenCacheMask] >>= 1;
            }
        }
    }
    Value object = newText(bytes, n);
    if (chosen != UINT32_MAX) {
        TokenCacheItem& item = st_.items[chosen];
        if (st_.keys[chosen] == 0) st_.occupied.push_back(static_cast<uint16_t>(chosen));
        item.object = object;
        item.bytes = object.str().data();
        item.parse = st_.parses;
        st_.keys[chosen] = key;
        st_.ages[chosen] = 0;
    }
    return object;
}

Value JSONParser::otherValue(Tok t, unsigned depth) {
    switch (t) {
        case TTrue: return Value(true);
        case TFalse: return Value(false);
        case TNull: return Value::null();
        case TArrayOpen: return Value(platform::ArrayRef(parseArray(depth + 1)));
        case TObjectOpen: return Value(platform::DictRef(parseObject(depth + 1)));
        default: return Value();
    }
}

void JSONParser::acceptMessage(unsigned accept, const char* valueName, const char* closeName) {
    const char* items[3];
    int n = 0;
    if (accept & AcceptValue) items[n++] = valueName;
    if (accept & AcceptComma) items[n++] = "a comma";
    if (accept & AcceptClose) items[n++] = closeName;
    const std::string token(reinterpret_cast<const char*>(tok_), static_cast<size_t>(p_ - tok_));
    std::string m = "Expected ";
    if (n == 1) {
        m += items[0];
        m += ", not '" + token + "'";
    } else if (n == 2) {
        m = m + items[0] + " or " + items[1] + ", not '" + token + "'";
    } else {
        m = m + items[0] + ", " + items[1] + ", or " + items[2] + ", not '" + token;
    }
    fail(std::move(m));
}

// End of input: a container checks for input left before each token and, when none is left,
// ends without a message of its own (the caller then reports "Reached the end of the
// buffer." or an internal error). The tokenizer's unexpected-token message fires only after
// it has skipped white space, so "[" and "[ " fail differently.
platform::Ref<JSONArray> JSONParser::parseArray(unsigned depth) {
    if (depth > kJSONMaxNestingDepth) {
        fail("Maximum nesting depth of 512 exceeded.");
        return nullptr;
    }
    std::vector<Value>& stack = st_.values;
    const size_t base = stack.size();
    unsigned accept = AcceptValue | AcceptClose;
    while (p_ < end_) {
        const Tok t = nextToken();
        if (isValueToken(t)) {
            if (!(accept & AcceptValue)) {
                fail("Unexpected value.");
                break;
            }
            const unsigned char* member = tok_;
            Value v = valueForToken(t, depth);  // not in the stack yet: nested containers grow it
            if (v.isAbsent()) {
                failAt("Internal error: Object == NULL", member);
                break;
            }
            stack.push_back(std::move(v));
            accept = AcceptComma | AcceptClose;
        } else if (t == TComma) {
            if (!(accept & AcceptComma)) {
                fail("Unexpected ','.");
                break;
            }
            accept = AcceptValue;
        } else if (t == TArrayClose) {
            if (!(accept & AcceptClose)) {
                fail("Unexpected ']'.");
                break;
            }
            auto array = JSONArray::create(arena_, stack.size() - base, mutable_);
            for (size_t i = base; i < stack.size(); ++i)
                array->appendParsed(std::move(stack[i]), DocumentArena::pass());
            stack.resize(base);
            return array;
        } else {
            if (t != TError) acceptMessage(accept, "a value", "a ']'");
            break;
        }
    }
    stack.resize(base);
    return nullptr;
}

platform::Ref<JSONDictionary> JSONParser::parseObject(unsigned depth) {
    if (depth > kJSONMaxNestingDepth) {
        fail("Maximum nesting depth of 512 exceeded.");
        return nullptr;
    }
    std::vector<PendingMember>& stack = st_.members;
    const size_t base = stack.size();
    const size_t arenaBase = st_.keyArena.size();
    unsigned accept = AcceptValue | AcceptClose;  // AcceptValue stands for a key here
    while (p_ < end_) {
        const Tok t = nextToken();
        if (t == TString) {
            if (!(accept & AcceptValue)) {
                fail("Unexpected string.");
                break;
            }
            const char* key = nullptr;
            size_t arenaOffset = 0;
            const size_t keyLength = strLen_;
            if (strInScratch_) {
                arenaOffset = st_.keyArena.size();
                st_.keyArena.append(strPtr_, strLen_);
            } else {
                key = strPtr_;
            }
            if (!colonFollows()) {
                fail("Expected ':'.");
                break;
            }
            const Tok vt = nextToken();
            if (!isValueToken(vt)) {
                if (vt != TError) acceptMessage(accept, "a value", "a '}'");
                break;
            }
            const unsigned char* member = tok_;
            Value v = valueForToken(vt, depth);
            if (v.isAbsent()) {
                failAt("Internal error: Object == NULL.", member);
                break;
            }
            stack.emplace_back(key, arenaOffset, keyLength, std::move(v));
            accept = AcceptComma | AcceptClose;
        } else if (t == TComma) {
            if (!(accept & AcceptComma)) {
                fail("Unexpected ','.");
                break;
            }
            accept = AcceptValue;
        } else if (t == TObjectClose) {
            if (!(accept & AcceptClose)) {
                fail("Unexpected '}'.");
                break;
            }
            auto dict = makeDictionary(base);
            stack.resize(base);
            st_.keyArena.resize(arenaBase);
            return dict;
        } else {
            if (t != TError) acceptMessage(accept, "a \"STRING\"", "a '}'");
            break;
        }
    }
    stack.resize(base);
    st_.keyArena.resize(arenaBase);
    return nullptr;
}

// The dictionary of the members gathered from `base` on, in document order; a later repeated
// key replaces the earlier one's value in its place.
platform::Ref<JSONDictionary> JSONParser::makeDictionary(size_t base) {
    std::vector<PendingMember>& stack = st_.members;
    auto dict = JSONDictionary::create(arena_, stack.size() - base, mutable_);
    const char* arena = st_.keyArena.data();
    const char* arenaEnd = arena + st_.keyArena.size();
    const auto* inputEnd = reinterpret_cast<const char*>(end_);
    const bool indexed = dict->indexed();
    uint64_t seen = 0;
    for (size_t i = base; i < stack.size(); ++i) {
        PendingMember& m = stack[i];
        const char* key = m.key ? m.key : arena + m.arenaOffset;
        const auto readable = static_cast<size_t>((m.key ? inputEnd : arenaEnd) - key);
        if (!indexed) {
            dict->addParsedScanning(key, m.keyLength, readable, std::move(m.value), seen, DocumentArena::pass());
            continue;
        }
        size_t existing;
        if (dict->claimParsed(hashBytes(key, m.keyLength), key, m.keyLength, existing))
            dict->appendParsed(key, m.keyLength, readable, std::move(m.value), DocumentArena::pass());
        else dict->replaceParsed(dict->entries_[existing], std::move(m.value), DocumentArena::pass());
    }
    return dict;
}

Value JSONParser::run() {
    Value result;
    if (p_ < end_) {
        const Tok t = nextToken();
        if (t == TArrayOpen) {
            if (auto a = parseArray(1)) result = Value(platform::ArrayRef(std::move(a)));
        } else if (t == TObjectOpen) {
            if (auto d = parseObject(1)) result = Value(platform::DictRef(std::move(d)));
        } else {
            fail("Expected either '[' or '{'.");
        }
    }
    if (result.isAbsent()) {
        if (p_ >= end_) failAt("Reached the end of the buffer.", end_);
        fail("Unable to parse JSON.");
        return Value();
    }
    if (p_ < end_) {
        skipWhitespace();
        if (p_ < end_ && !(options_ & kParseAllowTrailingText)) {
            failAt("A valid JSON object was parsed but there were additional non-white-space characters remaining.",
                   p_);
            return Value();
        }
    }
    return result;
}

ErrorRef JSONParser::error() const {
    if (!hasError_) return nullptr;
    auto info = platform::Dictionary::of({{platform::kLocalizedDescriptionKey, Value(errorMessage_)},
                                          {kJSONAtIndexKey, Value(static_cast<unsigned long long>(errorIndex_))},
                                          {kJSONLineNumberKey, Value(static_cast<long long>(errorLine_))}},
                                         false);
    return platform::Error::make(kJSONErrorDomain, -1, std::move(info));
}

namespace {

ErrorRef conversionError() {
    return platform::Error::make(kJSONErrorDomain, -1,
                                 std::string("An error occurred converting the contents of a NSString to UTF8."));
}

Value runParse(ParseState& state, std::string_view input, unsigned options, bool mutableCollections, bool textInput,
               ErrorRef* error) {
    // Text input that is not UTF-8 fails as a conversion, before any parse error. Without
    // comments or trailing text every byte passes through the tokenizer, which checks it, so
    // the whole text is checked only when the parse fails; otherwise it is checked first.
    const bool checkFirst = textInput && (options & (kParseComments | kParseAllowTrailingText)) != 0;
    if (checkFirst && !isValidUtf8Text(input.data(), input.size())) {
        if (error) *error = conversionError();
        return Value();
    }
    struct ScratchGuard {
        ParseState& s;
        size_t values, members, arena;
        ~ScratchGuard() {
            s.values.resize(values);
            s.members.resize(members);
            s.keyArena.resize(arena);
        }
    } guard{state, state.values.size(), state.members.size(), state.keyArena.size()};
    // The document's pieces come from one arena, which its last piece frees.
    struct ArenaGuard {
        DocumentArena* arena;
        ~ArenaGuard() { arena->finishParse(); }
    } arena{DocumentArena::create(input.size(), !mutableCollections)};
    ++state.parses;
    JSONParser parser(state, *arena.arena, input.data(), input.size(), options, mutableCollections, textInput);
    Value result = parser.run();
    if (result.isAbsent() && error) {
        if (textInput && !checkFirst && !isValidUtf8Text(input.data(), input.size())) *error = conversionError();
        else if (ErrorRef e = parser.error()) *error = std::move(e);
    }
    return result;
}

}  // namespace

Value decodeOnce(std::string_view input, ParseOptionFlags options, bool mutableCollections, bool textInput,
                 ErrorRef* error) {
    if (options >= 16) throw platform::Exception(platform::kInvalidArgumentException, "Invalid parse options.");
    thread_local std::unique_ptr<ParseState> state;
    if (!state) state = std::make_unique<ParseState>();
    struct CacheGuard {
        ParseState& s;
        ~CacheGuard() {
            s.clearCache();
            s.trimScratch();
        }
    } guard{*state};
    return runParse(*state, input, options, mutableCollections, textInput, error);
}

}  // namespace detail

std::shared_ptr<JSONDecoder> JSONDecoder::decoder() { return std::make_shared<JSONDecoder>(kParseStrict); }

std::shared_ptr<JSONDecoder> JSONDecoder::decoderWithParseOptions(ParseOptionFlags options) {
    return std::make_shared<JSONDecoder>(options);
}

JSONDecoder::JSONDecoder(ParseOptionFlags options) {
    if (options >= 16) throw platform::Exception(platform::kInvalidArgumentException, "Invalid parse options.");
    state_ = std::make_unique<detail::ParseState>();
    options_ = options;
}

JSONDecoder::~JSONDecoder() = default;

ParseOptionFlags JSONDecoder::parseOptions() const noexcept { return options_; }

Value JSONDecoder::parse(const char* bytes, size_t length, bool mutableCollections, ErrorRef* error) {
    if (!state_) throw platform::Exception(platform::kInternalInconsistencyException, "parseState is NULL.");
    return detail::runParse(*state_, std::string_view(bytes, length), options_, mutableCollections, false, error);
}

Value JSONDecoder::objectWithUTF8String(const char* string, size_t length, ErrorRef* error) {
    if (!string) throw platform::Exception(platform::kInvalidArgumentException, "The string argument is NULL.");
    return parse(string, length, false, error);
}

Value JSONDecoder::mutableObjectWithUTF8String(const char* string, size_t length, ErrorRef* error) {
    if (!string) throw platform::Exception(platform::kInvalidArgumentException, "The string argument is NULL.");
    return parse(string, length, true, error);
}

Value JSONDecoder::objectWithData(std::string_view data, ErrorRef* error) {
    if (!data.data()) throw platform::Exception(platform::kInvalidArgumentException, "The jsonData argument is NULL.");
    return parse(data.data(), data.size(), false, error);
}

Value JSONDecoder::mutableObjectWithData(std::string_view data, ErrorRef* error) {
    if (!data.data()) throw platform::Exception(platform::kInvalidArgumentException, "The jsonData argument is NULL.");
    return parse(data.data(), data.size(), true, error);
}

Value JSONDecoder::parseUTF8String(const char* string, size_t length, ErrorRef* error) {
    return objectWithUTF8String(string, length, error);
}

Value JSONDecoder::parseJSONData(std::string_view data, ErrorRef* error) { return objectWithData(data, error); }

void JSONDecoder::clearCache() {
    if (state_) state_->clearCache();
}

}  // namespace common::json
