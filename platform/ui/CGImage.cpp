#include "platform/ui/CGImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::ui {

namespace {
constexpr int kMaxSide = 16384;

uint32_t wordAt(const uint8_t* row, int x) {
    uint32_t w;
    std::memcpy(&w, row + static_cast<size_t>(x) * 4, 4);
    return w;
}
}  // namespace

CGImage::CGImage(int width, int height, size_t stride, bool mask)
    : width_(width), height_(height), stride_(stride), mask_(mask), pixels_(stride * static_cast<size_t>(height), 0) {}

CGImageRef CGImage::create(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    auto stride = static_cast<size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width));
    return std::make_shared<CGImage>(width, height, stride, false);
}

CGImageRef CGImage::createWithPixels(int width, int height, size_t bytesPerRow, const uint8_t* data) {
    auto img = create(width, height);
    if (!img || !data || bytesPerRow < static_cast<size_t>(width) * 4) return nullptr;
    for (int y = 0; y < height; ++y)
        std::memcpy(img->pixels_.data() + img->stride_ * static_cast<size_t>(y), data + bytesPerRow * static_cast<size_t>(y),
                    static_cast<size_t>(width) * 4);
    return img;
}

CGImageRef CGImage::createMask(const CGImage& samples) {
    auto img = createWithPixels(samples.width_, samples.height_, samples.stride_, samples.data());
    if (img) img->mask_ = true;
    return img;
}

RGBA8 CGImage::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    uint32_t w = wordAt(pixels_.data() + stride_ * static_cast<size_t>(y), x);
    uint8_t a = static_cast<uint8_t>(w >> 24);
    if (a == 0) return {};
    auto un = [a](uint32_t c) { return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    return {un((w >> 16) & 0xFF), un((w >> 8) & 0xFF), un(w & 0xFF), a};
}

double CGImage::coverageAt(int x, int y) const {
    RGBA8 p = pixelAt(x, y);
    double alpha = p.a / 255.0;
    if (!mask_) return alpha;
    double lum = (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) / 255.0;
    return (1.0 - lum) * alpha;
}

CGImageRef CGImage::croppedTo(const CGRect& rect) const {
    CGRect r = CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, width_, height_));
    if (CGRectIsEmpty(r)) return nullptr;
    int x0 = static_cast<int>(r.origin.x), y0 = static_cast<int>(r.origin.y);
    int w = static_cast<int>(r.size.width), h = static_cast<int>(r.size.height);
    auto out = create(w, h);
    if (!out) return nullptr;
    out->mask_ = mask_;
    for (int y = 0; y < h; ++y)
        std::memcpy(out->pixels_.data() + out->stride_ * static_cast<size_t>(y),
                    pixels_.data() + stride_ * static_cast<size_t>(y0 + y) + static_cast<size_t>(x0) * 4,
                    static_cast<size_t>(w) * 4);
    return out;
}

std::string CGImage::description() const {
    return "<CGImage " + std::to_string(width_) + "x" + std::to_string(height_) + (mask_ ? " mask>" : ">");
}

}  // namespace platform::ui
