/*
 * Records a path as a list of elements (move, line, cubic curve, close) whose points are already
 * mapped through the optional transform `m`. current_ and subpathStart_ track the pen, so each
 * line, curve and close continues from where the last element ended. A quadratic is stored as an
 * equivalent cubic, and an arc as cubic segments of at most a quarter turn each. boundingBox and
 * containsPoint read the elements only. apply moves the stored points and both tracked points
 * together, so later additions continue from the moved pen.
 */
#include "platform/ui/CGPath.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
constexpr double kPathPi = 3.14159265358979323846;

// A null transform leaves the point unchanged.
CGPoint map(CGPoint p, const CGAffineTransform* m) { return m ? CGPointApplyAffineTransform(p, *m) : p; }

// Evaluates the cubic Bezier with end points a and d at parameter t from 0 to 1.
CGPoint bezier(const CGPoint& a, const CGPoint& b, const CGPoint& c, const CGPoint& d, double t) {
    double u = 1 - t;
    return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
            u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}
}  // namespace

CGPathRef CGPath::create() { return std::make_shared<CGPath>(); }

CGPathRef CGPath::copy() const { return std::make_shared<CGPath>(*this); }

void CGPath::moveToPoint(CGPoint p, const CGAffineTransform* m) {
    // Only points[0] matters for a move; the other slots stay default.
    CGPathElement e{CGPathElement::MoveToPoint, {map(p, m), {}, {}}};
    elements_.push_back(e);
    current_ = subpathStart_ = e.points[0];
    hasCurrent_ = true;
}

void CGPath::addLineToPoint(CGPoint p, const CGAffineTransform* m) {
    // With no current point, a line turns into a move to p.
    if (!hasCurrent_) {
        moveToPoint(p, m);
        return;
    }
    CGPathElement e{CGPathElement::AddLineToPoint, {map(p, m), {}, {}}};
    elements_.push_back(e);
    current_ = e.points[0];
}

void CGPath::addQuadCurveToPoint(CGPoint cp, CGPoint end, const CGAffineTransform* m) {
    // With no current point, the control point becomes the start.
    if (!hasCurrent_) moveToPoint(cp, m);
    // The cubic's control points lie two thirds of the way from each end toward the quadratic's
    // control point. Example: s (0,0), q (3,3), e (6,0) gives (2,2) and (4,2).
    CGPoint q = map(cp, m), e = map(end, m), s = current_;
    CGPathElement el{CGPathElement::AddCurveToPoint,
                     {{s.x + 2.0 / 3.0 * (q.x - s.x), s.y + 2.0 / 3.0 * (q.y - s.y)},
                      {e.x + 2.0 / 3.0 * (q.x - e.x), e.y + 2.0 / 3.0 * (q.y - e.y)},
                      e}};
    elements_.push_back(el);
    current_ = e;
}

void CGPath::addCurveToPoint(CGPoint cp1, CGPoint cp2, CGPoint end, const CGAffineTransform* m) {
    if (!hasCurrent_) moveToPoint(cp1, m);
    CGPathElement e{CGPathElement::AddCurveToPoint, {map(cp1, m), map(cp2, m), map(end, m)}};
    elements_.push_back(e);
    current_ = e.points[2];
}

void CGPath::arcSegment(CGPoint c, CGFloat r, CGFloat a0, CGFloat a1, const CGAffineTransform* m) {
    // For a quarter turn, tan(pi/8) is about 0.4142, so k is about 0.5523, the same constant
    // addEllipseInRect uses.
    double k = 4.0 / 3.0 * std::tan((a1 - a0) / 4.0);
    CGPoint p0{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    CGPoint p3{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
    // Each control point lies along the tangent at its end, k x r away from it.
    CGPoint p1{p0.x - k * r * std::sin(a0), p0.y + k * r * std::cos(a0)};
    CGPoint p2{p3.x + k * r * std::sin(a1), p3.y - k * r * std::cos(a1)};
    // The points are given in untransformed space, and addCurveToPoint maps them through `m`.
    addCurveToPoint(p1, p2, p3, m);
}

void CGPath::addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise,
                    const CGAffineTransform* m) {
    double d = endAngle - startAngle, sweep;
    // Without `clockwise` the sweep is brought into 0..2pi. Example: start 0, end -pi/2 gives fmod
    // -pi/2, then 3pi/2.
    if (!clockwise) {
        if (d >= 2 * kPathPi) {
            sweep = 2 * kPathPi;
        } else {
            sweep = std::fmod(d, 2 * kPathPi);
            if (sweep < 0) sweep += 2 * kPathPi;
        }
    } else {
        // With `clockwise` the sweep is brought into -2pi..0. Example: a difference of pi/2
        // becomes -3pi/2. An exact 0 stays 0.
        if (d <= -2 * kPathPi) {
            sweep = -2 * kPathPi;
        } else {
            sweep = std::fmod(d, 2 * kPathPi);
            if (sweep > 0) sweep -= 2 * kPathPi;
        }
    }
    CGPoint start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    // An existing current point is joined to the arc's start with a straight line.
    if (hasCurrent_) addLineToPoint(start, m);
    else moveToPoint(start, m);
    // Each piece covers at most a quarter turn. The epsilon stops an exact 3pi/2 from rounding up,
    // so it gives 3 pieces.
    int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPathPi / 2) - 1e-9)));
    // A zero sweep still adds the start point but no curve.
    if (sweep == 0) return;
    double step = sweep / n, a = startAngle;
    for (int i = 0; i < n; ++i, a += step) arcSegment(center, radius, a, a + step, m);
}

void CGPath::addArcToPoint(CGPoint p1, CGPoint p2, CGFloat radius, const CGAffineTransform* m) {
    if (!hasCurrent_) {
        moveToPoint(p1, m);
        return;
    }
    CGPoint p0 = current_;
    // current_ is stored after `m` was applied, so the inverse brings it back into the space of p1
    // and p2.
    if (m) p0 = CGPointApplyAffineTransform(p0, CGAffineTransformInvert(*m));
    double v1x = p0.x - p1.x, v1y = p0.y - p1.y, v2x = p2.x - p1.x, v2y = p2.y - p1.y;
    double l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
    double cross = v1x * v2y - v1y * v2x;
    // Coincident points, a radius that is not positive, or collinear points give a plain line to
    // p1.
    if (l1 == 0 || l2 == 0 || radius <= 0 || std::fabs(cross) < 1e-12 * l1 * l2) {
        addLineToPoint(p1, m);
        return;
    }
    v1x /= l1, v1y /= l1, v2x /= l2, v2y /= l2;
    // theta is the corner angle between the unit directions toward p0 and toward p2.
    double theta = std::acos(std::clamp(v1x * v2x + v1y * v2y, -1.0, 1.0));
    // The distance from the corner to each tangent point. At a right angle this is r / tan(pi/4) =
    // r.
    double dist = radius / std::tan(theta / 2);
    CGPoint t1{p1.x + v1x * dist, p1.y + v1y * dist};
    CGPoint t2{p1.x + v2x * dist, p1.y + v2y * dist};
    double bx = v1x + v2x, by = v1y + v2y, bl = std::hypot(bx, by);
    // The centre lies on the bisector at r / sin(theta/2) from the corner, which is r x 1.414 at a
    // right angle.
    double h = radius / std::sin(theta / 2);
    CGPoint c{p1.x + bx / bl * h, p1.y + by / bl * h};
    double a0 = std::atan2(t1.y - c.y, t1.x - c.x), a1 = std::atan2(t2.y - c.y, t2.x - c.x);
    // The sweep is brought into -pi..pi, so the arc takes the short way from t1 to t2.
    double sweep = a1 - a0;
    while (sweep > kPathPi) sweep -= 2 * kPathPi;
    while (sweep < -kPathPi) sweep += 2 * kPathPi;
    addLineToPoint(t1, m);
    int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPathPi / 2) - 1e-9)));
    double step = sweep / n, a = a0;
    for (int i = 0; i < n; ++i, a += step) arcSegment(c, radius, a, a + step, m);
}

void CGPath::addRect(const CGRect& rect, const CGAffineTransform* m) {
    // Standardising first lets a rectangle with negative sizes start at its minimum corner.
    CGRect r = CGRectStandardize(rect);
    moveToPoint(r.origin, m);
    addLineToPoint({r.origin.x + r.size.width, r.origin.y}, m);
    addLineToPoint({r.origin.x + r.size.width, r.origin.y + r.size.height}, m);
    addLineToPoint({r.origin.x, r.origin.y + r.size.height}, m);
    closeSubpath();
}

void CGPath::addEllipseInRect(const CGRect& rect, const CGAffineTransform* m) {
    CGRect r = CGRectStandardize(rect);
    double rx = r.size.width / 2, ry = r.size.height / 2;
    double cx = r.origin.x + rx, cy = r.origin.y + ry;
    // About 4/3 x tan(pi/8), the quarter-ellipse control distance as a fraction of each radius.
    double k = 0.5522847498307936;
    // Starts at the rightmost point and turns toward +y first, in four quarters.
    moveToPoint({cx + rx, cy}, m);
    addCurveToPoint({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry}, m);
    addCurveToPoint({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy}, m);
    addCurveToPoint({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry}, m);
    addCurveToPoint({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy}, m);
    closeSubpath();
}

void CGPath::addLines(const std::vector<CGPoint>& points, const CGAffineTransform* m) {
    for (size_t i = 0; i < points.size(); ++i) {
        // The first point always starts a new subpath, even when a current point exists.
        if (i == 0) moveToPoint(points[i], m);
        else addLineToPoint(points[i], m);
    }
}

void CGPath::addPath(const CGPath& other, const CGAffineTransform* m) {
    // The other path's points are already in its own space, and `m` is applied on top of them.
    for (const auto& e : other.elements_) {
        switch (e.kind) {
            case CGPathElement::MoveToPoint: moveToPoint(e.points[0], m); break;
            case CGPathElement::AddLineToPoint: addLineToPoint(e.points[0], m); break;
            case CGPathElement::AddCurveToPoint: addCurveToPoint(e.points[0], e.points[1], e.points[2], m); break;
            case CGPathElement::CloseSubpath: closeSubpath(); break;
        }
    }
}

void CGPath::closeSubpath() {
    // A close with no current point adds nothing. Afterwards hasCurrent_ stays true, so the next
    // line continues from the subpath's start.
    if (!hasCurrent_) return;
    elements_.push_back({CGPathElement::CloseSubpath, {}});
    current_ = subpathStart_;
}

CGRect CGPath::boundingBox() const {
    // An empty path has the null rectangle as its box.
    if (elements_.empty()) return CGRectNull;
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](CGPoint p) {
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
        }
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    };
    for (const auto& e : elements_) {
        // Curves add all three of their points, control points included, so the box can be larger
        // than the drawn curve.
        int n = e.kind == CGPathElement::AddCurveToPoint ? 3 : e.kind == CGPathElement::CloseSubpath ? 0 : 1;
        for (int i = 0; i < n; ++i) add(e.points[i]);
    }
    if (!any) return CGRectNull;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool CGPath::containsPoint(CGPoint p, bool evenOdd) const {
    // Flatten, then count windings of a ray towards +x.
    int winding = 0;
    CGPoint cur{}, start{};
    auto edge = [&](CGPoint a, CGPoint b) {
        // An edge crossing p.y upward with p on its left adds 1, and one crossing downward with p
        // on its right subtracts 1. The cross product's sign gives the side.
        if (a.y <= p.y) {
            if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++winding;
        } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
            --winding;
        }
    };
    // A subpath left open is closed for the test at the next move or at the end.
    bool open = false;
    for (const auto& e : elements_) {
        switch (e.kind) {
            case CGPathElement::MoveToPoint:
                if (open) edge(cur, start);
                cur = start = e.points[0];
                open = true;
                break;
            case CGPathElement::AddLineToPoint:
                edge(cur, e.points[0]);
                cur = e.points[0];
                break;
            case CGPathElement::AddCurveToPoint: {
                CGPoint prev = cur;
                // Each curve is approximated by 16 straight pieces.
                for (int i = 1; i <= 16; ++i) {
                    CGPoint q = bezier(cur, e.points[0], e.points[1], e.points[2], i / 16.0);
                    edge(prev, q);
                    prev = q;
                }
                cur = e.points[2];
                break;
            }
            case CGPathElement::CloseSubpath:
                edge(cur, start);
                cur = start;
                open = false;
                break;
        }
    }
    if (open) edge(cur, start);
    // A negative odd winding also counts for even-odd, since -1 % 2 is -1.
    return evenOdd ? (winding % 2) != 0 : winding != 0;
}

void CGPath::clear() {
    elements_.clear();
    hasCurrent_ = false;
    // Resetting the tracked points makes the next line act as a move.
    current_ = subpathStart_ = {};
}

void CGPath::apply(const CGAffineTransform& t) {
    for (auto& e : elements_)
        for (auto& p : e.points) p = CGPointApplyAffineTransform(p, t);
    // The tracked points move with the elements, so later additions continue from the transformed
    // pen.
    current_ = CGPointApplyAffineTransform(current_, t);
    subpathStart_ = CGPointApplyAffineTransform(subpathStart_, t);
}

}  // namespace platform::ui
