/*
 * Draws graphics-state operations with cairo onto a surface over a CGImage's ARGB32 pixels. Each
 * paint call wraps its work in a draw(shadow) callback. Impl::paint runs that callback inside the
 * state's compositing: blend operator, antialiasing, an optional offset shadow pass (blurred
 * through an alpha group), and an optional device-space clip mask. Impl::masks keeps those masks
 * per state level, alongside cairo's own save and restore. Paths arrive in device space. Strokes
 * map them back through the inverse CTM so widths and dashes are in user units. Pictures landing
 * on whole device pixels use a kept downscaled copy.
 */
#include "platform/ui/CairoContext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/foundation/Check.h"
#include "platform/ui/CGGradient.h"
#include "platform/ui/CairoHandles.h"
#include "platform/ui/PangoText.h"
#include "platform/ui/ShadowBlur.h"
#include "platform/ui/UIFont.h"

namespace platform::ui {

namespace {

// Any value outside the switch falls back to OVER, the same operator as Normal.
cairo_operator_t operatorFor(CGBlendMode m) {
    switch (m) {
        case kCGBlendModeNormal: return CAIRO_OPERATOR_OVER;
        case kCGBlendModeMultiply: return CAIRO_OPERATOR_MULTIPLY;
        case kCGBlendModeScreen: return CAIRO_OPERATOR_SCREEN;
        case kCGBlendModeOverlay: return CAIRO_OPERATOR_OVERLAY;
        case kCGBlendModeDarken: return CAIRO_OPERATOR_DARKEN;
        case kCGBlendModeLighten: return CAIRO_OPERATOR_LIGHTEN;
        case kCGBlendModeColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
        case kCGBlendModeColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
        case kCGBlendModeSoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
        case kCGBlendModeHardLight: return CAIRO_OPERATOR_HARD_LIGHT;
        case kCGBlendModeDifference: return CAIRO_OPERATOR_DIFFERENCE;
        case kCGBlendModeExclusion: return CAIRO_OPERATOR_EXCLUSION;
        case kCGBlendModeHue: return CAIRO_OPERATOR_HSL_HUE;
        case kCGBlendModeSaturation: return CAIRO_OPERATOR_HSL_SATURATION;
        case kCGBlendModeColor: return CAIRO_OPERATOR_HSL_COLOR;
        case kCGBlendModeLuminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
        case kCGBlendModeClear: return CAIRO_OPERATOR_CLEAR;
        case kCGBlendModeCopy: return CAIRO_OPERATOR_SOURCE;
        case kCGBlendModeSourceIn: return CAIRO_OPERATOR_IN;
        case kCGBlendModeSourceOut: return CAIRO_OPERATOR_OUT;
        case kCGBlendModeSourceAtop: return CAIRO_OPERATOR_ATOP;
        case kCGBlendModeDestinationOver: return CAIRO_OPERATOR_DEST_OVER;
        case kCGBlendModeDestinationIn: return CAIRO_OPERATOR_DEST_IN;
        case kCGBlendModeDestinationOut: return CAIRO_OPERATOR_DEST_OUT;
        case kCGBlendModeDestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
        case kCGBlendModeXOR: return CAIRO_OPERATOR_XOR;
        case kCGBlendModePlusDarker: return CAIRO_OPERATOR_SATURATE;
        case kCGBlendModePlusLighter: return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

// Cairo's matrix takes the same six numbers in the same order (xx, yx, xy, yy, x0, y0), so a
// CGAffineTransform copies across field for field.
void setMatrix(cairo_t* cr, const CGAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_set_matrix(cr, &m);
}

// A null map uses the points as they are (device space). Strokes pass the inverse CTM so the path
// is rebuilt in user space. cairo_new_path first keeps leftovers from earlier drawing out of this
// path.
void buildPath(cairo_t* cr, const CGPath& path, const CGAffineTransform* map) {
    cairo_new_path(cr);
    auto P = [map](CGPoint p) { return map ? CGPointApplyAffineTransform(p, *map) : p; };
    for (const auto& e : path.elements()) {
        switch (e.kind) {
            case CGPathElement::MoveToPoint: {
                CGPoint p = P(e.points[0]);
                cairo_move_to(cr, p.x, p.y);
                break;
            }
            case CGPathElement::AddLineToPoint: {
                CGPoint p = P(e.points[0]);
                cairo_line_to(cr, p.x, p.y);
                break;
            }
            case CGPathElement::AddCurveToPoint: {
                CGPoint a = P(e.points[0]), b = P(e.points[1]), c = P(e.points[2]);
                cairo_curve_to(cr, a.x, a.y, b.x, b.y, c.x, c.y);
                break;
            }
            case CGPathElement::CloseSubpath: cairo_close_path(cr); break;
        }
    }
}

// A Cairo surface over an image's pixels (read only use).
CairoSurfaceHandle surfaceOver(const CGImage& image) {
    // Cairo wraps the image's bytes without copying them, so the image must outlive the returned
    // handle.
    return CairoSurfaceHandle(cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.data()),
                                                                  CAIRO_FORMAT_ARGB32, image.width(), image.height(),
                                                                  static_cast<int>(image.bytesPerRow())));
}

// An alpha-only surface holding the image's coverage as a clip mask.
CairoSurfaceHandle coverageSurface(const CGImage& image) {
    CairoSurfaceHandle s(cairo_image_surface_create(CAIRO_FORMAT_A8, image.width(), image.height()));
    // Cairo requires a flush before its pixel data is written directly and mark_dirty afterwards.
    // Rows are addressed through the stride because cairo may pad each A8 row beyond its width.
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            data[y * stride + x] = static_cast<unsigned char>(std::lround(image.coverageAt(x, y) * 255.0));
    cairo_surface_mark_dirty(s.get());
    return s;
}

// Device pixels over which a shadow's edge fades: its blur in base user space, scaled.
double shadowSpread(const CGContext::GState& s, const CGAffineTransform& base) {
    // The square root of the absolute determinant is the base transform's mean linear scale. For
    // example, blur 3 under a base scale of 2 (det 4) spreads over 6 device pixels.
    return s.shadowBlur * std::sqrt(std::fabs(base.a * base.d - base.b * base.c));
}

// Where a surface's coverage is not transparent, in its own pixels; empty when nowhere.
struct CoverageBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

uint8_t coverageOfPixel(const unsigned char* row, cairo_format_t format, int x) {
    if (format == CAIRO_FORMAT_A8) return row[x];
    uint32_t pixel;
    // ARGB32 stores each pixel as one native-endian 32-bit word with alpha in the top byte, so the
    // shift reads alpha on any byte order. memcpy avoids an unaligned word read.
    std::memcpy(&pixel, row + static_cast<ptrdiff_t>(4) * x, 4);
    return static_cast<uint8_t>(pixel >> 24);
}

CoverageBox coverageBox(const unsigned char* data, int width, int height, int stride, cairo_format_t format) {
    // The box starts inverted so the first covered pixel sets both ends. With no covered pixel it
    // stays inverted and empty() reports it. A single covered pixel at (3,5) gives (3,5,4,6).
    CoverageBox box{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            if (!coverageOfPixel(row, format, x)) continue;
            box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x + 1);
            box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y + 1);
        }
    }
    return box;
}

// Paints the shadow of a group: its coverage in `color`, moved by `offset` device pixels and
// blurred over `spread`. Work stays within the covered part of the group.
void paintShadowOfGroup(cairo_t* cr, cairo_pattern_t* group, CGSize offset, double spread, const CGColorRGBA& color) {
    cairo_surface_t* surface = nullptr;
    // Only image-surface groups can be read pixel by pixel. Any other group, or a format other
    // than A8 or ARGB32, draws no shadow.
    if (cairo_pattern_get_surface(group, &surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    cairo_surface_flush(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_A8 && format != CAIRO_FORMAT_ARGB32) return;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const CoverageBox box = coverageBox(data, cairo_image_surface_get_width(surface),
                                        cairo_image_surface_get_height(surface), stride, format);
    if (box.empty()) return;
    // Example: spread 2.3 gives ceil 3 plus 1, a margin of 4 pixels on every side of the covered
    // box.
    const int margin = static_cast<int>(std::ceil(spread)) + 1;  // the kernel reaches two sigma
    const int w = box.x1 - box.x0 + 2 * margin, h = box.y1 - box.y0 + 2 * margin;
    CairoSurfaceHandle coverage(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
    unsigned char* out = cairo_image_surface_get_data(coverage.get());
    const int outStride = cairo_image_surface_get_stride(coverage.get());
    // The margin must start transparent so the blur spreads coverage into empty pixels rather than
    // into leftover values.
    std::memset(out, 0, static_cast<size_t>(outStride) * static_cast<size_t>(h));
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            out[(y - box.y0 + margin) * outStride + (x - box.x0 + margin)] =
                coverageOfPixel(data + static_cast<ptrdiff_t>(y) * stride, format, x);
    shadow_blur::blurCoverage(out, w, h, outStride, spread);
    cairo_surface_mark_dirty(coverage.get());
    double dx = 0, dy = 0;  // group pixel = device point + device offset
    // A group surface starts where its extents do, so dx and dy convert group pixels back to
    // device pixels. For example, with dx = -50, box.x0 10 and margin 4, the mask lands at device
    // x 56 plus the offset.
    cairo_surface_get_device_offset(surface, &dx, &dy);
    cairo_save(cr);
    // The mask is positioned in device pixels, so the user matrix must not move it.
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_mask_surface(cr, coverage.get(), box.x0 - margin - dx + offset.width, box.y0 - margin - dy + offset.height);
    cairo_restore(cr);
}

// Image pixel space -> user space for drawing into `rect` with the platform's flip.
CGAffineTransform imageToUser(const CGRect& rect, const CGImage& image) {
    // Image rows run downward while the rect's y runs upward, so the map starts at the rect's top
    // and scales y negatively. Example: rect (10,20,100,50) with a 200x100 image sends pixel (0,0)
    // to (10,70) and pixel (200,100) to (110,20).
    CGAffineTransform t = CGAffineTransformMakeTranslation(rect.origin.x, rect.origin.y + rect.size.height);
    return CGAffineTransformScale(t, rect.size.width / image.width(), -rect.size.height / image.height());
}

// Where a picture lands in device space when it is neither turned nor sheared, its edges fall
// on whole pixels and it is made smaller (the costly resampling: a picture drawn at its own
// size needs none, and a larger copy would hold more memory than the picture).
struct WholePixelPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool flipX = false, flipY = false;
};

bool isWholePixel(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

std::optional<WholePixelPlacement> wholePixelPlacement(const CGAffineTransform& toDevice, const CGImage& image) {
    // Any rotation or shear means edges cannot sit on whole pixels.
    if (std::fabs(toDevice.b) > 1e-12 || std::fabs(toDevice.c) > 1e-12) return std::nullopt;
    const double x0 = toDevice.tx, x1 = toDevice.tx + toDevice.a * image.width();
    const double y0 = toDevice.ty, y1 = toDevice.ty + toDevice.d * image.height();
    if (!isWholePixel(x0) || !isWholePixel(x1) || !isWholePixel(y0) || !isWholePixel(y1)) return std::nullopt;
    WholePixelPlacement p;
    p.x = static_cast<int>(std::lround(std::min(x0, x1)));
    p.y = static_cast<int>(std::lround(std::min(y0, y1)));
    p.width = static_cast<int>(std::lround(std::fabs(x1 - x0)));
    p.height = static_cast<int>(std::lround(std::fabs(y1 - y0)));
    p.flipX = toDevice.a < 0;
    p.flipY = toDevice.d < 0;
    if (p.width <= 0 || p.height <= 0) return std::nullopt;
    // Example: a 200x100 picture landing on 100x50 pixels gives a placement of 100x50. Landing
    // larger than the picture gives nullopt.
    if (p.width > image.width() || p.height > image.height()) return std::nullopt;
    // Drawn at its own size and unflipped, the picture needs no resampling, so the general path
    // draws it.
    if (p.width == image.width() && p.height == image.height() && !p.flipX && !p.flipY) return std::nullopt;
    return p;
}

// Paints a picture's kept resampled copy where the picture lands, moved by the pass's shift
// (the cairo matrix: identity, or the shadow's offset): in `shadowColor` through its coverage
// for the shadow pass. False, painting nothing, when the shift is not whole pixels.
bool paintScaledCopy(cairo_t* cr, const CGImage& scaled, const WholePixelPlacement& placed,
                     const CGColorRGBA* shadowColor, double alpha) {
    cairo_matrix_t shift;
    cairo_get_matrix(cr, &shift);
    // At this point the cairo matrix is only the pass's shift. Any scale or fractional shift
    // returns false, and the caller falls back to filtered drawing.
    if (shift.xx != 1 || shift.yx != 0 || shift.xy != 0 || shift.yy != 1 || !isWholePixel(shift.x0) ||
        !isWholePixel(shift.y0))
        return false;
    const double x = placed.x + std::round(shift.x0), y = placed.y + std::round(shift.y0);
    CairoSurfaceHandle copy = surfaceOver(scaled);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, x, y, placed.width, placed.height);
    // Limits painting to the placed rectangle. Impl::paint's cairo_restore undoes this clip
    // afterwards.
    cairo_clip(cr);
    if (shadowColor) {
        cairo_set_source_rgba(cr, shadowColor->r, shadowColor->g, shadowColor->b, shadowColor->a * alpha);
        cairo_mask_surface(cr, copy.get(), x, y);
    } else {
        cairo_set_source_surface(cr, copy.get(), x, y);
        cairo_paint_with_alpha(cr, alpha);
    }
    return true;
}

}  // namespace

// The members are destroyed in reverse order: cr, then surface, then pixels.
struct CairoContext::Impl {
    // Declared in the order they are made; each goes before what it draws on.
    CGImageRef pixels;
    CairoSurfaceHandle surface;
    CairoHandle cr;
    // Device-space clip masks per graphics state level (empty: none); a saved state shares
    // its mask with the level above until that level clips again.
    std::vector<CairoSurfaceRef> masks = std::vector<CairoSurfaceRef>(1);

    // Runs `draw` with the state's compositing: blend mode, antialiasing, the shadow (an offset
    // copy in the shadow colour) and any clip mask.
    void paint(const GState& s, const CGAffineTransform& base, const std::function<void(bool shadow)>& draw) {
        cairo_surface_t* mask = masks.back().get();
        cairo_t* c = cr.get();
        cairo_save(c);
        cairo_set_antialias(c, s.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        if (mask) {
            // With a mask, the shape and its shadow are drawn into a group with OVER. The state's
            // blend mode is applied only when the finished group is masked onto the target, so
            // mask and blend act once on the whole result.
            cairo_push_group(c);
            cairo_set_operator(c, CAIRO_OPERATOR_OVER);
        } else {
            cairo_set_operator(c, operatorFor(s.blendMode));
        }
        // The shadow is drawn first so the shape lands on top of it.
        if (s.shadowColor.a > 0) paintShadow(s, base, draw);
        draw(false);
        if (mask) {
            cairo_pop_group_to_source(c);
            // The clip mask is in device pixels, so the matrix is reset before masking.
            cairo_identity_matrix(c);
            cairo_set_operator(c, operatorFor(s.blendMode));
            cairo_mask_surface(c, mask, 0, 0);
        }
        cairo_restore(c);
    }

    // The shadow pass of paint(): an offset copy in the shadow colour, blurred when the state
    // says so (drawn into a coverage group first).
    void paintShadow(const GState& s, const CGAffineTransform& base, const std::function<void(bool shadow)>& draw) {
        cairo_t* c = cr.get();
        // Only the base CTM converts the offset, so later transforms in the state do not turn or
        // scale shadows. For example, base scale 2 turns offset (3,-3) into (6,-6) device pixels.
        const CGSize off = CGSizeApplyAffineTransform(s.shadowOffset, base);
        const double spread = shadowSpread(s, base);
        cairo_save(c);
        // A blurred shadow is drawn into an alpha-only group. An unblurred one goes straight to
        // the target in the colour the draw callback sets.
        if (spread > 0) cairo_push_group_with_content(c, CAIRO_CONTENT_ALPHA);
        cairo_matrix_t shift;
        cairo_matrix_init_translate(&shift, off.width, off.height);
        // The shift becomes the whole matrix. Draw callbacks then put their CTM in front of it
        // through userMatrix.
        cairo_set_matrix(c, &shift);
        draw(true);
        if (spread > 0) {
            CairoPatternHandle group(cairo_pop_group(c));
            // Alpha 1 here because draw(true) already drew with the shadow colour's alpha and the
            // state alpha, which the group's coverage carries. Passing it again would apply it
            // twice.
            paintShadowOfGroup(c, group.get(), {0, 0}, spread, {s.shadowColor.r, s.shadowColor.g, s.shadowColor.b, 1});
        }
        cairo_restore(c);
    }

    // Within draw(shadow): the matrix that maps user space for this pass.
    static void userMatrix(cairo_t* cr, const CGAffineTransform& ctm) {
        cairo_matrix_t current, m, out;
        cairo_get_matrix(cr, &current);  // identity or the shadow shift
        cairo_matrix_init(&m, ctm.a, ctm.b, ctm.c, ctm.d, ctm.tx, ctm.ty);
        // cairo_matrix_multiply applies m first, then current. For example, a CTM of scale 2 with
        // shift (5,5) sends user (1,1) to (2,2), then to (7,7).
        cairo_matrix_multiply(&out, &m, &current);
        cairo_set_matrix(cr, &out);
    }

    // The state's alpha multiplies the colour's own alpha.
    void source(const CGColorRGBA& c, double alpha) { cairo_set_source_rgba(cr.get(), c.r, c.g, c.b, c.a * alpha); }
};

CairoContext::CairoContext(int w, int h, const CGAffineTransform& base) : CGContext(w, h, base), impl_(new Impl) {}

CairoContext::~CairoContext() = default;

namespace {

CGSize cairoContextPixelSize(CGSize size, double scale) {
    // The small subtraction keeps a size a hair above a whole number, after floating error, from
    // gaining a pixel. For example, 100.0000000001 gives 100, while 100.5 gives 101.
    return {std::ceil(size.width * scale - 1e-9), std::ceil(size.height * scale - 1e-9)};
}

}  // namespace

std::unique_ptr<CairoContext> CairoContext::create(int pixelWidth, int pixelHeight, const CGAffineTransform& baseCTM) {
    return overPixels(CGImage::create(pixelWidth, pixelHeight), baseCTM);
}

std::unique_ptr<CairoContext> CairoContext::overPixels(const CGImageRef& pixels, const CGAffineTransform& baseCTM) {
    // Missing pixels, or a cairo context that fails to start, both give a null context.
    if (!pixels) return nullptr;
    const int pixelWidth = pixels->width(), pixelHeight = pixels->height();
    std::unique_ptr<CairoContext> ctx(new CairoContext(pixelWidth, pixelHeight, baseCTM));
    ctx->impl_->pixels = pixels;
    ctx->impl_->surface.reset(cairo_image_surface_create_for_data(
        pixels->mutableData(), CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight, static_cast<int>(pixels->bytesPerRow())));
    ctx->impl_->cr.reset(cairo_create(ctx->impl_->surface.get()));
    if (cairo_status(ctx->impl_->cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return ctx;
}

std::unique_ptr<CairoContext> CairoContext::createForUIKit(CGSize size, double scale) {
    // A scale of zero or below is treated as 1.
    if (scale <= 0) scale = 1;
    const CGSize pixels = cairoContextPixelSize(size, scale);
    return create(static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                  CGAffineTransformMakeScale(scale, scale));
}

std::unique_ptr<CairoContext> CairoContext::createUnclearedForUIKit(CGSize size, double scale) {
    if (scale <= 0) scale = 1;
    const CGSize pixels = cairoContextPixelSize(size, scale);
    return overPixels(CGImage::createUncleared(static_cast<int>(pixels.width), static_cast<int>(pixels.height)),
                      CGAffineTransformMakeScale(scale, scale));
}

std::unique_ptr<CairoContext> CairoContext::overUnclearedForUIKit(const CGImageRef& pixels, double scale) {
    if (scale <= 0) scale = 1;
    return overPixels(pixels, CGAffineTransformMakeScale(scale, scale));
}

std::unique_ptr<CairoContext> CGBitmapContextCreate(int width, int height) {
    // The y axis is flipped so user y 0 is the bottom row. For example, with height 100, user
    // (0,0) maps to device (0,100).
    return CairoContext::create(width, height, CGAffineTransformMake(1, 0, 0, -1, 0, height));
}

void CairoContext::flushAll() { cairo_surface_flush(impl_->surface.get()); }

CGImageRef CairoContext::makeImage() {
    // The flush makes cairo's pending drawing reach the pixels before they are copied.
    flushAll();
    const auto& p = *impl_->pixels;
    return CGImage::createWithPixels(p.width(), p.height(), p.bytesPerRow(), p.data());
}

CGImageRef CairoContext::finishImage(std::unique_ptr<CairoContext> context) {
    if (!context) return nullptr;
    context->flushAll();
    Impl& impl = *context->impl_;
    // Everything that draws on the pixels is released first. The pixels are then moved out, so the
    // returned image holds the drawing without a copy.
    impl.masks.clear();
    impl.cr.reset();  // before the surface it draws on
    impl.surface.reset();
    return std::move(impl.pixels);
}

bool CairoContext::writePNG(const std::string& path) {
    flushAll();
    return cairo_surface_write_to_png(impl_->surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void CairoContext::pushState() {
    cairo_save(impl_->cr.get());
    // Cairo's save and the masks vector move in step, so popState restores the clip path and the
    // clip mask together.
    impl_->masks.push_back(impl_->masks.back());
}

void CairoContext::popState() {
    TVAPP_DCHECK(!impl_->masks.empty());  // the bottom level is never popped
    cairo_restore(impl_->cr.get());
    // Level 0 is kept even if popState is called once too often.
    if (impl_->masks.size() > 1) impl_->masks.pop_back();
}

void CairoContext::paintPath(const CGPath& devicePath, PaintKind kind) {
    const GState& s = state();
    cairo_t* cr = impl_->cr.get();
    // Clear skips paint(): it ignores blend mode, shadow and clip mask and erases to transparent
    // inside the device-space path. Clips already applied to cairo still limit it.
    if (kind == PaintKind::Clear) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        buildPath(cr, devicePath, nullptr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    if (kind == PaintKind::Stroke) {
        CGFloat det = s.ctm.a * s.ctm.d - s.ctm.b * s.ctm.c;
        // A singular CTM has no inverse to rebuild the path in user space, so nothing is stroked.
        if (det == 0) return;
        CGAffineTransform inv = CGAffineTransformInvert(s.ctm);
        impl_->paint(s, baseCTM(), [&](bool shadow) {
            Impl::userMatrix(cr, s.ctm);
            // Cairo applies line width, dashes and joins in the user space current when the path
            // is stroked, so the path is rebuilt through the inverse CTM under that matrix.
            buildPath(cr, devicePath, &inv);
            // Without anti-aliasing a stroke thinner than one device pixel (width 0 included)
            // still draws one pixel, as the platform's does.
            const CGFloat onePixel = 1.0 / std::sqrt(std::fabs(det));
            const bool hairline = !s.antialias && s.lineWidth < onePixel;
            cairo_set_line_width(cr, hairline ? onePixel : s.lineWidth);
            cairo_set_line_cap(cr, s.lineCap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                                   : s.lineCap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                                   : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, s.lineJoin == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                    : s.lineJoin == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                                     : CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr, s.miterLimit);
            cairo_set_dash(cr, s.dash.data(), static_cast<int>(s.dash.size()), s.dashPhase);
            impl_->source(shadow ? s.shadowColor : s.stroke, s.alpha);
            // With antialiasing on, a width of 0 strokes nothing. The path is discarded either
            // way.
            if (s.lineWidth > 0 || hairline) cairo_stroke(cr);
            cairo_new_path(cr);
        });
        return;
    }
    impl_->paint(s, baseCTM(), [&](bool shadow) {
        // Fills build the device-space path directly under the identity matrix or the shadow
        // shift.
        buildPath(cr, devicePath, nullptr);
        cairo_set_fill_rule(cr, kind == PaintKind::EOFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        impl_->source(shadow ? s.shadowColor : s.fill, s.alpha);
        cairo_fill(cr);
    });
}

void CairoContext::applyClip(const CGPath& devicePath, bool evenOdd) {
    cairo_t* cr = impl_->cr.get();
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    // An empty path clips to a zero-size rectangle, so nothing more can be drawn at this level.
    if (devicePath.isEmpty()) {
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, 0, 0);
    } else {
        buildPath(cr, devicePath, nullptr);
    }
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
    // Cairo keeps clips in device space, so restoring the matrix leaves the clip in place.
    cairo_set_matrix(cr, &saved);
}

void CairoContext::applyClipMask(const CGRect& rect, const CGImage& mask) {
    auto m = CairoSurfaceRef::adopt(cairo_image_surface_create(CAIRO_FORMAT_A8, pixelWidth(), pixelHeight()));
    CairoHandle mc(cairo_create(m.get()));
    CairoSurfaceHandle cov = coverageSurface(mask);
    // The mask picture is placed the way paintImage would place it in the rect under the current
    // CTM.
    setMatrix(mc.get(), CGAffineTransformConcat(imageToUser(CGRectStandardize(rect), mask), state().ctm));
    cairo_set_source_surface(mc.get(), cov.get(), 0, 0);
    cairo_rectangle(mc.get(), 0, 0, mask.width(), mask.height());
    cairo_fill(mc.get());
    CairoSurfaceRef& current = impl_->masks.back();
    if (current) {
        // Within the clip mask already there.
        cairo_identity_matrix(mc.get());
        // DEST_IN keeps the new mask only where the existing one covers, multiplying the two. For
        // example, 0.5 and 0.5 give 0.25.
        cairo_set_operator(mc.get(), CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_surface(mc.get(), current.get(), 0, 0);
        cairo_paint(mc.get());
    }
    // This replaces only this level's entry, so a parent level sharing the old surface keeps it.
    current = std::move(m);
}

void CairoContext::paintImage(const CGRect& rect, const CGImage& image) {
    const GState& s = state();
    cairo_t* cr = impl_->cr.get();
    // Mask images draw their coverage in the fill colour, not as pixels.
    CairoSurfaceHandle src = image.isMask() ? coverageSurface(image) : surfaceOver(image);
    CGAffineTransform toUser = imageToUser(rect, image);
    // A picture resampled to whole device pixels is resampled once and kept (see CGImage).
    const auto placed =
        image.isMask() ? std::nullopt : wholePixelPlacement(CGAffineTransformConcat(toUser, s.ctm), image);
    const CGImageRef scaled =
        placed ? image.scaledForRepeatedDrawing(placed->width, placed->height, placed->flipX, placed->flipY) : nullptr;
    impl_->paint(s, baseCTM(), [&](bool shadow) {
        // When the shift is not whole pixels, or there is no kept copy, the filtered general path
        // below draws instead.
        if (scaled && paintScaledCopy(cr, *scaled, *placed, shadow ? &s.shadowColor : nullptr, s.alpha)) return;
        Impl::userMatrix(cr, CGAffineTransformConcat(toUser, s.ctm));
        cairo_rectangle(cr, 0, 0, image.width(), image.height());
        cairo_clip(cr);
        CairoPatternHandle pattern(cairo_pattern_create_for_surface(src.get()));
        // PAD repeats the edge pixels up to the clip, so filtering does not fade the picture's
        // border into transparency.
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
        if (shadow || image.isMask()) {
            impl_->source(shadow ? s.shadowColor : s.fill, s.alpha);
            cairo_mask(cr, pattern.get());
        } else {
            cairo_set_source(cr, pattern.get());
            cairo_paint_with_alpha(cr, s.alpha);
        }
    });
}

namespace {
void addStops(cairo_pattern_t* p, const CGGradient& g, double alpha) {
    // The state's alpha multiplies each stop's alpha.
    for (const auto& st : g.stops()) cairo_pattern_add_color_stop_rgba(p, st.location, st.r, st.g, st.b, st.a * alpha);
}
}  // namespace

void CairoContext::paintLinearGradient(const CGGradient& gradient, CGPoint ds, CGPoint de, unsigned options) {
    const GState& s = state();
    cairo_t* cr = impl_->cr.get();
    // Gradients never cast shadows, so the shadow colour is cleared on a copy of the state.
    GState noShadow = s;
    noShadow.shadowColor = {};
    impl_->paint(noShadow, baseCTM(), [&](bool) {
        // The linear end points are used as device points without userMatrix. The radial gradient
        // below sets the CTM and takes its centres and radii in user space.
        CairoPatternHandle p(cairo_pattern_create_linear(ds.x, ds.y, de.x, de.y));
        addStops(p.get(), gradient, s.alpha);
        // Any non-zero option extends the end colours beyond the ends; zero paints nothing past
        // them.
        cairo_pattern_set_extend(p.get(), options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        cairo_set_source(cr, p.get());
        cairo_paint(cr);
    });
}

void CairoContext::paintRadialGradient(const CGGradient& gradient, CGPoint c0, CGFloat r0, CGPoint c1, CGFloat r1,
                                       unsigned options) {
    const GState& s = state();
    cairo_t* cr = impl_->cr.get();
    GState noShadow = s;
    noShadow.shadowColor = {};
    impl_->paint(noShadow, baseCTM(), [&](bool) {
        Impl::userMatrix(cr, s.ctm);
        CairoPatternHandle p(cairo_pattern_create_radial(c0.x, c0.y, r0, c1.x, c1.y, r1));
        addStops(p.get(), gradient, s.alpha);
        cairo_pattern_set_extend(p.get(), options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        cairo_set_source(cr, p.get());
        cairo_paint(cr);
    });
}

void CairoContext::paintText(std::string_view text, const CGRect& box, const UIFont& font) {
    const GState& s = state();
    cairo_t* cr = impl_->cr.get();
    impl_->paint(s, baseCTM(), [&](bool shadow) {
        Impl::userMatrix(cr, s.ctm);
        const pango_text::KeptLayout measured(cr, text, font);
        CGSize size = pango_text::logicalSize(measured.get());
        double x = box.origin.x;
        // Text is centred vertically. For example, a box of height 40 with text 20 high starts 10
        // below the box's origin.
        double y = box.origin.y + (box.size.height - size.height) / 2;
        cairo_translate(cr, x, y);
        impl_->source(shadow ? s.shadowColor : s.fill, s.alpha);
        if (size.width > box.size.width && size.width > 0) {
            // The layout was made with the shared measurer's widths: squeeze wider glyphs in,
            // laid out at the squeezed scale.
            cairo_scale(cr, box.size.width / size.width, 1);
            const pango_text::KeptLayout squeezed(cr, text, font);
            cairo_move_to(cr, 0, 0);
            pango_cairo_show_layout(cr, squeezed.get());
            return;
        }
        // Narrower text is centred horizontally.
        cairo_translate(cr, (box.size.width - size.width) / 2, 0);
        pango_text::bringLayoutTo(cr, measured.get());
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, measured.get());
    });
}

// The alpha is ignored here and applied when the group is painted in endLayer.
void CairoContext::beginLayer(CGFloat) { cairo_push_group(impl_->cr.get()); }

void CairoContext::endLayer(CGFloat alpha) {
    cairo_t* cr = impl_->cr.get();
    CairoPatternHandle group(cairo_pop_group(cr));
    const GState& atBegin = layerBeginState();
    // The layer's shadow follows the state at beginLayer, and the layer's alpha multiplies the
    // shadow's alpha.
    if (atBegin.shadowColor.a > 0) {
        const CGColorRGBA& c = atBegin.shadowColor;
        paintShadowOfGroup(cr, group.get(), CGSizeApplyAffineTransform(atBegin.shadowOffset, baseCTM()),
                           shadowSpread(atBegin, baseCTM()), {c.r, c.g, c.b, c.a * alpha});
    }
    cairo_set_source(cr, group.get());  // locked to the user space the group was drawn in
    cairo_save(cr);
    // The identity matrix does not move the group, because the pattern's placement was fixed when
    // it was set as source.
    cairo_identity_matrix(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

}  // namespace platform::ui
