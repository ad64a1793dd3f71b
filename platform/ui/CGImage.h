#pragma once
// CGImage: a bitmap of premultiplied ARGB pixels, 8 bits per component, 32 bits per pixel,
// one native-endian 32-bit word per pixel (0xAARRGGBB), row 0 at the top. An image mask
// (CGImageMaskCreate) paints where its samples are dark and masks where they are light.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/foundation/Handle.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class CGImage;
using CGImageRef = std::shared_ptr<CGImage>;

// A colour channel premultiplied by an alpha (both 0 to 255), rounded to the nearest.
constexpr unsigned premultipliedChannel(unsigned alpha, unsigned channel) {
    const unsigned t = alpha * channel + 0x80;
    return (t + (t >> 8)) >> 8;
}

// An unpremultiplied pixel, for probes and tests.
struct RGBA8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const RGBA8&) const = default;
};

class CGImage : public Object {
public:
    // The longest side a bitmap may have: Cairo's largest surface.
    static constexpr int kMaximumSide = 32767;

    // A transparent image; null for a size that is not positive or too large.
    static CGImageRef create(int width, int height);
    // The same with its pixels undefined, for a caller that writes every pixel first.
    static CGImageRef createUncleared(int width, int height);
    // Copies premultiplied ARGB words (see above) row by row.
    static CGImageRef createWithPixels(int width, int height, size_t bytesPerRow, const uint8_t* data);
    // CGImageMaskCreate over another bitmap: coverage = (1 - luminance) x alpha of each pixel.
    static CGImageRef createMask(const CGImage& samples);

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    size_t bytesPerRow() const noexcept { return stride_; }
    int bitsPerComponent() const noexcept { return 8; }
    int bitsPerPixel() const noexcept { return 32; }
    bool isMask() const noexcept { return mask_; }
    const uint8_t* data() const noexcept { return pixels_.get(); }
    // Writing through it drops the scaled copy kept for drawing.
    uint8_t* mutableData();

    // The pixel at (x, y), unpremultiplied; transparent outside the image.
    RGBA8 pixelAt(int x, int y) const;
    // How much a drawing of this image as a clip mask lets through at (x, y), 0..1.
    double coverageAt(int x, int y) const;

    // CGImageCreateWithImageInRect: the part inside the rectangle (pixels, made integral and
    // clipped to the image); null when nothing is left.
    CGImageRef croppedTo(const CGRect& rect) const;

    // The picture scaled to `width` x `height` pixels (mirrored across when `flipX`, upside
    // down when `flipY`) as Cairo's good filter samples it, for a picture drawn again and again
    // at one size (a list's thumbnails, on every frame). Null the first time a size is asked
    // for: the caller draws the picture itself. From the second time the copy is made and kept
    // until another size is asked for or the pixels are written to. Not for masks.
    CGImageRef scaledForRepeatedDrawing(int width, int height, bool flipX, bool flipY) const;

    std::string className() const override { return "CGImage"; }
    std::string description() const override;

    struct Uncleared {
        explicit Uncleared() = default;
    };
    CGImage(int width, int height, size_t stride, bool mask);
    CGImage(int width, int height, size_t stride, Uncleared);

private:
    struct ScaledCopy {
        int width = 0, height = 0;
        bool flipX = false, flipY = false;
        CGImageRef image;  // null until the size is asked for a second time
        bool operator==(const ScaledCopy& o) const {
            return width == o.width && height == o.height && flipX == o.flipX && flipY == o.flipY;
        }
    };
    static CGImageRef make(int width, int height, bool cleared);

    int width_;
    int height_;
    size_t stride_;
    bool mask_;
    UniqueHandle<uint8_t, &std::free> pixels_;
    mutable Mutex scaledMutex_;
    mutable ScaledCopy scaled_ GUARDED_BY(scaledMutex_);
};

}  // namespace platform::ui
