#pragma once
// Reading PNG, JPEG and HEIF pictures into bitmaps (CGImage), and writing JPEG, for UIImage.
//
// A picture is read from bytes in memory or streamed from an open file, which is never held
// whole. Its declared size is read first (PNG IHDR, JPEG start of frame, HEIF's image item): a
// picture declaring more pixels than the caller allows, or a bitmap larger than one can be, is
// refused before anything is made. Each decode writes into one bitmap, the result, made once a
// row has decoded; a JPEG stops at its first premature end rather than making up the missing
// rows. What a decode may hold beside its bitmap is bounded (PictureDecoding.h): a progressive
// JPEG whose coefficients would pass the bound is refused for its size, and one of more than
// kMaximumJpegScans scans is refused too; a large decode waits for its turn, one at a time.
// Anything else (other formats, damage) gives no bitmap, never a crash. A picture refused for
// its size (past the pixel budget, or a bitmap or working memory past the bounds) says so with
// the size it declares; a damaged one does not.
//
// Reduced, a picture is decoded smaller than it is and never at its full size, for thumbnails
// and previews of pictures far larger than a screen: a JPEG through libjpeg's scaled decoding
// (1/2, 1/4 or 1/8), a PNG row by row, each block of f x f pixels averaged into one pixel of
// the result, a HEIF from the smallest thumbnail inside it that is large enough, else from its
// picture, averaged in blocks likewise (libheif has no scaled decoding). Each takes the
// largest reduction that keeps both sides at least `minimumSide` pixels; a picture already
// that small comes at its own size.
//
// A HEIF picture comes turned as its file says (its rotation and mirroring, which libheif
// applies); its EXIF orientation, which only repeats them, is not applied again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/CGImage.h"
#include "platform/ui/UITypes.h"

namespace platform::ui {

// More scans than this make a JPEG suspect: each is a pass over every block of the picture, and
// the pictures cameras and programs write have a dozen or two at most.
inline constexpr int kMaximumJpegScans = 100;

// How many of a file's first bytes isDecodablePicture looks at (a HEIF's brands among them).
inline constexpr size_t kPictureHeadBytes = 128;

// A picture's size as its file declares it, in pixels.
struct PictureSize {
    uint32_t width = 0, height = 0;
    bool operator==(const PictureSize&) const = default;
};

struct DecodedPicture {
    CGImageRef image;                                       // null: nothing readable within the budget
    UIImageOrientation orientation = UIImageOrientationUp;  // a JPEG's EXIF orientation
    std::optional<PictureSize> tooLarge = std::nullopt;     // refused for this size, which it declares
};

struct PictureDecodeOptions {
    long long maximumPixels = 0;  // of the picture as it declares itself
    int minimumSide = 0;          // positive: reduced, keeping both sides at least this long
    // A JPEG's EXIF orientation applied to the pixels as they are written (the result is then
    // UIImageOrientationUp), so that drawing it upright needs no second bitmap.
    bool upright = false;
    // Asked between rows and scans while the decode goes on: true stops it, with no picture.
    // Called on the decoding thread.
    std::function<bool()> calledOff = {};
    // HEIF is read only where a phone's photos are asked for (the picker's library and what the
    // report keeps of it): pictures from anywhere else never reach libheif.
    bool heif = false;
};

// Whether a file's first bytes start a picture of a kind decoded here: PNG, JPEG, or HEIF (a
// file-type box naming one of HEIF's image brands; decoded only with `heif` set).
bool isDecodablePicture(std::string_view head);

DecodedPicture decodePicture(std::string_view bytes, const PictureDecodeOptions& options);
// Reads the file from its start.
DecodedPicture decodePictureFile(std::FILE* file, const PictureDecodeOptions& options);

// JPEG bytes at quality 0..1, transparent pixels over white; empty when it cannot be written.
std::string encodeJPEG(const CGImage& image, double quality);

}  // namespace platform::ui
