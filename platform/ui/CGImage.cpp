/*
 * Holds a bitmap in a buffer from calloc or malloc, with rows spaced by Cairo's ARGB32 stride so
 * the buffer can be wrapped as a Cairo surface. The factories check the size through make, and the
 * copy and crop helpers then copy whole rows with memcpy. pixelAt undoes premultiplication, and
 * coverageAt turns the result into clip coverage. scaledForRepeatedDrawing keeps at most one
 * Cairo-resampled copy under scaledMutex_, and mutableData discards that copy, so writes never
 * leave a stale copy behind.
 */
#include "platform/ui/CGImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/foundation/Check.h"
#include "platform/ui/CairoHandles.h"

namespace platform::ui {

namespace {
// memcpy reads the 4-byte word x*4 bytes into the row without assuming the address is aligned.
uint32_t wordAt(const uint8_t* row, int x) {
    uint32_t w;
    std::memcpy(&w, row + static_cast<size_t>(x) * 4, 4);
    return w;
}
}  // namespace

// calloc zeroes every byte, so a new image starts fully transparent.
CGImage::CGImage(int width, int height, size_t stride, bool mask)
    : width_(width),
      height_(height),
      stride_(stride),
      mask_(mask),
      pixels_(static_cast<uint8_t*>(std::calloc(stride * static_cast<size_t>(height), 1))) {
    // An allocation failure throws rather than leaving a null buffer.
    if (!pixels_) throw std::bad_alloc();
}

// malloc leaves the pixels undefined. Only callers that overwrite every pixel use this.
CGImage::CGImage(int width, int height, size_t stride, Uncleared)
    : width_(width),
      height_(height),
      stride_(stride),
      mask_(false),
      pixels_(static_cast<uint8_t*>(std::malloc(stride * static_cast<size_t>(height)))) {
    if (!pixels_) throw std::bad_alloc();
}

CGImageRef CGImage::make(int width, int height, bool cleared) {
    // Both sides must lie in 1..kMaximumSide, otherwise the result is null.
    if (width <= 0 || height <= 0 || width > kMaximumSide || height > kMaximumSide) return nullptr;
    // Cairo's stride can be wider than width x 4, so rows are always addressed through stride_.
    auto stride = static_cast<size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width));
    if (cleared) return std::make_shared<CGImage>(width, height, stride, false);
    return std::make_shared<CGImage>(width, height, stride, Uncleared{});
}

CGImageRef CGImage::create(int width, int height) { return make(width, height, true); }

CGImageRef CGImage::createUncleared(int width, int height) { return make(width, height, false); }

// Resetting scaled_ clears both the remembered size and its image, so the next scaled request
// starts again as a first request.
uint8_t* CGImage::mutableData() {
    MutexLock lock(scaledMutex_);
    scaled_ = {};
    return pixels_.get();
}

CGImageRef CGImage::createWithPixels(int width, int height, size_t bytesPerRow, const uint8_t* data) {
    auto img = createUncleared(width, height);
    // The image is made before `data` is checked. Each source row must hold at least width x 4
    // bytes, and any row padding in the new image stays undefined.
    if (!img || !data || bytesPerRow < static_cast<size_t>(width) * 4) return nullptr;
    for (int y = 0; y < height; ++y)
        std::memcpy(img->pixels_.get() + img->stride_ * static_cast<size_t>(y),
                    data + bytesPerRow * static_cast<size_t>(y), static_cast<size_t>(width) * 4);
    return img;
}

CGImageRef CGImage::createMask(const CGImage& samples) {
    // The sample image's own stride serves as the source row length.
    auto img = createWithPixels(samples.width_, samples.height_, samples.stride_, samples.data());
    if (img) img->mask_ = true;
    return img;
}

RGBA8 CGImage::pixelAt(int x, int y) const {
    // Coordinates outside the image give transparent black.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    uint32_t w = wordAt(pixels_.get() + stride_ * static_cast<size_t>(y), x);
    uint8_t a = static_cast<uint8_t>(w >> 24);
    if (a == 0) return {};
    // Rounds to the nearest value and clamps at 255. Example: channel 64 at alpha 128 gives (16320
    // + 64) / 128 = 128.
    auto un = [a](uint32_t c) { return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    return {un((w >> 16) & 0xFF), un((w >> 8) & 0xFF), un(w & 0xFF), a};
}

double CGImage::coverageAt(int x, int y) const {
    RGBA8 p = pixelAt(x, y);
    double alpha = p.a / 255.0;
    if (!mask_) return alpha;
    // Luminance weights: an opaque white pixel gives coverage 0 and an opaque black one gives 1.
    double lum = (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) / 255.0;
    return (1.0 - lum) * alpha;
}

CGImageRef CGImage::croppedTo(const CGRect& rect) const {
    // Clipping to the image bounds keeps every copied row inside the source buffer.
    CGRect r = CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, width_, height_));
    if (CGRectIsEmpty(r)) return nullptr;
    int x0 = static_cast<int>(r.origin.x), y0 = static_cast<int>(r.origin.y);
    int w = static_cast<int>(r.size.width), h = static_cast<int>(r.size.height);
    auto out = createUncleared(w, h);
    if (!out) return nullptr;
    // A crop of a mask stays a mask.
    out->mask_ = mask_;
    for (int y = 0; y < h; ++y)
        std::memcpy(out->pixels_.get() + out->stride_ * static_cast<size_t>(y),
                    pixels_.get() + stride_ * static_cast<size_t>(y0 + y) + static_cast<size_t>(x0) * 4,
                    static_cast<size_t>(w) * 4);
    return out;
}

namespace {

// `image` resampled to `width` x `height` pixels with Cairo's good filter, as a drawing of it
// into a rectangle of that size at whole-pixel edges samples it.
CGImageRef cgImageScaledCopy(const CGImage& image, int width, int height, bool flipX, bool flipY) {
    // create, not createUncleared, so the copy starts transparent.
    auto out = CGImage::create(width, height);
    if (!out) return nullptr;
    // The source surface is only read from, so casting away const leaves this image unchanged.
    CairoSurfaceHandle source(cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.data()),
                                                                  CAIRO_FORMAT_ARGB32, image.width(), image.height(),
                                                                  static_cast<int>(image.bytesPerRow())));
    CairoSurfaceHandle target(cairo_image_surface_create_for_data(out->mutableData(), CAIRO_FORMAT_ARGB32, width,
                                                                  height, static_cast<int>(out->bytesPerRow())));
    CairoHandle cr(cairo_create(target.get()));
    const double sx = static_cast<double>(width) / image.width(), sy = static_cast<double>(height) / image.height();
    cairo_matrix_t toTarget;
    // Scales source pixels to target pixels. A flip negates the scale and shifts by the full size;
    // for example, 50 to 100 wide with flipX maps source x 0 to 100 and x 50 to 0.
    cairo_matrix_init(&toTarget, flipX ? -sx : sx, 0, 0, flipY ? -sy : sy, flipX ? width : 0, flipY ? height : 0);
    cairo_set_matrix(cr.get(), &toTarget);
    cairo_set_source_surface(cr.get(), source.get(), 0, 0);
    // PAD makes the filter repeat the edge pixels instead of blending in transparency beyond them.
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    // SOURCE replaces the target pixels rather than compositing over them.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    const bool painted = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
    // The context is released and the target flushed before `out` is returned, so its memory holds
    // the finished pixels.
    cr.reset();
    cairo_surface_flush(target.get());
    return painted ? out : nullptr;
}

}  // namespace

CGImageRef CGImage::scaledForRepeatedDrawing(int width, int height, bool flipX, bool flipY) const {
    TVAPP_DCHECK(!mask_);
    const ScaledCopy wanted{width, height, flipX, flipY, nullptr};
    {
        MutexLock lock(scaledMutex_);
        // Any other size or flip replaces the remembered request and drops its image, so the
        // caller draws unscaled this time.
        if (!(scaled_ == wanted)) {
            scaled_ = wanted;  // the first time at this size: remembered, not made
            return nullptr;
        }
        // Third and later requests reuse the copy kept by the second.
        if (scaled_.image) return scaled_.image;
    }
    // Made outside the lock: two threads may both make it; either copy is the same picture.
    CGImageRef made = cgImageScaledCopy(*this, width, height, flipX, flipY);
    MutexLock lock(scaledMutex_);
    // If another size was asked for in the meantime, the new copy is returned but not kept.
    if (scaled_ == wanted) scaled_.image = made;
    return made;
}

std::string CGImage::description() const {
    // For example "<CGImage 4x3 mask>".
    return "<CGImage " + std::to_string(width_) + "x" + std::to_string(height_) + (mask_ ? " mask>" : ">");
}

}  // namespace platform::ui
