#include "src/common/utils/Base64Codec.h"

#include <array>
#include <bit>
#include <cstring>

#include "platform/foundation/Utf.h"

namespace common::utils {

// The pair and group tables are laid out for little-endian stores.
static_assert(std::endian::native == std::endian::little);

const char Base64Codec::kStandardCharset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char Base64Codec::kWebSafeCharset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

namespace {

constexpr uint8_t X = Base64Codec::kInvalidMarker;

constexpr std::array<uint8_t, 256> makeDecodeTable(const char* charset) {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = X;
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(charset[i])] = static_cast<uint8_t>(i);
    return t;
}

constexpr auto kStdTable = makeDecodeTable("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr auto kWebTable = makeDecodeTable("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

// 12 bits -> two letters, so a 3-byte group costs two look-ups.
using PairTable = std::array<uint16_t, 4096>;
constexpr PairTable makePairTable(const char* charset) {
    PairTable t{};
    for (int i = 0; i < 4096; ++i) {
        auto hi = static_cast<uint8_t>(charset[i >> 6]);
        auto lo = static_cast<uint8_t>(charset[i & 63]);
        // Stored in memory order (little endian: first letter in the low byte).
        t[i] = static_cast<uint16_t>(hi | (lo << 8));
    }
    return t;
}
constexpr PairTable kStdPairs = makePairTable("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr PairTable kWebPairs = makePairTable("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

// Four tables per alphabet with each letter's bits already in place for a 4-letter group
// (big-endian 24 bits); an invalid letter sets bit 24, so one test checks the whole group.
constexpr uint32_t kBadGroup = 0x01000000;
struct GroupTables {
    uint32_t t[4][256];
};
constexpr GroupTables makeGroupTables(const std::array<uint8_t, 256>& table) {
    GroupTables g{};
    for (int c = 0; c < 256; ++c) {
        uint8_t v = table[c];
        for (int k = 0; k < 4; ++k) g.t[k][c] = v >= 64 ? kBadGroup : (uint32_t(v) << (18 - 6 * k));
    }
    return g;
}
constexpr GroupTables kStdGroups = makeGroupTables(kStdTable);
constexpr GroupTables kWebGroups = makeGroupTables(kWebTable);

// Skipped anywhere while decoding.
constexpr bool isWhite(uint8_t c) {
    return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32 || c == 160 || c == 255;
}

inline void put2(char* d, uint16_t pair) { std::memcpy(d, &pair, 2); }

// Whole groups of four valid letters, the common case: decoded from `s` into dest at `i` until
// a group holds another byte (white space, padding, an invalid letter) or either side ends.
void base64DecodeGroups(const GroupTables& groups, const uint8_t*& s, const uint8_t* end, uint8_t* dest, size_t& i,
                        size_t destLen) {
    const auto& g = groups.t;
    while (end - s >= 4 && destLen - i >= 4) {
        uint32_t x = g[0][s[0]] | g[1][s[1]] | g[2][s[2]] | g[3][s[3]];
        if (x & kBadGroup) break;
        // One 4-byte store of which the last byte is overwritten by the next group.
        uint32_t be = __builtin_bswap32(x << 8);
        std::memcpy(dest + i, &be, 4);
        i += 3;
        s += 4;
    }
    while (end - s >= 4 && destLen - i >= 3) {
        uint32_t x = g[0][s[0]] | g[1][s[1]] | g[2][s[2]] | g[3][s[3]];
        if (x & kBadGroup) return;
        dest[i] = static_cast<uint8_t>(x >> 16);
        dest[i + 1] = static_cast<uint8_t>(x >> 8);
        dest[i + 2] = static_cast<uint8_t>(x);
        i += 3;
        s += 4;
    }
}

// One letter's 6 bits (v < 64) after `state` letters of its group, into `pending` and the
// bytes they complete; false when a completed byte finds no room.
bool base64DecodeLetter(uint8_t v, int& state, uint8_t& pending, uint8_t* dest, size_t& i, size_t destLen) {
    if (state == 0) {
        pending = static_cast<uint8_t>(v << 2);
        state = 1;
        return true;
    }
    if (i >= destLen) return false;
    switch (state) {
        case 1:
            dest[i++] = static_cast<uint8_t>(pending | (v >> 4));
            pending = static_cast<uint8_t>((v & 15) << 4);
            state = 2;
            break;
        case 2:
            dest[i++] = static_cast<uint8_t>(pending | (v >> 2));
            pending = static_cast<uint8_t>((v & 3) << 6);
            state = 3;
            break;
        default:
            dest[i++] = static_cast<uint8_t>(pending | v);
            pending = 0;
            state = 0;
            break;
    }
    return true;
}

// After a padding letter that ended a group of `state` letters, with `s` just past it: one
// padding letter ends a group of three, two (white space allowed between) a group of two;
// the text may end there, or go on with white space only.
bool base64PaddingIsValid(int state, const uint8_t* s, const uint8_t* end) {
    if (state == 0 || state == 1) return false;
    const bool nothingFollows = (s >= end || *s == 0);
    if (nothingFollows) return state != 2;
    if (state == 2) {
        // The second padding letter, after any white space.
        while (s < end && *s != 0 && isWhite(*s)) ++s;
        if (s >= end || *s != static_cast<uint8_t>(Base64Codec::kPaddingChar)) return false;
        ++s;
    }
    for (; s < end && *s != 0; ++s)
        if (!isWhite(*s)) return false;
    return true;
}

}  // namespace

const uint8_t* Base64Codec::standardDecodeTable() { return kStdTable.data(); }
const uint8_t* Base64Codec::webSafeDecodeTable() { return kWebTable.data(); }

size_t Base64Codec::encodedLength(size_t n, bool padded) {
    size_t full = (n / 3) * 4;
    size_t rest = n % 3;
    if (rest == 0) return full;
    return full + (padded ? 4 : rest + 1);
}

size_t Base64Codec::baseEncode(const uint8_t* src, size_t srcLen, char* dest, size_t destLen, const char* charset,
                               bool padded) {
    if (!src || !dest || !charset || srcLen == 0 || destLen == 0) return 0;
    if (destLen < encodedLength(srcLen, padded)) return 0;

    const size_t groups = srcLen / 3;
    char* d = dest;
    const uint8_t* s = src;
    const PairTable* pairs = nullptr;
    if (charset == kStandardCharset || std::memcmp(charset, kStandardCharset, 64) == 0) pairs = &kStdPairs;
    else if (charset == kWebSafeCharset || std::memcmp(charset, kWebSafeCharset, 64) == 0) pairs = &kWebPairs;

    if (pairs) {
        const PairTable& p = *pairs;
        size_t g = 0;
        // Two groups per step.
        for (; g + 2 <= groups; g += 2, s += 6, d += 8) {
            uint64_t w = (uint64_t(s[0]) << 56) | (uint64_t(s[1]) << 48) | (uint64_t(s[2]) << 40) |
                         (uint64_t(s[3]) << 32) | (uint64_t(s[4]) << 24) | (uint64_t(s[5]) << 16);
            put2(d, p[(w >> 52) & 0xFFF]);
            put2(d + 2, p[(w >> 40) & 0xFFF]);
            put2(d + 4, p[(w >> 28) & 0xFFF]);
            put2(d + 6, p[(w >> 16) & 0xFFF]);
        }
        for (; g < groups; ++g, s += 3, d += 4) {
            uint32_t w = (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
            put2(d, p[w >> 12]);
            put2(d + 2, p[w & 0xFFF]);
        }
    } else {
        for (size_t g = 0; g < groups; ++g, s += 3, d += 4) {
            d[0] = charset[s[0] >> 2];
            d[1] = charset[((s[0] & 3) << 4) | (s[1] >> 4)];
            d[2] = charset[((s[1] & 15) << 2) | (s[2] >> 6)];
            d[3] = charset[s[2] & 63];
        }
    }
    switch (srcLen % 3) {
        case 1:
            *d++ = charset[s[0] >> 2];
            *d++ = charset[(s[0] & 3) << 4];
            if (padded) {
                *d++ = kPaddingChar;
                *d++ = kPaddingChar;
            }
            break;
        case 2:
            *d++ = charset[s[0] >> 2];
            *d++ = charset[((s[0] & 3) << 4) | (s[1] >> 4)];
            *d++ = charset[(s[1] & 15) << 2];
            if (padded) *d++ = kPaddingChar;
            break;
        default: break;
    }
    return static_cast<size_t>(d - dest);
}

size_t Base64Codec::baseDecode(const char* src, size_t srcLen, uint8_t* dest, size_t destLen, const uint8_t* table,
                               bool requirePadding) {
    if (!src || !dest || !table || srcLen == 0 || destLen == 0) return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    const uint8_t* end = s + srcLen;
    size_t i = 0;
    int state = 0;
    uint8_t pending = 0;  // the bits of the byte in progress
    const GroupTables* groups = table == kStdTable.data()   ? &kStdGroups
                                : table == kWebTable.data() ? &kWebGroups
                                                            : nullptr;
    bool sawPadding = false;

    while (s < end) {
        if (state == 0 && groups) {
            base64DecodeGroups(*groups, s, end, dest, i, destLen);
            if (s >= end) break;
        }
        uint8_t ch = *s++;
        if (ch == 0) break;
        if (isWhite(ch)) continue;
        if (ch == static_cast<uint8_t>(kPaddingChar)) {
            sawPadding = true;
            break;
        }
        uint8_t v = table[ch];
        if (v >= 64 || !base64DecodeLetter(v, state, pending, dest, i, destLen)) return 0;
    }

    // Unpadded, the text ends after a whole group, or where padding is optional after any group
    // but a lone letter.
    const bool endsWell = sawPadding ? base64PaddingIsValid(state, s, end) : requirePadding ? state == 0 : state != 1;
    if (!endsWell) return 0;
    // Bits beyond the last whole byte must be zero.
    if (state != 0 && pending != 0) return 0;
    return i;
}

Base64Codec::Bytes Base64Codec::baseEncode(const void* bytes, size_t length, const char* charset, bool padded) {
    if (!bytes || length == 0) return std::nullopt;
    std::string out(encodedLength(length, padded), '\0');
    size_t n = baseEncode(static_cast<const uint8_t*>(bytes), length, out.data(), out.size(), charset, padded);
    if (n == 0) return std::nullopt;
    out.resize(n);
    return out;
}

Base64Codec::Bytes Base64Codec::baseDecode(const void* bytes, size_t length, const uint8_t* table,
                                           bool requirePadding) {
    if (!bytes || length == 0) return std::nullopt;
    std::string out(decodeBufferLength(length), '\0');
    size_t n = baseDecode(static_cast<const char*>(bytes), length, reinterpret_cast<uint8_t*>(out.data()), out.size(),
                          table, requirePadding);
    if (n == 0) return std::nullopt;
    out.resize(n);
    return out;
}

Base64Codec::Bytes Base64Codec::encodeData(std::string_view data) {
    return baseEncode(data.data(), data.size(), kStandardCharset, true);
}
Base64Codec::Bytes Base64Codec::decodeData(std::string_view data) {
    return baseDecode(data.data(), data.size(), kStdTable.data(), true);
}
Base64Codec::Bytes Base64Codec::encodeBytes(const void* bytes, size_t length) {
    return baseEncode(bytes, length, kStandardCharset, true);
}
Base64Codec::Bytes Base64Codec::decodeBytes(const void* bytes, size_t length) {
    return baseDecode(bytes, length, kStdTable.data(), true);
}
std::optional<std::string> Base64Codec::stringByEncodingData(std::string_view data) { return encodeData(data); }
std::optional<std::string> Base64Codec::stringByEncodingBytes(const void* bytes, size_t length) {
    return encodeBytes(bytes, length);
}
Base64Codec::Bytes Base64Codec::decodeString(std::string_view string) { return decodeData(string); }

Base64Codec::Bytes Base64Codec::webSafeEncodeData(std::string_view data, bool padded) {
    return baseEncode(data.data(), data.size(), kWebSafeCharset, padded);
}
Base64Codec::Bytes Base64Codec::webSafeDecodeData(std::string_view data) {
    return baseDecode(data.data(), data.size(), kWebTable.data(), false);
}
Base64Codec::Bytes Base64Codec::webSafeEncodeBytes(const void* bytes, size_t length, bool padded) {
    return baseEncode(bytes, length, kWebSafeCharset, padded);
}
Base64Codec::Bytes Base64Codec::webSafeDecodeBytes(const void* bytes, size_t length) {
    return baseDecode(bytes, length, kWebTable.data(), false);
}
std::optional<std::string> Base64Codec::stringByWebSafeEncodingData(std::string_view data, bool padded) {
    return webSafeEncodeData(data, padded);
}
std::optional<std::string> Base64Codec::stringByWebSafeEncodingBytes(const void* bytes, size_t length, bool padded) {
    return webSafeEncodeBytes(bytes, length, padded);
}
Base64Codec::Bytes Base64Codec::webSafeDecodeString(std::string_view string) { return webSafeDecodeData(string); }

std::optional<std::string> Base64Codec::stringByWebSafeEncodeString(std::string_view string) {
    // The encoding step gives nothing for no bytes; the text form of nothing is the empty text.
    if (string.empty()) return std::string();
    return webSafeEncodeData(string, false);
}

std::optional<std::string> Base64Codec::stringByWebSafeDecodeString(std::string_view string) {
    auto bytes = webSafeDecodeData(string);
    if (!bytes || !platform::utf::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace common::utils
