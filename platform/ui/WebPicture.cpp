/*
 * Reads the width and height a PNG or JPEG header announces and decodes the picture only when
 * their product stays within kMaximumPixels. announcedDimensions tries the PNG header first, then
 * walks the JPEG segments to the first frame header; decode checks that answer before UIImage sees
 * the bytes.
 */
#include "platform/ui/WebPicture.h"

#include "platform/ui/UIImage.h"

namespace platform::ui::web_picture {

namespace {

unsigned byteAt(std::string_view b, size_t i) { return static_cast<unsigned char>(b[i]); }

unsigned bigEndian16(std::string_view b, size_t i) { return (byteAt(b, i) << 8) | byteAt(b, i + 1); }

unsigned long bigEndian32(std::string_view b, size_t i) {
    return (static_cast<unsigned long>(bigEndian16(b, i)) << 16) | bigEndian16(b, i + 2);
}

std::optional<Dimensions> pngDimensions(std::string_view b) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    if (b.size() < 24 || b.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) || b.substr(12, 4) != "IHDR")
        return std::nullopt;
    unsigned long w = bigEndian32(b, 16), h = bigEndian32(b, 20);
    // Each side is clamped instead of cast, so an out-of-range side stays positive and huge for
    // the pixel check.
    if (w > 0x7fffffff || h > 0x7fffffff) return Dimensions{0x7fffffff, 0x7fffffff};
    return Dimensions{static_cast<int>(w), static_cast<int>(h)};
}

bool isStartOfFrame(unsigned marker) {
    // C4, C8 and CC lie in the C0..CF range but are not frame headers, so they are skipped like
    // any other segment.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<Dimensions> jpegDimensions(std::string_view b) {
    if (b.size() < 4 || byteAt(b, 0) != 0xFF || byteAt(b, 1) != 0xD8) return std::nullopt;
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (byteAt(b, i) != 0xFF) return std::nullopt;
        unsigned marker = byteAt(b, i + 1);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // Start of image, TEM and the restart markers have no length field, so only their two
        // bytes are skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        unsigned length = bigEndian16(b, i + 2);
        if (length < 2) return std::nullopt;
        if (isStartOfFrame(marker)) {
            if (i + 9 > b.size()) return std::nullopt;
            // After FF, the marker and two length bytes comes one precision byte, then height at
            // i+5 and width at i+7.
            return Dimensions{static_cast<int>(bigEndian16(b, i + 7)), static_cast<int>(bigEndian16(b, i + 5))};
        }
        i += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Dimensions> announcedDimensions(std::string_view bytes) {
    if (auto png = pngDimensions(bytes)) return png;
    return jpegDimensions(bytes);
}

CGImageRef decode(std::string_view bytes) {
    auto size = announcedDimensions(bytes);
    // The product is taken in long long: 65535 x 65535 is 4294836225, past int's range.
    if (!size || static_cast<long long>(size->width) * size->height > kMaximumPixels) return nullptr;
    auto image = UIImage::imageWithData(bytes);
    return image ? image->CGImage() : nullptr;
}

}  // namespace platform::ui::web_picture
