/*
 * Records each paint, clip, image, gradient, text and layer request that the CGContext base hands
 * over as a DrawOp appended to ops_, instead of painting pixels. Every override starts from
 * base(), which copies the current graphics state, and then adds its own data: a device-space
 * path, a device box, an image, gradient stops, or text and font. describe() turns one op into a
 * line of text, log() joins those lines, and ops(kind) filters the list by kind. recordDrawRect
 * and recordTree size a context to a view's bounds and run that view's drawing into it.
 */
#include "platform/ui/RecordingContext.h"

#include <cmath>
#include <cstdio>

#include "platform/ui/CALayer.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

namespace {
// Values within 5e-7 of zero print as "0", so rounding noise such as -1e-12 never shows as "-0" or
// "-1e-12". "%.6g" keeps six significant digits: 0.1234567 prints "0.123457" and 1234567 prints
// "1.23457e+06".
std::string num(double v) {
    if (std::fabs(v) < 5e-7) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string pt(CGPoint p) { return num(p.x) + "," + num(p.y); }

std::string colorText(const CGColorRGBA& c) { return num(c.r) + "," + num(c.g) + "," + num(c.b) + "," + num(c.a); }

// One letter per element, separated by single spaces: M and L take one point, C takes both control
// points then the end point, and Z takes none. An empty path yields an empty string.
std::string pathText(const CGPath& path) {
    std::string out;
    for (const auto& e : path.elements()) {
        if (!out.empty()) out += ' ';
        switch (e.kind) {
            case CGPathElement::MoveToPoint: out += "M" + pt(e.points[0]); break;
            case CGPathElement::AddLineToPoint: out += "L" + pt(e.points[0]); break;
            case CGPathElement::AddCurveToPoint:
                out += "C" + pt(e.points[0]) + " " + pt(e.points[1]) + " " + pt(e.points[2]);
                break;
            case CGPathElement::CloseSubpath: out += "Z"; break;
        }
    }
    return out;
}

// Prints "(x,y,width,height)".
std::string rectText(const CGRect& r) {
    return "(" + num(r.origin.x) + "," + num(r.origin.y) + "," + num(r.size.width) + "," + num(r.size.height) + ")";
}
}  // namespace

const char* DrawOp::kindName(Kind k) {
    switch (k) {
        case Fill: return "fill";
        case EOFill: return "eofill";
        case Stroke: return "stroke";
        case Clear: return "clear";
        case Clip: return "clip";
        case EOClip: return "eoclip";
        case ClipMask: return "clipmask";
        case Image: return "image";
        case LinearGradient: return "lineargradient";
        case RadialGradient: return "radialgradient";
        case Text: return "text";
        case BeginLayer: return "beginlayer";
        case EndLayer: return "endlayer";
    }
    // Reached only by a value outside the listed enumerators, such as an out-of-range cast.
    return "?";
}

// Starts with the kind's name and then the kind's own geometry. Path kinds print their path.
// ClipMask and Image print their device box and, when an image is attached, its pixel size. Linear
// gradients print their ends and each stop as [location:r,g,b,a]. Radial gradients print their
// centres and radii. Text prints its quoted string, box, font name and size. After that, only
// state that differs from the DrawOp defaults is appended.
std::string DrawOp::describe() const {
    std::string out = kindName(kind);
    switch (kind) {
        case Fill:
        case EOFill:
        case Stroke:
        case Clear:
        case Clip:
        case EOClip: out += " " + pathText(path); break;
        case ClipMask:
        case Image:
            out += " " + rectText(bounds);
            if (image) out += " " + std::to_string(image->width()) + "x" + std::to_string(image->height());
            break;
        case LinearGradient:
            out += " " + pt(start) + " -> " + pt(end);
            for (const auto& s : stops)
                out += " [" + num(s.location) + ":" + num(s.r) + "," + num(s.g) + "," + num(s.b) + "," + num(s.a) + "]";
            break;
        case RadialGradient:
            out += " " + pt(start) + " r" + num(startRadius) + " -> " + pt(end) + " r" + num(endRadius);
            break;
        case Text: out += " \"" + text + "\" " + rectText(bounds) + " " + fontName + " " + num(fontSize); break;
        case BeginLayer:
        case EndLayer: break;
    }
    // Colour is printed only for ops that paint with it: fills, strokes, text, and mask images,
    // which are tinted. Colour images and clips also carry the fill colour from base(), but it is
    // left out of their line.
    if (kind == Fill || kind == EOFill || kind == Stroke || kind == Text || (kind == Image && image && image->isMask()))
        out += " color=" + colorText(color);
    if (kind == Stroke) out += " width=" + num(lineWidth);
    if (alpha != 1) out += " alpha=" + num(alpha);
    if (blendMode != kCGBlendModeNormal) out += " blend=" + std::to_string(blendMode);
    if (!antialias) out += " aa=off";
    // A shadow is listed only when its colour has some alpha, as colour@dx,dy/blur.
    if (shadowColor.a > 0)
        out += " shadow=" + colorText(shadowColor) + "@" + num(shadowOffset.width) + "," + num(shadowOffset.height) +
               "/" + num(shadowBlur);
    return out;
}

// The pixel size is the point size times the scale, rounded up: 10.3 points at scale 1 gives 11
// pixels. The 1e-9 keeps floating error, such as 100.0000000001, from rounding up to an extra
// pixel. A scale of zero or below is treated as 1, both for the size and for the CTM that maps
// points to pixels.
RecordingContext::RecordingContext(CGSize size, double scale)
    : CGContext(static_cast<int>(std::ceil(size.width * (scale > 0 ? scale : 1) - 1e-9)),
                static_cast<int>(std::ceil(size.height * (scale > 0 ? scale : 1) - 1e-9)),
                CGAffineTransformMakeScale(scale > 0 ? scale : 1, scale > 0 ? scale : 1)) {}

RecordingContext::~RecordingContext() = default;

// Returns copies of the matching ops, in recording order.
std::vector<DrawOp> RecordingContext::ops(DrawOp::Kind kind) const {
    std::vector<DrawOp> out;
    for (const auto& op : ops_)
        if (op.kind == kind) out.push_back(op);
    return out;
}

std::string RecordingContext::log() const {
    std::string out;
    for (const auto& op : ops_) out += op.describe() + "\n";
    return out;
}

// The colour defaults to the fill colour. paintPath replaces it with the stroke colour for
// strokes.
DrawOp RecordingContext::base(DrawOp::Kind kind) const {
    const GState& s = state();
    DrawOp op;
    op.kind = kind;
    op.alpha = s.alpha;
    op.blendMode = s.blendMode;
    op.antialias = s.antialias;
    op.shadowColor = s.shadowColor;
    op.shadowOffset = s.shadowOffset;
    op.shadowBlur = s.shadowBlur;
    op.ctm = s.ctm;
    op.color = s.fill;
    return op;
}

void RecordingContext::paintPath(const CGPath& devicePath, PaintKind kind) {
    // Any PaintKind other than Fill, EOFill and Stroke is recorded as Clear.
    DrawOp op = base(kind == PaintKind::Fill     ? DrawOp::Fill
                     : kind == PaintKind::EOFill ? DrawOp::EOFill
                     : kind == PaintKind::Stroke ? DrawOp::Stroke
                                                 : DrawOp::Clear);
    op.path = devicePath;
    op.bounds = devicePath.boundingBox();
    if (kind == PaintKind::Stroke) {
        op.color = state().stroke;
        op.lineWidth = state().lineWidth;
    }
    ops_.push_back(std::move(op));
}

void RecordingContext::applyClip(const CGPath& devicePath, bool evenOdd) {
    DrawOp op = base(evenOdd ? DrawOp::EOClip : DrawOp::Clip);
    op.path = devicePath;
    // An empty clip path gets a zero box instead of its bounding box.
    op.bounds = devicePath.isEmpty() ? CGRectZero : devicePath.boundingBox();
    ops_.push_back(std::move(op));
}

void RecordingContext::applyClipMask(const CGRect& rect, const CGImage& mask) {
    DrawOp op = base(DrawOp::ClipMask);
    op.bounds = deviceBounds(rect);
    // The op gets its own image, built from the mask's size, row stride and pixel data.
    op.image = CGImage::createWithPixels(mask.width(), mask.height(), mask.bytesPerRow(), mask.data());
    ops_.push_back(std::move(op));
}

void RecordingContext::paintImage(const CGRect& rect, const CGImage& image) {
    DrawOp op = base(DrawOp::Image);
    op.bounds = deviceBounds(rect);
    // Mask images stay masks, so that describe() shows the colour that tints them. Other images
    // are rebuilt from their pixels.
    op.image = image.isMask()
                   ? CGImage::createMask(image)
                   : CGImage::createWithPixels(image.width(), image.height(), image.bytesPerRow(), image.data());
    ops_.push_back(std::move(op));
}

void RecordingContext::paintLinearGradient(const CGGradient& gradient, CGPoint ds, CGPoint de, unsigned options) {
    DrawOp op = base(DrawOp::LinearGradient);
    op.stops = gradient.stops();
    op.start = ds;
    op.end = de;
    op.options = options;
    // A gradient paints across the whole clip, so the current clip box is recorded as its bounds.
    op.bounds = state().clipBox;
    ops_.push_back(std::move(op));
}

void RecordingContext::paintRadialGradient(const CGGradient& gradient, CGPoint c0, CGFloat r0, CGPoint c1, CGFloat r1,
                                           unsigned options) {
    DrawOp op = base(DrawOp::RadialGradient);
    op.stops = gradient.stops();
    // The centres and radii are stored as passed in.
    op.start = c0;
    op.end = c1;
    op.startRadius = r0;
    op.endRadius = r1;
    op.options = options;
    op.bounds = state().clipBox;
    ops_.push_back(std::move(op));
}

void RecordingContext::paintText(std::string_view text, const CGRect& box, const UIFont& font) {
    DrawOp op = base(DrawOp::Text);
    op.text = std::string(text);
    op.bounds = deviceBounds(box);
    op.fontName = font.fontName();
    op.fontSize = font.pointSize();
    ops_.push_back(std::move(op));
}

void RecordingContext::beginLayer(CGFloat alpha) {
    DrawOp op = base(DrawOp::BeginLayer);
    // The layer's own alpha replaces the state alpha that base() copied.
    op.alpha = alpha;
    ops_.push_back(std::move(op));
}

void RecordingContext::endLayer(CGFloat alpha) {
    DrawOp op = base(DrawOp::EndLayer);
    op.alpha = alpha;
    ops_.push_back(std::move(op));
}

// The CTM is translated so that the bounds' origin lands on pixel (0,0): bounds at y=50 shift
// drawing up by 50 points. The context is pushed as current for the duration of drawRect, so that
// code asking UIGraphics for the current context draws here. It is popped before returning.
std::unique_ptr<RecordingContext> RecordingContext::recordDrawRect(UIView& view, double scale) {
    CGRect b = view.bounds();
    auto ctx = std::make_unique<RecordingContext>(b.size, scale);
    ctx->translateCTM(-b.origin.x, -b.origin.y);
    UIGraphicsPushContext(*ctx);
    view.drawRect(b);
    UIGraphicsPopContext();
    return ctx;
}

// The layer tree renders straight into this context, without pushing it as the current context.
std::unique_ptr<RecordingContext> RecordingContext::recordTree(UIView& view, double scale) {
    CGRect b = view.bounds();
    auto ctx = std::make_unique<RecordingContext>(b.size, scale);
    ctx->translateCTM(-b.origin.x, -b.origin.y);
    view.layer()->renderInContext(*ctx);
    return ctx;
}

}  // namespace platform::ui
