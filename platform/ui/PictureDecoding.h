#pragma once
// What the picture decoders (ImageCodec.cpp, HeifReader.cpp) share: where a picture's bytes come
// from, and what a decode may cost beside the bitmap it makes.
//
// A reduced decode (a thumbnail) makes a picture of at most kMaximumReducedPixels; a whole
// decode makes the picture's own bitmap. Beside it a decode holds its working memory (libjpeg's
// coefficients of a progressive JPEG, a reduced PNG's block sums, libheif's planes). Within
// kReducedWorkingBytes, the ordinary bound, any number of decodes run at once, so that a grid of
// thumbnails costs a few tens of MB a tile. Past it, up to kLargeWorkingBytes, a decode is a large
// one: it waits for the process's one large decode at a time (LargeDecodeGate) and holds the turn
// while it decodes, so that a grid of large photos costs one such decode whatever the folder
// holds. A JPEG or PNG that would pass the bounds is refused, before decoding, for its size.
// libheif reads a HEIF file's picture whole into a bitmap of its own first: there the pixel
// budgets alone bound it (HeifReader.h), and a large one takes the turn too.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/ui/BlockAverager.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/ImageCodec.h"
#include "platform/ui/LargeDecodeGate.h"

namespace platform::ui::picture_decoding {

// Memory, or a file read as the decoder asks.
struct PictureSource {
    std::string_view bytes;
    size_t pos = 0;
    std::FILE* file = nullptr;
};

inline constexpr long long kMaximumReducedPixels = 1LL << 22;  // 16 MB as a bitmap
inline constexpr unsigned long long kReducedWorkingBytes = 48ULL << 20;
// A progressive JPEG of the library's 128 M pixels (UIImage::kMaximumLibraryPixels), its three
// components at full resolution: 768 MB of coefficients, with its blocks' rounding.
inline constexpr unsigned long long kLargeWorkingBytes = 800ULL << 20;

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

// The sums a reduction in blocks of `block` holds (none for a block of 1).
inline unsigned long long blockSumBytes(uint32_t width, uint32_t height, uint32_t block) {
    return block == 1 ? 0
                      : BlockAverager::sumBytes(BlockAverager::reducedLength(width, block),
                                                BlockAverager::reducedLength(height, block));
}

// A reduced decode may reduce a `width` x `height` picture in blocks of `block` (BlockAverager):
// its result and its sums stay within the bounds.
inline bool blockReductionFits(uint32_t width, uint32_t height, uint32_t block) {
    return reducedFits(BlockAverager::reducedLength(width, block), BlockAverager::reducedLength(height, block)) &&
           blockSumBytes(width, height, block) <= kLargeWorkingBytes;
}

// What libheif holds for a picture it decodes: its planes as coded (up to three bytes a pixel at
// 8 bits) and the interleaved RGB or RGBA it converts them to.
inline unsigned long long heifWorkingBytes(uint32_t width, uint32_t height, int channels) {
    return static_cast<unsigned long long>(width) * height * (3 + static_cast<unsigned>(channels));
}

inline bool isCalledOff(const PictureDecodeOptions& options) { return options.calledOff && options.calledOff(); }

// What a decode holding `workingBytes` beside its result may go ahead with: within the ordinary
// bound at once (an empty turn); past it once the large decode's turn comes, held while the
// returned turn lasts. None: called off while it waited.
inline std::optional<LargeDecodeGate::Turn> turnFor(unsigned long long workingBytes,
                                                    const PictureDecodeOptions& options) {
    if (workingBytes <= kReducedWorkingBytes) return LargeDecodeGate::Turn();
    return LargeDecodeGate::waitForTurn(options.calledOff);
}

}  // namespace platform::ui::picture_decoding
