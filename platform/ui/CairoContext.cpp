#include "platform/ui/CairoContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "platform/ui/CGGradient.h"
#include "platform/ui/PangoText.h"
#include "platform/ui/UIFont.h"

namespace platform::ui {

namespace {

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

void setMatrix(cairo_t* cr, const CGAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_set_matrix(cr, &m);
}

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
cairo_surface_t* surfaceOver(const CGImage& image) {
    return cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.data()), CAIRO_FORMAT_ARGB32, image.width(),
                                               image.height(), static_cast<int>(image.bytesPerRow()));
}

// An alpha-only surface holding the image's coverage as a clip mask.
cairo_surface_t* coverageSurface(const CGImage& image) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, image.width(), image.height());
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            data[y * stride + x] = static_cast<unsigned char>(std::lround(image.coverageAt(x, y) * 255.0));
    cairo_surface_mark_dirty(s);
    return s;
}

// Image pixel space -> user space for drawing into `rect` with the platform's flip.
CGAffineTransform imageToUser(const CGRect& rect, const CGImage& image) {
    CGAffineTransform t = CGAffineTransformMakeTranslation(rect.origin.x, rect.origin.y + rect.size.height);
    return CGAffineTransformScale(t, rect.size.width / image.width(), -rect.size.height / image.height());
}

}  // namespace

struct CairoContext::Impl {
    CGImageRef pixels;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // Device-space clip masks per graphics state level (null: none).
    std::vector<cairo_surface_t*> masks{nullptr};

    ~Impl() {
        for (auto* m : masks)
            if (m) cairo_surface_destroy(m);
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }

    // Runs `draw` with the state's compositing: blend mode, antialiasing, the shadow (an offset
    // copy in the shadow colour) and any clip mask.
    void paint(const GState& s, const CGAffineTransform& base, const std::function<void(bool shadow)>& draw) {
        cairo_surface_t* mask = masks.back();
        cairo_save(cr);
        cairo_set_antialias(cr, s.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        if (mask) {
            cairo_push_group(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        } else {
            cairo_set_operator(cr, operatorFor(s.blendMode));
        }
        if (s.shadowColor.a > 0) {
            CGSize off = CGSizeApplyAffineTransform(s.shadowOffset, base);
            cairo_save(cr);
            cairo_matrix_t shift;
            cairo_matrix_init_translate(&shift, off.width, off.height);
            cairo_set_matrix(cr, &shift);
            draw(true);
            cairo_restore(cr);
        }
        draw(false);
        if (mask) {
            cairo_pop_group_to_source(cr);
            cairo_identity_matrix(cr);
            cairo_set_operator(cr, operatorFor(s.blendMode));
            cairo_mask_surface(cr, mask, 0, 0);
        }
        cairo_restore(cr);
    }

    // Within draw(shadow): the matrix that maps user space for this pass.
    static void userMatrix(cairo_t* cr, const CGAffineTransform& ctm) {
        cairo_matrix_t current, m, out;
        cairo_get_matrix(cr, &current);  // identity or the shadow shift
        cairo_matrix_init(&m, ctm.a, ctm.b, ctm.c, ctm.d, ctm.tx, ctm.ty);
        cairo_matrix_multiply(&out, &m, &current);
        cairo_set_matrix(cr, &out);
    }

    void source(const CGColorRGBA& c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha); }
};

CairoContext::CairoContext(int w, int h, const CGAffineTransform& base) : CGContext(w, h, base), impl_(new Impl) {}

CairoContext::~CairoContext() = default;

std::unique_ptr<CairoContext> CairoContext::create(int pixelWidth, int pixelHeight, const CGAffineTransform& baseCTM) {
    auto pixels = CGImage::create(pixelWidth, pixelHeight);
    if (!pixels) return nullptr;
    std::unique_ptr<CairoContext> ctx(new CairoContext(pixelWidth, pixelHeight, baseCTM));
    ctx->impl_->pixels = pixels;
    ctx->impl_->surface = cairo_image_surface_create_for_data(pixels->mutableData(), CAIRO_FORMAT_ARGB32, pixelWidth,
                                                              pixelHeight, static_cast<int>(pixels->bytesPerRow()));
    ctx->impl_->cr = cairo_create(ctx->impl_->surface);
    if (cairo_status(ctx->impl_->cr) != CAIRO_STATUS_SUCCESS) return nullptr;
    return ctx;
}

std::unique_ptr<CairoContext> CairoContext::createForUIKit(CGSize size, double scale) {
    if (scale <= 0) scale = 1;
    int w = static_cast<int>(std::ceil(size.width * scale - 1e-9));
    int h = static_cast<int>(std::ceil(size.height * scale - 1e-9));
    return create(w, h, CGAffineTransformMakeScale(scale, scale));
}

std::unique_ptr<CairoContext> CGBitmapContextCreate(int width, int height) {
    return CairoContext::create(width, height, CGAffineTransformMake(1, 0, 0, -1, 0, height));
}

void CairoContext::flushAll() { cairo_surface_flush(impl_->surface); }

CGImageRef CairoContext::makeImage() {
    flushAll();
    const auto& p = *impl_->pixels;
    return CGImage::createWithPixels(p.width(), p.height(), p.bytesPerRow(), p.data());
}

bool CairoContext::writePNG(const std::string& path) {
    flushAll();
    return cairo_surface_write_to_png(impl_->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void CairoContext::pushState() {
    cairo_save(impl_->cr);
    cairo_surface_t* m = impl_->masks.back();
    impl_->masks.push_back(m ? cairo_surface_reference(m) : nullptr);
}

void CairoContext::popState() {
    cairo_restore(impl_->cr);
    if (impl_->masks.size() > 1) {
        if (impl_->masks.back()) cairo_surface_destroy(impl_->masks.back());
        impl_->masks.pop_back();
    }
}

void CairoContext::paintPath(const CGPath& devicePath, PaintKind kind) {
    const GState& s = state();
    cairo_t* cr = impl_->cr;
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
        if (det == 0) return;
        CGAffineTransform inv = CGAffineTransformInvert(s.ctm);
        impl_->paint(s, baseCTM(), [&](bool shadow) {
            Impl::userMatrix(cr, s.ctm);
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
            if (s.lineWidth > 0 || hairline) cairo_stroke(cr);
            cairo_new_path(cr);
        });
        return;
    }
    impl_->paint(s, baseCTM(), [&](bool shadow) {
        buildPath(cr, devicePath, nullptr);
        cairo_set_fill_rule(cr, kind == PaintKind::EOFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        impl_->source(shadow ? s.shadowColor : s.fill, s.alpha);
        cairo_fill(cr);
    });
}

void CairoContext::applyClip(const CGPath& devicePath, bool evenOdd) {
    cairo_t* cr = impl_->cr;
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    if (devicePath.isEmpty()) {
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, 0, 0);
    } else {
        buildPath(cr, devicePath, nullptr);
    }
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
    cairo_set_matrix(cr, &saved);
}

void CairoContext::applyClipMask(const CGRect& rect, const CGImage& mask) {
    cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, pixelWidth(), pixelHeight());
    cairo_t* mc = cairo_create(m);
    cairo_surface_t* cov = coverageSurface(mask);
    setMatrix(mc, CGAffineTransformConcat(imageToUser(CGRectStandardize(rect), mask), state().ctm));
    cairo_set_source_surface(mc, cov, 0, 0);
    cairo_rectangle(mc, 0, 0, mask.width(), mask.height());
    cairo_fill(mc);
    cairo_surface_t*& current = impl_->masks.back();
    if (current) {
        cairo_identity_matrix(mc);
        cairo_set_operator(mc, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_surface(mc, current, 0, 0);
        cairo_paint(mc);
        cairo_surface_destroy(current);
    }
    cairo_destroy(mc);
    cairo_surface_destroy(cov);
    current = m;
}

void CairoContext::paintImage(const CGRect& rect, const CGImage& image) {
    const GState& s = state();
    cairo_t* cr = impl_->cr;
    cairo_surface_t* src = image.isMask() ? coverageSurface(image) : surfaceOver(image);
    CGAffineTransform toUser = imageToUser(rect, image);
    impl_->paint(s, baseCTM(), [&](bool shadow) {
        Impl::userMatrix(cr, CGAffineTransformConcat(toUser, s.ctm));
        cairo_rectangle(cr, 0, 0, image.width(), image.height());
        cairo_clip(cr);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        if (shadow || image.isMask()) {
            impl_->source(shadow ? s.shadowColor : s.fill, s.alpha);
            cairo_mask(cr, pattern);
        } else {
            cairo_set_source(cr, pattern);
            cairo_paint_with_alpha(cr, s.alpha);
        }
        cairo_pattern_destroy(pattern);
    });
    cairo_surface_destroy(src);
}

namespace {
void addStops(cairo_pattern_t* p, const CGGradient& g, double alpha) {
    for (const auto& st : g.stops()) cairo_pattern_add_color_stop_rgba(p, st.location, st.r, st.g, st.b, st.a * alpha);
}
}  // namespace

void CairoContext::paintLinearGradient(const CGGradient& gradient, CGPoint ds, CGPoint de, unsigned options) {
    const GState& s = state();
    cairo_t* cr = impl_->cr;
    GState noShadow = s;
    noShadow.shadowColor = {};
    impl_->paint(noShadow, baseCTM(), [&](bool) {
        cairo_pattern_t* p = cairo_pattern_create_linear(ds.x, ds.y, de.x, de.y);
        addStops(p, gradient, s.alpha);
        cairo_pattern_set_extend(p, options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    });
}

void CairoContext::paintRadialGradient(const CGGradient& gradient, CGPoint c0, CGFloat r0, CGPoint c1, CGFloat r1,
                                       unsigned options) {
    const GState& s = state();
    cairo_t* cr = impl_->cr;
    GState noShadow = s;
    noShadow.shadowColor = {};
    impl_->paint(noShadow, baseCTM(), [&](bool) {
        Impl::userMatrix(cr, s.ctm);
        cairo_pattern_t* p = cairo_pattern_create_radial(c0.x, c0.y, r0, c1.x, c1.y, r1);
        addStops(p, gradient, s.alpha);
        cairo_pattern_set_extend(p, options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    });
}

void CairoContext::paintText(std::string_view text, const CGRect& box, const UIFont& font) {
    const GState& s = state();
    cairo_t* cr = impl_->cr;
    impl_->paint(s, baseCTM(), [&](bool shadow) {
        Impl::userMatrix(cr, s.ctm);
        PangoLayout* layout = pango_text::makeLayout(cr, text, font);
        CGSize size = pango_text::logicalSize(layout);
        double x = box.origin.x;
        double y = box.origin.y + (box.size.height - size.height) / 2;
        cairo_translate(cr, x, y);
        if (size.width > box.size.width && size.width > 0) {
            // The layout was made with the shared measurer's widths: squeeze wider glyphs in.
            cairo_scale(cr, box.size.width / size.width, 1);
        } else {
            cairo_translate(cr, (box.size.width - size.width) / 2, 0);
        }
        pango_cairo_update_layout(cr, layout);
        impl_->source(shadow ? s.shadowColor : s.fill, s.alpha);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    });
}

void CairoContext::beginLayer(CGFloat) { cairo_push_group(impl_->cr); }

void CairoContext::endLayer(CGFloat alpha) {
    cairo_pop_group_to_source(impl_->cr);
    cairo_save(impl_->cr);
    cairo_identity_matrix(impl_->cr);
    cairo_paint_with_alpha(impl_->cr, alpha);
    cairo_restore(impl_->cr);
}

}  // namespace platform::ui
