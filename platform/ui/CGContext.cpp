/*
 * Keeps the drawing state that every backend shares: a stack of GState records whose top entry is
 * the current state, and a current path whose points pass through the CTM as they are added, so
 * the path is stored in device space. Each painting call builds or consumes a path and hands
 * device-space geometry to the pure virtual backend hooks. Each clip goes two ways: the exact
 * shape goes to the backend through applyClip, and a device-space bounding box is intersected into
 * GState.clipBox, which getClipBoundingBox reports. Transparency layers save the state in force at
 * their begin in layerStates_, so the backend can composite the finished layer with it.
 */
#include "platform/ui/CGContext.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/CGGradient.h"

namespace platform::ui {

// A null colour yields all zeros, so alpha is 0; the shadow state treats that as no shadow.
CGColorRGBA rgbaOf(const UIColorRef& c) {
    if (!c) return {};
    return {c->red(), c->green(), c->blue(), c->alpha()};
}

// The bottom state has the base CTM and a null clip box, meaning nothing is clipped yet.
// restoreGState never pops this entry, so state() always has a record to return.
CGContext::CGContext(int pixelWidth, int pixelHeight, const CGAffineTransform& baseCTM)
    : width_(pixelWidth), height_(pixelHeight), base_(baseCTM) {
    GState s;
    s.ctm = baseCTM;
    s.clipBox = CGRectNull;
    states_.push_back(s);
}

CGContext::~CGContext() = default;

// The top state is copied before the backend hook runs, so pushState sees the duplicate as the
// current state.
void CGContext::saveGState() {
    states_.push_back(states_.back());
    pushState();
}

// The backend's popState runs while the state being discarded is still on top.
void CGContext::restoreGState() {
    if (states_.size() <= 1) return;
    popState();
    states_.pop_back();
}

void CGContext::translateCTM(CGFloat tx, CGFloat ty) {
    mutableState().ctm = CGAffineTransformTranslate(state().ctm, tx, ty);
}
void CGContext::scaleCTM(CGFloat sx, CGFloat sy) { mutableState().ctm = CGAffineTransformScale(state().ctm, sx, sy); }
void CGContext::rotateCTM(CGFloat angle) { mutableState().ctm = CGAffineTransformRotate(state().ctm, angle); }
void CGContext::concatCTM(const CGAffineTransform& t) { mutableState().ctm = CGAffineTransformConcat(t, state().ctm); }

void CGContext::setFillColorWithColor(const UIColorRef& color) {
    if (color) mutableState().fill = rgbaOf(color);
}
void CGContext::setStrokeColorWithColor(const UIColorRef& color) {
    if (color) mutableState().stroke = rgbaOf(color);
}
void CGContext::setRGBFillColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) { mutableState().fill = {r, g, b, a}; }
void CGContext::setRGBStrokeColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) { mutableState().stroke = {r, g, b, a}; }
void CGContext::setGrayFillColor(CGFloat gray, CGFloat a) { mutableState().fill = {gray, gray, gray, a}; }
void CGContext::setGrayStrokeColor(CGFloat gray, CGFloat a) { mutableState().stroke = {gray, gray, gray, a}; }
// A negative width is stored as 0.
void CGContext::setLineWidth(CGFloat w) { mutableState().lineWidth = w < 0 ? 0 : w; }
void CGContext::setLineCap(CGLineCap cap) { mutableState().lineCap = cap; }
void CGContext::setLineJoin(CGLineJoin join) { mutableState().lineJoin = join; }
void CGContext::setMiterLimit(CGFloat limit) { mutableState().miterLimit = limit; }
// The lengths are copied into the state, so later changes to the caller's vector have no effect.
void CGContext::setLineDash(CGFloat phase, const std::vector<CGFloat>& lengths) {
    mutableState().dash = lengths;
    mutableState().dashPhase = phase;
}
// For example, 1.5 is stored as 1 and -0.2 as 0.
void CGContext::setAlpha(CGFloat alpha) { mutableState().alpha = std::clamp(alpha, 0.0, 1.0); }
void CGContext::setBlendMode(CGBlendMode mode) { mutableState().blendMode = mode; }
void CGContext::setShouldAntialias(bool on) { mutableState().antialias = on; }

void CGContext::setShadow(CGSize offset, CGFloat blur) {
    setShadowWithColor(offset, blur, UIColor::colorWithWhite(0, 1.0 / 3.0));
}

// A null colour gives alpha 0 through rgbaOf, which turns the shadow off.
void CGContext::setShadowWithColor(CGSize offset, CGFloat blur, const UIColorRef& color) {
    auto& s = mutableState();
    s.shadowOffset = offset;
    s.shadowBlur = blur;
    s.shadowColor = rgbaOf(color);
}

void CGContext::beginPath() { path_.clear(); }

// Each point is mapped by the CTM at the moment it is added. Changing the CTM between calls
// therefore moves only the points added after the change.
void CGContext::moveToPoint(CGFloat x, CGFloat y) { path_.moveToPoint({x, y}, &state().ctm); }
void CGContext::addLineToPoint(CGFloat x, CGFloat y) { path_.addLineToPoint({x, y}, &state().ctm); }
void CGContext::addCurveToPoint(CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y) {
    path_.addCurveToPoint({cp1x, cp1y}, {cp2x, cp2y}, {x, y}, &state().ctm);
}
void CGContext::addQuadCurveToPoint(CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
    path_.addQuadCurveToPoint({cpx, cpy}, {x, y}, &state().ctm);
}
void CGContext::addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, int clockwise) {
    path_.addArc({x, y}, radius, startAngle, endAngle, clockwise != 0, &state().ctm);
}
void CGContext::addArcToPoint(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
    path_.addArcToPoint({x1, y1}, {x2, y2}, radius, &state().ctm);
}
void CGContext::addRect(const CGRect& rect) { path_.addRect(rect, &state().ctm); }
void CGContext::addRects(const std::vector<CGRect>& rects) {
    for (const auto& r : rects) addRect(r);
}
void CGContext::addEllipseInRect(const CGRect& rect) { path_.addEllipseInRect(rect, &state().ctm); }
void CGContext::addLines(const std::vector<CGPoint>& points) { path_.addLines(points, &state().ctm); }
void CGContext::addPath(const CGPath& path) { path_.addPath(path, &state().ctm); }
void CGContext::closePath() { path_.closeSubpath(); }

// The stored point is in device space and is mapped back through the current CTM's inverse. If the
// CTM has changed since the point was added, the result is expressed in the new user space. With
// no current point the result is (0, 0).
CGPoint CGContext::getPathCurrentPoint() const {
    if (!path_.hasCurrentPoint()) return {};
    return CGPointApplyAffineTransform(path_.currentPoint(), CGAffineTransformInvert(state().ctm));
}

// A null box from an empty path is returned unchanged. Under a rotated CTM the result is the box
// around the mapped device box, so it can be larger than the path's own user-space box.
CGRect CGContext::getPathBoundingBox() const {
    CGRect r = path_.boundingBox();
    if (CGRectIsNull(r)) return r;
    return CGRectApplyAffineTransform(r, CGAffineTransformInvert(state().ctm));
}

// The path is cleared whether or not anything was painted, so the next path always starts empty.
void CGContext::fillPath() {
    if (!path_.isEmpty()) paintPath(path_, PaintKind::Fill);
    path_.clear();
}

void CGContext::eoFillPath() {
    if (!path_.isEmpty()) paintPath(path_, PaintKind::EOFill);
    path_.clear();
}

void CGContext::strokePath() {
    if (!path_.isEmpty()) paintPath(path_, PaintKind::Stroke);
    path_.clear();
}

// In the FillStroke modes the fill is painted before the stroke, so the stroke lies over the
// fill's edge.
void CGContext::drawPath(CGPathDrawingMode mode) {
    if (!path_.isEmpty()) {
        if (mode == kCGPathFill || mode == kCGPathFillStroke) paintPath(path_, PaintKind::Fill);
        if (mode == kCGPathEOFill || mode == kCGPathEOFillStroke) paintPath(path_, PaintKind::EOFill);
        if (mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke)
            paintPath(path_, PaintKind::Stroke);
    }
    path_.clear();
}

// A separate path is built, so rectangle painting leaves the current path untouched.
void CGContext::paintRectPath(const CGRect& rect, PaintKind kind) {
    CGPath p;
    p.addRect(rect, &state().ctm);
    paintPath(p, kind);
}

void CGContext::fillRect(const CGRect& rect) { paintRectPath(rect, PaintKind::Fill); }
void CGContext::fillRects(const std::vector<CGRect>& rects) {
    CGPath p;
    for (const auto& r : rects) p.addRect(r, &state().ctm);
    if (!p.isEmpty()) paintPath(p, PaintKind::Fill);
}
void CGContext::strokeRect(const CGRect& rect) { paintRectPath(rect, PaintKind::Stroke); }
// The save and restore put the caller's line width back after the stroke.
void CGContext::strokeRectWithWidth(const CGRect& rect, CGFloat width) {
    saveGState();
    setLineWidth(width);
    paintRectPath(rect, PaintKind::Stroke);
    restoreGState();
}
void CGContext::clearRect(const CGRect& rect) { paintRectPath(rect, PaintKind::Clear); }
void CGContext::fillEllipseInRect(const CGRect& rect) {
    CGPath p;
    p.addEllipseInRect(rect, &state().ctm);
    paintPath(p, PaintKind::Fill);
}
void CGContext::strokeEllipseInRect(const CGRect& rect) {
    CGPath p;
    p.addEllipseInRect(rect, &state().ctm);
    paintPath(p, PaintKind::Stroke);
}
// An odd last point has no partner and is skipped. For example, 5 points give 2 segments.
void CGContext::strokeLineSegments(const std::vector<CGPoint>& points) {
    CGPath p;
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        p.moveToPoint(points[i], &state().ctm);
        p.addLineToPoint(points[i + 1], &state().ctm);
    }
    if (!p.isEmpty()) paintPath(p, PaintKind::Stroke);
}

// The first clip adopts the new box as it is; later clips intersect with it. For example,
// (0,0,100,100) and then (150,0,50,50) leave a zero rectangle.
void CGContext::intersectClip(const CGRect& deviceBox) {
    auto& s = mutableState();
    s.clipBox = CGRectIsNull(s.clipBox) ? deviceBox : CGRectIntersection(s.clipBox, deviceBox);
    // An empty intersection still clips everything away: keep a zero rectangle, not null.
    if (CGRectIsNull(s.clipBox)) s.clipBox = CGRectZero;
}

// The box is taken before the path is cleared. An empty path gives a zero box, which clips away
// everything.
void CGContext::clip() {
    CGRect box = path_.isEmpty() ? CGRectZero : path_.boundingBox();
    applyClip(path_, false);
    intersectClip(box);
    path_.clear();
}

void CGContext::eoClip() {
    CGRect box = path_.isEmpty() ? CGRectZero : path_.boundingBox();
    applyClip(path_, true);
    intersectClip(box);
    path_.clear();
}

void CGContext::clipToRect(const CGRect& rect) {
    CGPath p;
    p.addRect(rect, &state().ctm);
    applyClip(p, false);
    intersectClip(p.boundingBox());
}

void CGContext::clipToRects(const std::vector<CGRect>& rects) {
    CGPath p;
    for (const auto& r : rects) p.addRect(r, &state().ctm);
    CGRect box = p.isEmpty() ? CGRectZero : p.boundingBox();
    applyClip(p, false);
    intersectClip(box);
}

// A null mask returns without clipping at all. Otherwise the box is the device bounds of `rect`,
// so everything outside `rect` is clipped away.
void CGContext::clipToMask(const CGRect& rect, const CGImageRef& mask) {
    if (!mask) return;
    applyClipMask(rect, *mask);
    intersectClip(deviceBounds(rect));
}

// A null clip box stands for the whole pixel grid, (0, 0, width, height). That box is mapped into
// user space through the inverse CTM.
CGRect CGContext::getClipBoundingBox() const {
    CGRect device = state().clipBox;
    if (CGRectIsNull(device)) device = CGRectMake(0, 0, width_, height_);
    return CGRectApplyAffineTransform(device, CGAffineTransformInvert(state().ctm));
}

// Standardizing makes a negative width or height positive before the backend sees the rectangle.
void CGContext::drawImage(const CGRect& rect, const CGImageRef& image) {
    if (!image || CGRectIsEmpty(rect)) return;
    paintImage(CGRectStandardize(rect), *image);
}

// The endpoints of a linear gradient are converted to device space here. Radial gradient
// parameters go to the backend in user space.
void CGContext::drawLinearGradient(const CGGradient& gradient, CGPoint start, CGPoint end, unsigned options) {
    paintLinearGradient(gradient, toDevice(start), toDevice(end), options);
}

void CGContext::drawRadialGradient(const CGGradient& gradient, CGPoint startCenter, CGFloat startRadius,
                                   CGPoint endCenter, CGFloat endRadius, unsigned options) {
    paintRadialGradient(gradient, startCenter, startRadius, endCenter, endRadius, options);
}

// The state is recorded before the reset, so it keeps the caller's alpha, blend mode and shadow.
// Drawing inside the layer then uses alpha 1, no shadow and normal blending, so those effects are
// applied only once, when the layer is composited.
void CGContext::beginTransparencyLayer() {
    layerStates_.push_back(state());
    saveGState();
    auto& s = mutableState();
    s.alpha = 1;
    s.shadowColor = {};
    s.blendMode = kCGBlendModeNormal;
    beginLayer(layerStates_.back().alpha);
}

// An unmatched end does nothing. endLayer runs before the pop because layerBeginState reads
// layerStates_.back(). restoreGState undoes the saveGState made at begin.
void CGContext::endTransparencyLayer() {
    if (layerStates_.empty()) return;
    endLayer(layerStates_.back().alpha);
    layerStates_.pop_back();
    restoreGState();
}

// Empty text returns before reaching the backend.
void CGContext::showTextLine(std::string_view text, const CGRect& box, const UIFont& font) {
    if (text.empty()) return;
    paintText(text, box, font);
}

}  // namespace platform::ui
