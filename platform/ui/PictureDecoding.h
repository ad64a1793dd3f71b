#pragma once
// What the picture decoders (ImageCodec.cpp, HeifReader.cpp) share: where a picture's bytes come
// from, and what a decode may cost beside the bitmap it makes.
//
// A reduced decode (a thumbnail) makes a picture of at most kMaximumReducedPixels and holds at
// most kReducedWorkingBytes more while it decodes (libjpeg's buffers and tables, a reduced
// PNG's block sums), so that a grid of thumbnails costs a few tens of MB a tile whatever the
// file declares. A whole decode holds at most kWholeWorkingBytes beside its bitmap (libjpeg's
// coefficients of a progressive JPEG). Either refuses, before decoding, what would pass them.
// libheif reads a HEIF file's picture whole into a bitmap of its own first: there the pixel
// budgets alone bound it (HeifReader.h).
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/ui/BlockAverager.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/ImageCodec.h"

namespace platform::ui::picture_decoding {

// Memory, or a file read as the decoder asks.
struct PictureSource {
    std::string_view bytes;
    size_t pos = 0;
    std::FILE* file = nullptr;
};

inline constexpr long long kMaximumReducedPixels = 1LL << 22;  // 16 MB as a bitmap
inline constexpr unsigned long long kReducedWorkingBytes = 48ULL << 20;
inline constexpr unsigned long long kWholeWorkingBytes = 256ULL << 20;

inline bool withinPixelBudget(unsigned long width, unsigned long height, long long maximumPixels) {
    return width > 0 && height > 0 && maximumPixels > 0 &&
           static_cast<unsigned long long>(width) * height <= static_cast<unsigned long long>(maximumPixels);
}

// A bitmap of this size can be made (CGImage).
inline bool bitmapFits(unsigned long width, unsigned long height) {
    return width > 0 && height > 0 && width <= static_cast<unsigned long>(CGImage::kMaximumSide) &&
           height <= static_cast<unsigned long>(CGImage::kMaximumSide);
}

// A reduced decode may make a bitmap of this size.
inline bool reducedFits(unsigned long width, unsigned long height) {
    return bitmapFits(width, height) && withinPixelBudget(width, height, kMaximumReducedPixels);
}

// A reduced decode may reduce a `width` x `height` picture in blocks of `block` (BlockAverager):
// its result and its sums stay within the bounds. A block of 1 makes no sums.
inline bool blockReductionFits(uint32_t width, uint32_t height, uint32_t block) {
    const uint32_t reducedWidth = BlockAverager::reducedLength(width, block);
    const uint32_t reducedHeight = BlockAverager::reducedLength(height, block);
    return reducedFits(reducedWidth, reducedHeight) &&
           (block == 1 || BlockAverager::sumBytes(reducedWidth, reducedHeight) <= kReducedWorkingBytes);
}

inline bool isCalledOff(const PictureDecodeOptions& options) { return options.calledOff && options.calledOff(); }

}  // namespace platform::ui::picture_decoding
