#pragma once
// UTF-8 text with UTF-16 counting, for the places that count or index characters the way the
// platform does (in UTF-16 units). ICU underneath.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf {

bool isValidUtf8(std::string_view s) noexcept;
// Byte offset of the first invalid sequence, or npos when valid.
size_t firstInvalidUtf8(std::string_view s) noexcept;
// UTF-16 length of valid UTF-8 text.
size_t utf16Length(std::string_view s) noexcept;
// Byte offset of UTF-16 index `index`; an index inside a surrogate pair maps to the start of
// the character; an index past the end gives s.size(). Valid UTF-8 only.
size_t byteOffsetOfUtf16Index(std::string_view s, size_t index) noexcept;
// UTF-16 index of the character that starts at or contains byte `offset`; past the end gives
// utf16Length(s).
size_t utf16IndexOfByteOffset(std::string_view s, size_t offset) noexcept;
// Substring by UTF-16 range (clamped to the text).
std::string substrUtf16(std::string_view s, size_t location, size_t length);
// Conversions; invalid input gives false and leaves `out` empty.
bool toUtf16(std::string_view s, std::u16string& out);
bool fromUtf16(std::u16string_view s, std::string& out);
std::u16string toUtf16(std::string_view s);    // invalid sequences become U+FFFD
std::string fromUtf16(std::u16string_view s);  // lone surrogates become U+FFFD
// ASCII-only lower-casing for protocol text (header names, cookie domains, extensions):
// other bytes are left as they are.
std::string asciiLower(std::string_view s);
// Case mapping of the whole text (root locale).
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);

inline constexpr size_t npos = static_cast<size_t>(-1);

}  // namespace platform::utf
