/*
 * Turns PNG, JPEG and HEIF files, byte strings and resource names into UIImage objects through the
 * picture codec, draws them upright into a CGContext, and encodes their bitmaps back to PNG or
 * JPEG. Every file loader goes through fromFile, which opens only regular files, decodes with the
 * given PictureDecodeOptions, and takes the scale from an "@2x." file name unless the picture was
 * reduced. imageNamed resolves names inside a resource folder and caches each hit in a
 * process-wide map, which setResourceDirectory empties. All drawing ends in drawOriented, which
 * maps the unit square through the orientation's transform; resizable images are drawn as up to
 * nine pieces.
 */
#include "platform/ui/UIImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/ui/CairoHandles.h"
#include "platform/ui/ImageCodec.h"
#include "platform/ui/UIGraphics.h"

namespace platform::ui {

namespace {

// A regular file opened for reading (never a FIFO or a device, which could block or never
// end); null when there is none.
using FileHandle = platform::UniqueHandle<std::FILE, std::fclose>;
// The descriptor is released to the FILE only when fdopen succeeds, so fclose alone closes it;
// when fdopen fails it stays with fd.
FileHandle openPictureFile(const std::string& path) {
    UniqueFd fd = FileUtil::openRegularFile(path);
    if (!fd.valid()) return nullptr;
    FileHandle file(::fdopen(fd.get(), "rb"));
    if (file) (void)fd.release();
    return file;
}

double scaleOfFileName(const std::string& file) { return file.find("@2x.") != std::string::npos ? 2 : 1; }

// Built on first use; empty means imageNamed falls back to the bundle's resources directory.
std::string& resourceDirSetting() {
    static std::string dir;
    return dir;
}

// std::less<> lets find take the caller's string_view without building a std::string.
std::map<std::string, UIImageRef, std::less<>>& namedCache() {
    static std::map<std::string, UIImageRef, std::less<>> cache;
    return cache;
}

// The unit-square -> display-square map of each orientation (see drawOriented).
CGAffineTransform orientationTransform(UIImageOrientation o) {
    switch (o) {
        // For Up, a point (x, y) goes to (x, 1 - y), so drawImage's (u, 1 - v) comes back to (u,
        // v).
        case UIImageOrientationUp: return {1, 0, 0, -1, 0, 1};
        case UIImageOrientationDown: return {-1, 0, 0, 1, 1, 0};
        case UIImageOrientationLeft: return {0, -1, -1, 0, 1, 1};
        case UIImageOrientationRight: return {0, 1, 1, 0, 0, 0};
        case UIImageOrientationUpMirrored: return {-1, 0, 0, -1, 1, 1};
        case UIImageOrientationDownMirrored: return {1, 0, 0, 1, 0, 0};
        // Left-mirrored is the transpose (first row down the left side), right-mirrored the
        // transverse (first row up the right side).
        case UIImageOrientationLeftMirrored: return {0, 1, -1, 0, 1, 0};
        case UIImageOrientationRightMirrored: return {0, -1, 1, 0, 0, 1};
    }
    // An enum value outside the cases above draws as Up.
    return {1, 0, 0, -1, 0, 1};
}

}  // namespace

// A scale of zero or below becomes 1, so size() never divides by zero.
UIImage::UIImage(CGImageRef image, double scale, UIImageOrientation orientation)
    : cg_(std::move(image)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

UIImageRef UIImage::imageWithCGImage(const CGImageRef& image, double scale, UIImageOrientation orientation) {
    // A failed decode gives a null CGImage, so every loader built on this returns null for it.
    if (!image) return nullptr;
    return std::make_shared<UIImage>(image, scale, orientation);
}

UIImageRef UIImage::imageWithData(std::string_view bytes, double scale) {
    // Default budget, minimumSide 0 (full size); the orientation is whatever the decoder reports.
    const DecodedPicture decoded = decodePicture(bytes, {kMaximumPixels, 0});
    return imageWithCGImage(decoded.image, scale, decoded.orientation);
}

UIImageRef UIImage::imageWithContentsOfFile(const std::string& path) { return fromFile(path, {kMaximumPixels, 0}); }

UIImageRef UIImage::uprightImageWithContentsOfFile(const std::string& path, long long maximumPixels,
                                                   std::function<bool()> calledOff,
                                                   std::optional<PictureSize>* refusedForSize) {
    return fromFile(path, {maximumPixels, 0, true, std::move(calledOff), true}, refusedForSize);
}

UIImageRef UIImage::reducedImageWithContentsOfFile(const std::string& path, int minimumSide, long long maximumPixels,
                                                   std::function<bool()> calledOff,
                                                   std::optional<PictureSize>* refusedForSize) {
    // Clamped to at least 1, so even a zero or negative request counts as reduced in fromFile and
    // gets scale 1.
    return fromFile(path, {maximumPixels, std::max(minimumSide, 1), false, std::move(calledOff), true}, refusedForSize);
}

UIImageRef UIImage::fromFile(const std::string& path, const PictureDecodeOptions& options,
                             std::optional<PictureSize>* refusedForSize) {
    // Emptied first, so the early returns below leave no value from an earlier call.
    if (refusedForSize) refusedForSize->reset();
    if (path.empty()) return nullptr;
    const FileHandle file = openPictureFile(path);
    if (!file) return nullptr;
    const DecodedPicture decoded = decodePictureFile(file.get(), options);
    if (refusedForSize) *refusedForSize = decoded.tooLarge;
    const std::string name = std::filesystem::path(path).filename().string();
    // A reduced picture's pixels are no longer those its name's scale counts.
    const double scale = options.minimumSide > 0 ? 1 : scaleOfFileName(name);
    auto image = imageWithCGImage(decoded.image, scale, decoded.orientation);
    if (image) image->name_ = name;
    return image;
}

void UIImage::setResourceDirectory(std::string path) {
    resourceDirSetting() = std::move(path);
    // Cached images came from the previous folder, so they must not answer for the new one.
    clearNamedCache();
}

void UIImage::clearNamedCache() { namedCache().clear(); }

UIImageRef UIImage::imageNamed(std::string_view name) {
    if (name.empty()) return nullptr;
    auto& cache = namedCache();
    // A hit hands back the same shared instance. Only successes are cached, so a missing name is
    // searched on disk on each call.
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    // Names stay inside the resource folder.
    std::filesystem::path rel{std::string(name)};
    if (rel.is_absolute()) return nullptr;
    // Any ".." component is refused, e.g. "icons/../../x.png".
    for (const auto& part : rel)
        if (part == "..") return nullptr;
    std::string dir = resourceDirSetting().empty() ? Bundle::resourcesDirectory() : resourceDirSetting();
    // With neither a set folder nor a bundle folder there is nowhere to look.
    if (dir.empty()) return nullptr;

    std::vector<std::string> candidates;
    std::string n(name);
    std::string ext = rel.extension().string();
    if (!ext.empty()) {
        candidates.push_back(n);
        candidates.push_back(n.substr(0, n.size() - ext.size()) + "@2x" + ext);
    } else {
        candidates = {n + ".png", n + "@2x.png", n + ".jpg", n + ".jpeg", n};
    }
    for (const auto& c : candidates) {
        std::string path = dir;
        path += '/';
        path += c;
        std::error_code ec;
        // The error_code overload keeps filesystem errors from throwing; missing and non-regular
        // candidates are skipped.
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        auto img = imageWithContentsOfFile(path);
        if (!img) continue;
        // Stored and cached under the requested name, not the file found, so "button" and
        // "button.png" are separate entries even when both load the same file.
        img->name_ = n;
        cache.emplace(n, img);
        return img;
    }
    return nullptr;
}

CGSize UIImage::size() const {
    // Pixels over scale: a 200 x 100 bitmap at scale 2 gives 100 x 50, and 50 x 100 for the left
    // and right orientations. cg_ is dereferenced unchecked; imageWithCGImage never builds an
    // image from a null one.
    double w = cg_->width() / scale_, h = cg_->height() / scale_;
    bool swap = orientation_ == UIImageOrientationLeft || orientation_ == UIImageOrientationRight ||
                orientation_ == UIImageOrientationLeftMirrored || orientation_ == UIImageOrientationRightMirrored;
    return swap ? CGSize{h, w} : CGSize{w, h};
}

UIImageRef UIImage::stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const {
    // A copy of this image's fields, with the cap settings replaced below.
    auto img = std::make_shared<UIImage>(*this);
    CGSize s = size();
    img->leftCap_ = leftCapWidth;
    img->topCap_ = topCapHeight;
    img->caps_ = {};
    if (leftCapWidth > 0) {
        img->caps_.left = leftCapWidth;
        // The right cap leaves a one-point middle: a 21-point-wide image with left cap 10 gets
        // right cap 21 - 10 - 1 = 10.
        img->caps_.right = std::max(0.0, s.width - leftCapWidth - 1);
    }
    if (topCapHeight > 0) {
        img->caps_.top = topCapHeight;
        img->caps_.bottom = std::max(0.0, s.height - topCapHeight - 1);
    }
    // A cap of zero or below leaves that axis unstretched; the image is resizable only when at
    // least one cap is positive.
    img->resizable_ = leftCapWidth > 0 || topCapHeight > 0;
    return img;
}

UIImageRef UIImage::resizableImageWithCapInsets(const UIEdgeInsets& insets) const {
    auto img = std::make_shared<UIImage>(*this);
    img->caps_ = insets;
    // The insets are kept as given; the older getters see them truncated to int. Zero insets still
    // mark the image resizable.
    img->leftCap_ = static_cast<int>(insets.left);
    img->topCap_ = static_cast<int>(insets.top);
    img->resizable_ = true;
    return img;
}

void UIImage::drawOriented(CGContext& ctx, const CGRect& rect) const {
    // drawImage() puts the bitmap's (u, v) at (u, 1 - v) of the unit square; the orientation
    // map takes that to the upright picture, then the rectangle scales it.
    ctx.saveGState();
    // Translate, then scale, then orient, so the unit square ends up covering rect; save and
    // restore keep these CTM changes out of the caller's context.
    ctx.translateCTM(rect.origin.x, rect.origin.y);
    ctx.scaleCTM(rect.size.width, rect.size.height);
    ctx.concatCTM(orientationTransform(orientation_));
    ctx.drawImage(CGRectMake(0, 0, 1, 1), cg_);
    ctx.restoreGState();
}

void UIImage::drawInContext(CGContext& ctx, const CGRect& rectIn) const {
    // Standardizing turns negative widths or heights positive before the empty test.
    CGRect rect = CGRectStandardize(rectIn);
    if (CGRectIsEmpty(rect)) return;
    if (!resizable_) {
        drawOriented(ctx, rect);
        return;
    }
    CGSize s = size();
    double L = caps_.left, R = caps_.right, T = caps_.top, B = caps_.bottom;
    // Caps larger than the target shrink in proportion.
    if (L + R > rect.size.width && L + R > 0) {
        double f = rect.size.width / (L + R);
        L *= f, R *= f;
    }
    if (T + B > rect.size.height && T + B > 0) {
        double f = rect.size.height / (T + B);
        T *= f, B *= f;
    }
    // Source edges use the caps as set, destination edges the shrunk ones; piece (i, j) maps
    // [sx[i], sx[i+1]] x [sy[j], sy[j+1]] onto [dx[i], dx[i+1]] x [dy[j], dy[j+1]].
    double sx[4] = {0, caps_.left, s.width - caps_.right, s.width};
    double dx[4] = {rect.origin.x, rect.origin.x + L, rect.origin.x + rect.size.width - R,
                    rect.origin.x + rect.size.width};
    double sy[4] = {0, caps_.top, s.height - caps_.bottom, s.height};
    double dy[4] = {rect.origin.y, rect.origin.y + T, rect.origin.y + rect.size.height - B,
                    rect.origin.y + rect.size.height};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sw = sx[i + 1] - sx[i], sh = sy[j + 1] - sy[j];
            double dw = dx[i + 1] - dx[i], dh = dy[j + 1] - dy[j];
            // Empty pieces are skipped: an axis without caps, or a middle squeezed to nothing.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            CGRect dest = CGRectMake(dx[i], dy[j], dw, dh);
            if (orientation_ == UIImageOrientationUp) {
                // Each piece drawn on its own, so the stretched middle takes no colour from
                // the caps beside it.
                auto piece = cg_->croppedTo(CGRectMake(sx[i] * scale_, sy[j] * scale_, sw * scale_, sh * scale_));
                if (piece) UIImage(piece, scale_, UIImageOrientationUp).drawOriented(ctx, dest);
                continue;
            }
            // Other orientations draw the whole image, scaled so that the source piece lands on
            // dest, and clip it to dest: with sx[i] = 10 and fx = 2 the image starts at dx[i] -
            // 20, so source x 10 falls on dx[i].
            double fx = dw / sw, fy = dh / sh;
            ctx.saveGState();
            ctx.clipToRect(dest);
            drawOriented(ctx, CGRectMake(dx[i] - sx[i] * fx, dy[j] - sy[j] * fy, s.width * fx, s.height * fy));
            ctx.restoreGState();
        }
    }
}

void UIImage::drawInRect(const CGRect& rect) const {
    // With no current context nothing is drawn.
    if (auto* ctx = UIGraphicsGetCurrentContext()) drawInContext(*ctx, rect);
}

void UIImage::drawInRect(const CGRect& rect, CGBlendMode mode, double alpha) const {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    // Blend mode and alpha stay inside save and restore, so they do not outlast this draw in the
    // caller's context.
    ctx->saveGState();
    ctx->setBlendMode(mode);
    ctx->setAlpha(alpha);
    drawInContext(*ctx, rect);
    ctx->restoreGState();
}

void UIImage::drawAtPoint(CGPoint point) const {
    // Drawn at the image's point size, so a resizable image shows its caps unstretched.
    CGSize s = size();
    drawInRect(CGRectMake(point.x, point.y, s.width, s.height));
}

void UIImage::drawAtPoint(CGPoint point, CGBlendMode mode, double alpha) const {
    CGSize s = size();
    drawInRect(CGRectMake(point.x, point.y, s.width, s.height), mode, alpha);
}

std::string UIImage::description() const {
    CGSize s = size();
    return "<UIImage " + (name_.empty() ? std::string() : name_ + " ") + "{" + formatCGFloat(s.width) + ", " +
           formatCGFloat(s.height) + "}>";
}

namespace {
// Cairo's write callback: each chunk is appended to the std::string passed as closure, and it
// always reports success.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::string UIImagePNGRepresentation(const UIImageRef& image) {
    if (!image) return {};
    const auto& cg = *image->CGImage();
    // Cairo reads the bitmap's own bytes as ARGB32 with its row stride; the const_cast is there
    // only because cairo's API takes a non-const pointer.
    CairoSurfaceHandle s(cairo_image_surface_create_for_data(const_cast<uint8_t*>(cg.data()), CAIRO_FORMAT_ARGB32,
                                                             cg.width(), cg.height(),
                                                             static_cast<int>(cg.bytesPerRow())));
    std::string out;
    // On failure any partial output is dropped, so the caller gets an empty string.
    if (cairo_surface_write_to_png_stream(s.get(), appendBytes, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    return out;
}

std::string UIImageJPEGRepresentation(const UIImageRef& image, double quality) {
    if (!image) return {};
    return encodeJPEG(*image->CGImage(), quality);
}

}  // namespace platform::ui
