/*
 * Reduces a picture while its rows are decoded. The constructor zeroes four sums for each result
 * pixel. addRow adds each premultiplied word's bytes to the block its row and column fall in, and
 * rows may come in any order. finish divides every sum by the number of pixels its block spans and
 * writes a new bitmap. blockFor and sumBytes let a caller choose the block and weigh the memory
 * first.
 */
#include "platform/ui/BlockAverager.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/Check.h"

namespace platform::ui {

namespace {

// Past this a block's sums (255 x f x f) would not fit their 32 bits.
constexpr long long kMaximumBlock = 4096;

}  // namespace

// Example: 1000 x 600 with minimumSide 100 gives 600 / 100 = 6, so a 167 x 100 result. A 50 x 80
// picture gives 0, which is raised to 1.
uint32_t BlockAverager::blockFor(uint32_t width, uint32_t height, int minimumSide) {
    if (minimumSide <= 0) return 1;
    const long long block = std::min<long long>(std::min(width, height) / minimumSide, kMaximumBlock);
    return static_cast<uint32_t>(std::max<long long>(block, 1));
}

// Four 32-bit sums for each result pixel, computed in 64-bit arithmetic: 167 x 100 needs 267,200
// bytes.
unsigned long long BlockAverager::sumBytes(uint32_t reducedWidth, uint32_t reducedHeight) {
    return static_cast<unsigned long long>(reducedWidth) * reducedHeight * 4 * sizeof(uint32_t);
}

BlockAverager::BlockAverager(uint32_t width, uint32_t height, uint32_t block)
    : width_(width),
      height_(height),
      block_(block),
      outWidth_(reducedLength(width, block)),
      outHeight_(reducedLength(height, block)),
      sums_(static_cast<size_t>(outWidth_) * outHeight_ * 4, 0) {
    TVAPP_DCHECK(block >= 1 && block <= kMaximumBlock);
}

// The high byte goes to the alpha sum, then red, green and blue. Example: block 4, x0 1, step 2
// and count 3 add columns 1, 3 and 5 to blocks 0, 0 and 1.
void BlockAverager::addRow(const uint8_t* words, uint32_t y, uint32_t x0, uint32_t step, uint32_t count) {
    TVAPP_DCHECK(y < height_ && (count == 0 || x0 + static_cast<uint64_t>(step) * (count - 1) < width_));
    uint32_t* line = sums_.data() + static_cast<size_t>(y / block_) * outWidth_ * 4;
    for (uint32_t i = 0, x = x0; i < count; ++i, x += step) {
        uint32_t word;
        std::memcpy(&word, words + static_cast<size_t>(i) * 4, 4);
        uint32_t* sum = line + static_cast<size_t>(x / block_) * 4;
        sum[0] += word >> 24;
        sum[1] += (word >> 16) & 0xFF;
        sum[2] += (word >> 8) & 0xFF;
        sum[3] += word & 0xFF;
    }
}

CGImageRef BlockAverager::finish() const {
    auto image = CGImage::createUncleared(static_cast<int>(outWidth_), static_cast<int>(outHeight_));
    if (!image) return nullptr;
    uint8_t* pixels = image->mutableData();
    for (uint32_t by = 0; by < outHeight_; ++by) {
        const uint32_t rows = std::min(block_, height_ - by * block_);
        for (uint32_t bx = 0; bx < outWidth_; ++bx) {
            // Edge blocks count only the pixels inside the picture. Width 10 in blocks of 4 leaves
            // 2 columns in the last block, so a full-height block there divides by 8, rounded to
            // nearest by adding count / 2.
            const uint32_t count = rows * std::min(block_, width_ - bx * block_);
            const uint32_t* sum = sums_.data() + (static_cast<size_t>(by) * outWidth_ + bx) * 4;
            auto average = [&](int i) { return (sum[i] + count / 2) / count; };
            const uint32_t word = average(0) << 24 | average(1) << 16 | average(2) << 8 | average(3);
            std::memcpy(pixels + image->bytesPerRow() * by + static_cast<size_t>(bx) * 4, &word, 4);
        }
    }
    return image;
}

void rgbaToBitmapWords(const uint8_t* samples, size_t count, int channels, uint8_t* words) {
    TVAPP_DCHECK(channels == 3 || channels == 4);
    // Opaque pixels, a photo's all, need no premultiplying: the word is the samples.
    if (channels == 3) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = samples + i * 3;
            const uint32_t word = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            std::memcpy(words + i * 4, &word, 4);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = samples + i * 4;
        const unsigned a = p[3];
        uint32_t word = 0;
        if (a == 0xFF) word = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        else if (a != 0)
            word = (a << 24) | (premultipliedChannel(a, p[0]) << 16) | (premultipliedChannel(a, p[1]) << 8) |
                   premultipliedChannel(a, p[2]);
        std::memcpy(words + i * 4, &word, 4);
    }
}

}  // namespace platform::ui
