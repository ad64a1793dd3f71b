#pragma once
// The boxes of ISO base media files (MP4, QuickTime, HEIF): each starts with its size and its
// four-character type. What a box reaching past what holds it means is the reader's to say:
// FFmpeg cuts it there, libheif refuses it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::ui {

// A four-character box type as the file holds it, big-endian.
constexpr uint32_t fourcc(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}

struct IsoBoxHeader {
    uint32_t type = 0;
    uint64_t size = 0;        // header included; 0: to the end of what holds it
    uint64_t headerSize = 8;  // 16 with a 64-bit size
};

// The header at the start of `bytes` (16 of them cover any); none when they end first, or the
// size is smaller than the header.
inline std::optional<IsoBoxHeader> isoBoxHeader(std::string_view bytes) {
    const auto bigEndian = [bytes](size_t at, size_t count) {
        uint64_t value = 0;
        for (size_t i = at; i < at + count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    if (bytes.size() < 8) return std::nullopt;
    IsoBoxHeader header;
    header.size = bigEndian(0, 4);
    header.type = static_cast<uint32_t>(bigEndian(4, 4));
    if (header.size == 1) {
        if (bytes.size() < 16) return std::nullopt;
        header.size = bigEndian(8, 8);
        header.headerSize = 16;
    }
    if (header.size != 0 && header.size < header.headerSize) return std::nullopt;
    return header;
}

}  // namespace platform::ui
