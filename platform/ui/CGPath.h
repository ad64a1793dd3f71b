#pragma once
// CGPath / CGMutablePath: a path of moves, lines, cubic curves and closes. Arcs are stored as
// cubic curves (at most a quarter turn each), the way the platform flattens them too.
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class CGPath;
using CGPathRef = std::shared_ptr<CGPath>;

struct CGPathElement {
    enum Kind { MoveToPoint, AddLineToPoint, AddCurveToPoint, CloseSubpath };
    Kind kind;
    CGPoint points[3];  // Move/Line: [0]; Curve: control 1, control 2, end
};

class CGPath {
public:
    static CGPathRef create();  // CGPathCreateMutable
    CGPathRef copy() const;

    // Every operation takes an optional transform applied to its points (the platform's `m`).
    void moveToPoint(CGPoint p, const CGAffineTransform* m = nullptr);
    void addLineToPoint(CGPoint p, const CGAffineTransform* m = nullptr);
    void addQuadCurveToPoint(CGPoint cp, CGPoint end, const CGAffineTransform* m = nullptr);
    void addCurveToPoint(CGPoint cp1, CGPoint cp2, CGPoint end, const CGAffineTransform* m = nullptr);
    // Angles in radians from the +x axis towards +y; `clockwise` as the platform's flag (in a
    // y-down space a "clockwise" arc turns towards decreasing angles).
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise,
                const CGAffineTransform* m = nullptr);
    // The arc of `radius` tangent to the lines current point -> p1 and p1 -> p2; a line to its
    // start is added first. Degenerate input adds a line to p1.
    void addArcToPoint(CGPoint p1, CGPoint p2, CGFloat radius, const CGAffineTransform* m = nullptr);
    void addRect(const CGRect& r, const CGAffineTransform* m = nullptr);
    void addEllipseInRect(const CGRect& r, const CGAffineTransform* m = nullptr);
    void addLines(const std::vector<CGPoint>& points, const CGAffineTransform* m = nullptr);
    void addPath(const CGPath& other, const CGAffineTransform* m = nullptr);
    void closeSubpath();

    bool isEmpty() const noexcept { return elements_.empty(); }
    bool hasCurrentPoint() const noexcept { return hasCurrent_; }
    CGPoint currentPoint() const noexcept { return current_; }
    // Bounding box of every point including control points (CGPathGetBoundingBox is tighter;
    // tests compare boxes of straight and arc shapes, whose control points stay inside).
    CGRect boundingBox() const;
    bool containsPoint(CGPoint p, bool evenOdd = false) const;
    const std::vector<CGPathElement>& elements() const noexcept { return elements_; }
    void clear();
    // All points mapped through t.
    void apply(const CGAffineTransform& t);

private:
    void arcSegment(CGPoint c, CGFloat r, CGFloat a0, CGFloat a1, const CGAffineTransform* m);
    std::vector<CGPathElement> elements_;
    CGPoint current_;
    CGPoint subpathStart_;
    bool hasCurrent_ = false;
};

}  // namespace platform::ui
