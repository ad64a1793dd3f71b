/*
 * Provides rounded-rectangle outlines, gradients and a drawn button image. A single template
 * traces the outline through a sink, so the context form and the path form share the same arcs.
 * Gradient colours are expanded to four components each before the platform gradient is made, and
 * the button image draws two rounded fills in an offscreen image context.
 */
#include "src/common/ext/DrawingFunctions.h"

#include "platform/ui/CGContext.h"
#include "platform/ui/UIGraphics.h"

namespace common::ext {

using namespace platform::ui;

namespace {

// The four corner arcs shared by the context and path forms.
template <class Sink>
void drawingRoundedRect(Sink& sink, const CGRect& rect, double radius) {
    const double minX = CGRectGetMinX(rect), midX = CGRectGetMidX(rect), maxX = CGRectGetMaxX(rect);
    const double minY = CGRectGetMinY(rect), midY = CGRectGetMidY(rect), maxY = CGRectGetMaxY(rect);
    // Starting at the middle of the left side, each arcToPoint bends round a corner toward the
    // middle of the next side. For rect 0,0,100,40 the first arc runs round (0,0) toward (50,0).
    sink.move(minX, midY);
    sink.arc(minX, minY, midX, minY, radius);
    sink.arc(maxX, minY, maxX, midY, radius);
    sink.arc(maxX, maxY, midX, maxY, radius);
    sink.arc(minX, maxY, minX, midY, radius);
    sink.close();
}

// These two sinks adapt the context calls and the path calls to the move, arc and close that the
// template expects.
struct DrawingContextSink {
    CGContext& c;
    void move(double x, double y) { c.moveToPoint(x, y); }
    void arc(double x1, double y1, double x2, double y2, double r) { c.addArcToPoint(x1, y1, x2, y2, r); }
    void close() { c.closePath(); }
};

struct DrawingPathSink {
    CGPath& p;
    void move(double x, double y) { p.moveToPoint(CGPointMake(x, y)); }
    void arc(double x1, double y1, double x2, double y2, double r) {
        p.addArcToPoint(CGPointMake(x1, y1), CGPointMake(x2, y2), r);
    }
    void close() { p.closeSubpath(); }
};

// Expands one colour to red, green, blue and alpha: {0.5, 0.8} becomes {0.5, 0.5, 0.5, 0.8}.
std::vector<double> drawingRgba(const std::vector<double>& c) {
    switch (c.size()) {
        case 4: return c;
        case 3: return {c[0], c[1], c[2], 1.0};
        case 2: return {c[0], c[0], c[0], c[1]};
        case 1: return {c[0], c[0], c[0], 1.0};
        default: return {0, 0, 0, 1.0};
    }
}

void drawingFillRounded(CGContext& c, const CGRect& rect, const UIColorRef& color) {
    // beginPath drops any path already in the context, so only this outline is filled; the radius
    // is fixed at 5.
    c.beginPath();
    addRoundedRectPath(c, rect, 5);
    c.setFillColorWithColor(color);
    c.fillPath();
}

}  // namespace

void addRoundedRectPath(CGContext& context, const CGRect& rect, double radius) {
    DrawingContextSink sink{context};
    drawingRoundedRect(sink, rect, radius);
}

CGPathRef createRoundedRectPath(const CGRect& rect, double radius) {
    CGPathRef path = CGPath::create();
    DrawingPathSink sink{*path};
    drawingRoundedRect(sink, rect, radius);
    return path;
}

CGGradientRef createGradientWithColors(const std::vector<std::vector<double>>& colorComponents,
                                       const std::vector<double>& locations) {
    if (colorComponents.empty() || colorComponents.size() != locations.size()) return nullptr;
    std::vector<double> components;
    // Each colour takes four components: {{1,0,0},{0.5}} flatten to 1,0,0,1, 0.5,0.5,0.5,1.
    components.reserve(colorComponents.size() * 4);
    for (const auto& color : colorComponents) {
        const std::vector<double> rgba = drawingRgba(color);
        components.insert(components.end(), rgba.begin(), rgba.end());
    }
    return CGGradient::createWithColorComponents(components.data(), locations.data(), colorComponents.size());
}

CGGradientRef createGradientWithColors(const std::vector<UIColorRef>& colors, const std::vector<double>& locations) {
    std::vector<std::vector<double>> components;
    components.reserve(colors.size());
    // A null colour gives no components and so becomes black.
    for (const UIColorRef& color : colors) components.push_back(color ? color->components() : std::vector<double>{});
    return createGradientWithColors(components, locations);
}

UIImageRef createRoundedButtonImage(const UIColorRef& innerColor, const UIColorRef& borderColor, CGSize size) {
    UIGraphicsBeginImageContext(size);
    CGContext* c = UIGraphicsGetCurrentContext();
    // Without a context, the image context is still ended and no image is returned.
    if (!c) {
        UIGraphicsEndImageContext();
        return nullptr;
    }
    // For size 100 by 30, the outer shape is 2,2,96,25 and the inner fill is 3,3,94,23.
    CGRect outer = CGRectInset(CGRectMake(0, 0, size.width, size.height), 2, 2);
    outer.size.height -= 1;
    c->saveGState();
    c->setShadowWithColor(CGSizeMake(0, 1), 2, UIColor::blackColor());
    drawingFillRounded(*c, outer, borderColor);
    // Restoring the state drops the shadow, so the inner fill casts none.
    c->restoreGState();
    drawingFillRounded(*c, CGRectInset(outer, 1, 1), innerColor);
    UIImageRef image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace common::ext
