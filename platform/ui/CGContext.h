#pragma once
// CGContext: the CoreGraphics drawing interface. The base class keeps what the platform keeps
// (the graphics state stack, the current transformation matrix and the current path) and hands
// every painting operation, in device space, to a backend: CairoContext paints pixels,
// RecordingContext keeps a list of operations so that drawing geometry can be tested without
// pixels.
//
// Device space is y-down with (0, 0) at the top-left pixel. Contexts made by UIKit
// (UIGraphicsBeginImageContext, view drawing) start with a y-down user space scaled to the
// pixel grid; a bitmap context (CGBitmapContextCreate) starts y-up like the platform's. As on
// the platform, drawImage() puts the image's first row at the rectangle's max-y edge: upright
// in a y-up space, upside down in UIKit's y-down space (UIImage's drawing flips it back).
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/CGImage.h"
#include "platform/ui/CGPath.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UIColor.h"

namespace platform::ui {

class CGGradient;
class UIFont;

enum CGBlendMode : int {
    kCGBlendModeNormal = 0,
    kCGBlendModeMultiply,
    kCGBlendModeScreen,
    kCGBlendModeOverlay,
    kCGBlendModeDarken,
    kCGBlendModeLighten,
    kCGBlendModeColorDodge,
    kCGBlendModeColorBurn,
    kCGBlendModeSoftLight,
    kCGBlendModeHardLight,
    kCGBlendModeDifference,
    kCGBlendModeExclusion,
    kCGBlendModeHue,
    kCGBlendModeSaturation,
    kCGBlendModeColor,
    kCGBlendModeLuminosity,
    kCGBlendModeClear,
    kCGBlendModeCopy,
    kCGBlendModeSourceIn,
    kCGBlendModeSourceOut,
    kCGBlendModeSourceAtop,
    kCGBlendModeDestinationOver,
    kCGBlendModeDestinationIn,
    kCGBlendModeDestinationOut,
    kCGBlendModeDestinationAtop,
    kCGBlendModeXOR,
    kCGBlendModePlusDarker,
    kCGBlendModePlusLighter,
};

enum CGLineCap : int { kCGLineCapButt = 0, kCGLineCapRound, kCGLineCapSquare };
enum CGLineJoin : int { kCGLineJoinMiter = 0, kCGLineJoinRound, kCGLineJoinBevel };
enum CGPathDrawingMode : int { kCGPathFill = 0, kCGPathEOFill, kCGPathStroke, kCGPathFillStroke, kCGPathEOFillStroke };

struct CGColorRGBA {
    double r = 0, g = 0, b = 0, a = 0;
    bool operator==(const CGColorRGBA&) const = default;
};

class CGContext {
public:
    struct GState {
        CGAffineTransform ctm;
        CGColorRGBA fill{0, 0, 0, 1};
        CGColorRGBA stroke{0, 0, 0, 1};
        CGFloat lineWidth = 1;
        CGLineCap lineCap = kCGLineCapButt;
        CGLineJoin lineJoin = kCGLineJoinMiter;
        CGFloat miterLimit = 10;
        std::vector<CGFloat> dash;
        CGFloat dashPhase = 0;
        CGFloat alpha = 1;
        CGBlendMode blendMode = kCGBlendModeNormal;
        bool antialias = true;
        CGSize shadowOffset;
        CGFloat shadowBlur = 0;
        CGColorRGBA shadowColor;  // alpha 0: no shadow
        CGRect clipBox;           // device space; null: nothing clipped yet
    };

    virtual ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    int pixelWidth() const noexcept { return width_; }
    int pixelHeight() const noexcept { return height_; }
    const GState& state() const noexcept { return states_.back(); }
    // The transform the context started with (user space -> device pixels).
    const CGAffineTransform& baseCTM() const noexcept { return base_; }

    // Graphics state.
    void saveGState();
    void restoreGState();  // an unmatched restore does nothing
    void translateCTM(CGFloat tx, CGFloat ty);
    void scaleCTM(CGFloat sx, CGFloat sy);
    void rotateCTM(CGFloat angle);
    void concatCTM(const CGAffineTransform& t);
    CGAffineTransform getCTM() const { return state().ctm; }
    // A nil colour leaves the colour unchanged.
    void setFillColorWithColor(const UIColorRef& color);
    void setStrokeColorWithColor(const UIColorRef& color);
    void setRGBFillColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    void setRGBStrokeColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    void setGrayFillColor(CGFloat gray, CGFloat a);
    void setGrayStrokeColor(CGFloat gray, CGFloat a);
    void setLineWidth(CGFloat w);
    void setLineCap(CGLineCap cap);
    void setLineJoin(CGLineJoin join);
    void setMiterLimit(CGFloat limit);
    void setLineDash(CGFloat phase, const std::vector<CGFloat>& lengths);
    void setAlpha(CGFloat alpha);
    void setBlendMode(CGBlendMode mode);
    void setShouldAntialias(bool on);
    // Shadow in default user space; setShadow uses black at alpha 1/3. A nil colour or zero
    // alpha turns the shadow off. Its edge fades over `blur` points on each side.
    void setShadow(CGSize offset, CGFloat blur);
    void setShadowWithColor(CGSize offset, CGFloat blur, const UIColorRef& color);

    // The current path (user-space arguments, kept in device space).
    void beginPath();
    void moveToPoint(CGFloat x, CGFloat y);
    void addLineToPoint(CGFloat x, CGFloat y);
    void addCurveToPoint(CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
    void addQuadCurveToPoint(CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
    void addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, int clockwise);
    void addArcToPoint(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
    void addRect(const CGRect& rect);
    void addRects(const std::vector<CGRect>& rects);
    void addEllipseInRect(const CGRect& rect);
    void addLines(const std::vector<CGPoint>& points);
    void addPath(const CGPath& path);
    void closePath();
    bool isPathEmpty() const { return path_.isEmpty(); }
    CGPoint getPathCurrentPoint() const;  // user space
    CGRect getPathBoundingBox() const;    // user space
    // The current path in device space.
    const CGPath& devicePath() const noexcept { return path_; }

    // Painting. Path operations consume the current path.
    void fillPath();
    void eoFillPath();
    void strokePath();
    void drawPath(CGPathDrawingMode mode);
    void fillRect(const CGRect& rect);
    void fillRects(const std::vector<CGRect>& rects);
    void strokeRect(const CGRect& rect);
    void strokeRectWithWidth(const CGRect& rect, CGFloat width);
    void clearRect(const CGRect& rect);
    void fillEllipseInRect(const CGRect& rect);
    void strokeEllipseInRect(const CGRect& rect);
    // Pairs of points, each pair a separate segment.
    void strokeLineSegments(const std::vector<CGPoint>& points);

    // Clipping (intersects with the clip; undone by restoreGState).
    void clip();
    void eoClip();
    void clipToRect(const CGRect& rect);
    void clipToRects(const std::vector<CGRect>& rects);
    // The mask covers `rect`, flipped like drawImage; outside it everything is clipped.
    void clipToMask(const CGRect& rect, const CGImageRef& mask);
    CGRect getClipBoundingBox() const;  // user space

    // Images and gradients.
    void drawImage(const CGRect& rect, const CGImageRef& image);
    void drawLinearGradient(const CGGradient& gradient, CGPoint start, CGPoint end, unsigned options);
    void drawRadialGradient(const CGGradient& gradient, CGPoint startCenter, CGFloat startRadius, CGPoint endCenter,
                            CGFloat endRadius, unsigned options);

    // Drawing between begin and end is composited as one picture with the alpha, blend mode
    // and shadow in force at begin (the shadow cast by the picture's coverage).
    void beginTransparencyLayer();
    void endTransparencyLayer();

    // UIKit string drawing: one line of text in `font` and the fill colour, its line box at
    // `box` (user space). Backends fit the text into the box's width.
    void showTextLine(std::string_view text, const CGRect& box, const UIFont& font);

protected:
    enum class PaintKind { Fill, EOFill, Stroke, Clear };
    CGContext(int pixelWidth, int pixelHeight, const CGAffineTransform& baseCTM);

    // Backend hooks. Paths are in device space; the state is the current one.
    virtual void paintPath(const CGPath& devicePath, PaintKind kind) = 0;
    virtual void applyClip(const CGPath& devicePath, bool evenOdd) = 0;
    virtual void applyClipMask(const CGRect& rect, const CGImage& mask) = 0;  // rect in user space
    virtual void paintImage(const CGRect& rect, const CGImage& image) = 0;    // rect in user space
    virtual void paintLinearGradient(const CGGradient& gradient, CGPoint deviceStart, CGPoint deviceEnd,
                                     unsigned options) = 0;
    virtual void paintRadialGradient(const CGGradient& gradient, CGPoint startCenter, CGFloat startRadius,
                                     CGPoint endCenter, CGFloat endRadius, unsigned options) = 0;  // user space
    virtual void paintText(std::string_view text, const CGRect& box, const UIFont& font) = 0;      // user space
    virtual void pushState() {}
    virtual void popState() {}
    virtual void beginLayer(CGFloat alpha) = 0;
    virtual void endLayer(CGFloat alpha) = 0;

    GState& mutableState() { return states_.back(); }
    // The state in force when the innermost open transparency layer began (its alpha, blend
    // mode and shadow apply to the layer as a whole); only inside endLayer.
    const GState& layerBeginState() const { return layerStates_.back(); }
    CGPoint toDevice(CGPoint p) const { return CGPointApplyAffineTransform(p, state().ctm); }
    CGRect deviceBounds(const CGRect& userRect) const { return CGRectApplyAffineTransform(userRect, state().ctm); }

private:
    void intersectClip(const CGRect& deviceBox);
    void paintRectPath(const CGRect& rect, PaintKind kind);
    int width_;
    int height_;
    CGAffineTransform base_;
    std::vector<GState> states_;
    std::vector<GState> layerStates_;  // in force at each open transparency layer's begin
    CGPath path_;
};

CGColorRGBA rgbaOf(const UIColorRef& color);

}  // namespace platform::ui
