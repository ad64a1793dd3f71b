#pragma once
// A picture reduced as its rows are read, for decoders that cannot scale (PNG, HEIF): each
// block of f x f pixels becomes one pixel of the result, the average of the block's
// premultiplied bitmap words (CGImage.h). Blocks at the right and bottom edges may hold fewer
// pixels, and are averaged over those they hold. Rows may come in any order (an interlaced
// PNG's passes): the sums of the whole result are held until finish().
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/CGImage.h"

namespace platform::ui {

class BlockAverager {
public:
    // The largest block whose reduction keeps both sides at least `minimumSide` pixels; 1 (no
    // reduction) when `minimumSide` is not positive or the picture is already that small.
    static uint32_t blockFor(uint32_t width, uint32_t height, int minimumSide);
    // A side of `length` pixels reduced in blocks of `block`.
    static uint32_t reducedLength(uint32_t length, uint32_t block) { return (length + block - 1) / block; }
    // The bytes of the sums held for a result of `width` x `height`.
    static unsigned long long sumBytes(uint32_t reducedWidth, uint32_t reducedHeight);

    BlockAverager(uint32_t width, uint32_t height, uint32_t block);

    // `count` words of row y, the first at column `x0`, each `step` columns after the last.
    void addRow(const uint8_t* words, uint32_t y, uint32_t x0, uint32_t step, uint32_t count);
    // Each block's average; null when the bitmap cannot be made.
    CGImageRef finish() const;

private:
    uint32_t width_, height_, block_, outWidth_, outHeight_;
    std::vector<uint32_t> sums_;  // four a pixel of the result: alpha, red, green, blue
};

// `count` pixels of 8-bit RGB (`channels` 3) or RGBA (4, straight alpha) as premultiplied
// bitmap words; `words` may be `samples` itself when there are four channels.
void rgbaToBitmapWords(const uint8_t* samples, size_t count, int channels, uint8_t* words);

}  // namespace platform::ui
