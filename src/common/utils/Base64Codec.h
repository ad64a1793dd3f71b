#pragma once
// Base64 (RFC 4648) in two alphabets: the standard one, padded with "=", and the web-safe one
// ("-" and "_"), whose padding is optional. Class operations only.
//
// Absent results (nil) are std::nullopt: every failure answers nothing, and so does encoding
// or decoding an empty input (except stringByWebSafeEncodeString, which maps "" to "").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common::utils {

class Base64Codec {
public:
    using Bytes = std::optional<std::string>;

    static const char kStandardCharset[];  // 64 letters
    static const char kWebSafeCharset[];
    static constexpr char kPaddingChar = '=';
    // Byte -> 6-bit value; every other byte maps to this marker.
    static constexpr uint8_t kInvalidMarker = 99;
    // The two 256-entry decoding tables.
    static const uint8_t* standardDecodeTable();
    static const uint8_t* webSafeDecodeTable();

    // Standard alphabet, padded; decoding requires the padding.
    static Bytes encodeData(std::string_view data);
    static Bytes decodeData(std::string_view data);
    static Bytes encodeBytes(const void* bytes, size_t length);
    static Bytes decodeBytes(const void* bytes, size_t length);
    static std::optional<std::string> stringByEncodingData(std::string_view data);
    static std::optional<std::string> stringByEncodingBytes(const void* bytes, size_t length);
    static Bytes decodeString(std::string_view string);

    // Web-safe alphabet; padding as asked when encoding, optional when decoding.
    static Bytes webSafeEncodeData(std::string_view data, bool padded);
    static Bytes webSafeDecodeData(std::string_view data);
    static Bytes webSafeEncodeBytes(const void* bytes, size_t length, bool padded);
    static Bytes webSafeDecodeBytes(const void* bytes, size_t length);
    static std::optional<std::string> stringByWebSafeEncodingData(std::string_view data, bool padded);
    static std::optional<std::string> stringByWebSafeEncodingBytes(const void* bytes, size_t length, bool padded);
    static Bytes webSafeDecodeString(std::string_view string);
    // The UTF-8 bytes of the text, web-safe and unpadded; the empty text gives the empty text.
    static std::optional<std::string> stringByWebSafeEncodeString(std::string_view string);
    // The decoded bytes read as UTF-8; nothing when they are not UTF-8.
    static std::optional<std::string> stringByWebSafeDecodeString(std::string_view string);

    // Wrappers around the cores: exact-size results, nothing when the core fails.
    static Bytes baseEncode(const void* bytes, size_t length, const char* charset, bool padded);
    static Bytes baseDecode(const void* bytes, size_t length, const uint8_t* table, bool requirePadding);

    // Cores: the number of characters / bytes written, 0 on failure. Neither writes past
    // destLen.
    static size_t baseEncode(const uint8_t* src, size_t srcLen, char* dest, size_t destLen, const char* charset,
                             bool padded);
    static size_t baseDecode(const char* src, size_t srcLen, uint8_t* dest, size_t destLen, const uint8_t* table,
                             bool requirePadding);

    // Encoded length of n bytes, and the decoding buffer for n characters.
    static size_t encodedLength(size_t n, bool padded);
    static size_t decodeBufferLength(size_t n) { return ((n + 3) / 4) * 3; }
};

}  // namespace common::utils
