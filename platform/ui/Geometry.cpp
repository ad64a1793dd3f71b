/*
 * Implements rectangle, affine-transform and 3D-transform helpers. Rectangles are standardized
 * before measuring, so a negative width or height spans to the left or downwards. A rectangle
 * whose origin has an infinite coordinate is the null rectangle, which most functions pass through
 * or return. Transforms are row-vector matrices (a b / c d / tx ty), so Concat(t1, t2) applies t1
 * first, and Translate, Scale and Rotate place the new step before the given transform. The string
 * functions print numbers in their shortest round-trip form and read back every number found in
 * the text.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace platform::ui {

// Null is detected by an infinite x or y, so any rectangle with such an origin counts as null,
// whatever its size.
const CGRect CGRectNull{{std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()}, {0, 0}};

// Flips negative sizes so the origin becomes the minimum corner: {10, 10, -4, 6} becomes {6, 10,
// 4, 6}.
CGRect CGRectStandardize(const CGRect& r) {
    CGRect s = r;
    if (s.size.width < 0) {
        s.origin.x += s.size.width;
        s.size.width = -s.size.width;
    }
    if (s.size.height < 0) {
        s.origin.y += s.size.height;
        s.size.height = -s.size.height;
    }
    return s;
}

// Every edge and centre reading standardizes first, so MinX of {10, 0, -4, 1} is 6 and its MaxX is
// 10.
CGFloat CGRectGetMinX(const CGRect& r) { return CGRectStandardize(r).origin.x; }
CGFloat CGRectGetMinY(const CGRect& r) { return CGRectStandardize(r).origin.y; }
CGFloat CGRectGetMaxX(const CGRect& r) {
    CGRect s = CGRectStandardize(r);
    return s.origin.x + s.size.width;
}
CGFloat CGRectGetMaxY(const CGRect& r) {
    CGRect s = CGRectStandardize(r);
    return s.origin.y + s.size.height;
}
CGFloat CGRectGetMidX(const CGRect& r) {
    CGRect s = CGRectStandardize(r);
    return s.origin.x + s.size.width / 2;
}
CGFloat CGRectGetMidY(const CGRect& r) {
    CGRect s = CGRectStandardize(r);
    return s.origin.y + s.size.height / 2;
}
// Absolute values, taken without standardizing, which agree with the standardized size.
CGFloat CGRectGetWidth(const CGRect& r) { return std::fabs(r.size.width); }
CGFloat CGRectGetHeight(const CGRect& r) { return std::fabs(r.size.height); }

bool CGRectIsNull(const CGRect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }

// A negative size alone is not empty; only null or an exactly zero width or height is.
bool CGRectIsEmpty(const CGRect& r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }

// Positive dx and dy shrink the rectangle from both sides: {0, 0, 10, 10} inset by 2, 3 gives {2,
// 3, 6, 4}. Insetting past the size returns null rather than a negative rectangle, while reaching
// exactly zero is kept.
CGRect CGRectInset(const CGRect& r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) return CGRectNull;
    CGRect s = CGRectStandardize(r);
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    if (s.size.width < 0 || s.size.height < 0) return CGRectNull;
    return s;
}

// The result is standardized even when the input was not.
CGRect CGRectOffset(const CGRect& r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) return CGRectNull;
    CGRect s = CGRectStandardize(r);
    s.origin.x += dx;
    s.origin.y += dy;
    return s;
}

// Null acts as the identity here. Otherwise the result is the bounding box of both rectangles: {0,
// 0, 2, 2} with {5, 5, 1, 1} gives {0, 0, 6, 6}.
CGRect CGRectUnion(const CGRect& a, const CGRect& b) {
    if (CGRectIsNull(a)) return CGRectStandardize(b);
    if (CGRectIsNull(b)) return CGRectStandardize(a);
    CGFloat x0 = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
    CGFloat y0 = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Only a negative overlap is null, so rectangles that merely touch give a zero-size rectangle: {0,
// 0, 2, 2} and {2, 0, 2, 2} give {2, 0, 0, 2}.
CGRect CGRectIntersection(const CGRect& a, const CGRect& b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
    CGFloat x0 = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    CGFloat y0 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    if (x1 < x0 || y1 < y0) return CGRectNull;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Zero-size overlaps count as empty, so touching rectangles do not intersect.
bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) { return !CGRectIsEmpty(CGRectIntersection(a, b)); }

// Half-open on the max edges: {0, 0, 10, 10} contains (0, 0) but not (10, 5).
bool CGRectContainsPoint(const CGRect& r, const CGPoint& p) {
    if (CGRectIsNull(r)) return false;
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) && p.y < CGRectGetMaxY(r);
}

// Inclusive on every edge, so a rectangle contains itself; null on either side gives false.
bool CGRectContainsRect(const CGRect& outer, const CGRect& inner) {
    if (CGRectIsNull(outer) || CGRectIsNull(inner)) return false;
    return CGRectGetMinX(inner) >= CGRectGetMinX(outer) && CGRectGetMinY(inner) >= CGRectGetMinY(outer) &&
           CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

// Rounds outwards to whole numbers: {0.5, 1.2, 2, 2} spans 0.5 to 2.5 and 1.2 to 3.2, so it
// becomes {0, 1, 3, 3}.
CGRect CGRectIntegral(const CGRect& r) {
    if (CGRectIsNull(r)) return CGRectNull;
    CGFloat x0 = std::floor(CGRectGetMinX(r));
    CGFloat y0 = std::floor(CGRectGetMinY(r));
    CGFloat x1 = std::ceil(CGRectGetMaxX(r));
    CGFloat y1 = std::ceil(CGRectGetMaxY(r));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Any two null rectangles are equal whatever their sizes; others are compared after standardizing,
// so {10, 0, -4, 1} equals {6, 0, 4, 1}.
bool CGRectEqualToRect(const CGRect& a, const CGRect& b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectIsNull(a) && CGRectIsNull(b);
    return CGRectStandardize(a) == CGRectStandardize(b);
}
bool CGPointEqualToPoint(const CGPoint& a, const CGPoint& b) { return a == b; }
bool CGSizeEqualToSize(const CGSize& a, const CGSize& b) { return a == b; }

// Moves the origin by left and top and shrinks each axis by both of its insets, without
// standardizing or checking for null, so oversized insets leave a negative width or height.
CGRect UIEdgeInsetsInsetRect(const CGRect& r, const UIEdgeInsets& i) {
    return CGRectMake(r.origin.x + i.left, r.origin.y + i.top, r.size.width - i.left - i.right,
                      r.size.height - i.top - i.bottom);
}

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty) {
    return {a, b, c, d, tx, ty};
}
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
// Rotating (1, 0) by pi/2 with this matrix gives (0, 1).
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
    CGFloat c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

// Product t1 times t2 of the row-vector matrices, so the result sends a point through t1 and then
// t2: translating by (1, 0) and then scaling by 2 sends (0, 0) to (2, 0).
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// The new step is placed in front, so it acts on points before t: Translate(MakeScale(2, 2), 1, 0)
// sends (0, 0) to (2, 0).
CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty) {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy) {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle) {
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

// A zero or non-finite determinant returns the transform unchanged. Otherwise, for example, scale
// 2 with tx 4 inverts to scale 0.5 with tx -2.
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
    CGFloat det = t.a * t.d - t.b * t.c;
    if (det == 0 || !std::isfinite(det)) return t;
    CGAffineTransform r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    // The translation is the original one, carried through the inverted linear part and negated,
    // so that applying t and then r brings every point back.
    r.tx = -(t.tx * r.a + t.ty * r.c);
    r.ty = -(t.tx * r.b + t.ty * r.d);
    return r;
}

bool CGAffineTransformIsIdentity(const CGAffineTransform& t) { return t == CGAffineTransformIdentity; }
bool CGAffineTransformEqualToTransform(const CGAffineTransform& a, const CGAffineTransform& b) { return a == b; }

CGPoint CGPointApplyAffineTransform(const CGPoint& p, const CGAffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
// Only the linear part applies, because a size is treated as a vector; tx and ty are ignored, and
// a rotation can make the components negative.
CGSize CGSizeApplyAffineTransform(const CGSize& s, const CGAffineTransform& t) {
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

// Takes the bounding box of the four transformed corners, so a rotation can enlarge the result:
// {0, 0, 2, 1} rotated by pi/2 gives about {-1, 0, 1, 2}.
CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t) {
    if (CGRectIsNull(r)) return CGRectNull;
    CGRect s = CGRectStandardize(r);
    CGPoint pts[4] = {CGPointApplyAffineTransform(s.origin, t),
                      CGPointApplyAffineTransform({s.origin.x + s.size.width, s.origin.y}, t),
                      CGPointApplyAffineTransform({s.origin.x, s.origin.y + s.size.height}, t),
                      CGPointApplyAffineTransform({s.origin.x + s.size.width, s.origin.y + s.size.height}, t)};
    CGFloat x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const auto& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// The translation sits in the fourth row (m41 to m43), in the same row-vector layout that
// CATransform3DMakeAffineTransform uses for tx and ty.
CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz) {
    CATransform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz) {
    CATransform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

// Rotates by angle about the axis (x, y, z), which is normalized first; a zero-length axis returns
// the identity instead of dividing by zero.
CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    CGFloat len = std::sqrt(x * x + y * y + z * z);
    if (len == 0) return CATransform3DIdentity;
    x /= len;
    y /= len;
    z /= len;
    CGFloat c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    CATransform3D r;
    r.m11 = t * x * x + c;
    r.m12 = t * x * y + s * z;
    r.m13 = t * x * z - s * y;
    r.m21 = t * x * y - s * z;
    r.m22 = t * y * y + c;
    r.m23 = t * y * z + s * x;
    r.m31 = t * x * z + s * y;
    r.m32 = t * y * z - s * x;
    r.m33 = t * z * z + c;
    return r;
}

// Row-by-column product a times b, so, as with the affine Concat, the result applies a first and
// then b.
CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b) {
    const CGFloat A[4][4] = {{a.m11, a.m12, a.m13, a.m14},
                             {a.m21, a.m22, a.m23, a.m24},
                             {a.m31, a.m32, a.m33, a.m34},
                             {a.m41, a.m42, a.m43, a.m44}};
    const CGFloat B[4][4] = {{b.m11, b.m12, b.m13, b.m14},
                             {b.m21, b.m22, b.m23, b.m24},
                             {b.m31, b.m32, b.m33, b.m34},
                             {b.m41, b.m42, b.m43, b.m44}};
    CGFloat R[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            R[i][j] = 0;
            for (int k = 0; k < 4; ++k) R[i][j] += A[i][k] * B[k][j];
        }
    return {R[0][0], R[0][1], R[0][2], R[0][3], R[1][0], R[1][1], R[1][2], R[1][3],
            R[2][0], R[2][1], R[2][2], R[2][3], R[3][0], R[3][1], R[3][2], R[3][3]};
}

// As in the affine versions, the new step is concatenated in front of t.
CATransform3D CATransform3DTranslate(const CATransform3D& t, CGFloat tx, CGFloat ty, CGFloat tz) {
    return CATransform3DConcat(CATransform3DMakeTranslation(tx, ty, tz), t);
}
CATransform3D CATransform3DScale(const CATransform3D& t, CGFloat sx, CGFloat sy, CGFloat sz) {
    return CATransform3DConcat(CATransform3DMakeScale(sx, sy, sz), t);
}
CATransform3D CATransform3DRotate(const CATransform3D& t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    return CATransform3DConcat(CATransform3DMakeRotation(angle, x, y, z), t);
}

bool CATransform3DIsIdentity(const CATransform3D& t) { return t == CATransform3DIdentity; }

// Requires the z and perspective entries to be those of the identity. That leaves only m11, m12,
// m21, m22, m41 and m42 free, the six entries that CATransform3DGetAffineTransform reads.
bool CATransform3DIsAffine(const CATransform3D& t) {
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 &&
           t.m34 == 0 && t.m43 == 0 && t.m44 == 1;
}

CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform& a) {
    CATransform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

// Every other entry is dropped, so a non-affine transform loses its z and perspective parts.
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t) {
    return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

std::string formatCGFloat(CGFloat v) {
    if (v == 0) return "0";  // also folds -0
    char buf[64];
    // With no format given, to_chars writes the shortest text that reads back to the same value,
    // so 0.1 prints as "0.1".
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string NSStringFromCGPoint(const CGPoint& p) { return "{" + formatCGFloat(p.x) + ", " + formatCGFloat(p.y) + "}"; }
std::string NSStringFromCGSize(const CGSize& s) {
    return "{" + formatCGFloat(s.width) + ", " + formatCGFloat(s.height) + "}";
}
std::string NSStringFromCGRect(const CGRect& r) {
    return "{" + NSStringFromCGPoint(r.origin) + ", " + NSStringFromCGSize(r.size) + "}";
}
std::string NSStringFromCGAffineTransform(const CGAffineTransform& t) {
    return "[" + formatCGFloat(t.a) + ", " + formatCGFloat(t.b) + ", " + formatCGFloat(t.c) + ", " +
           formatCGFloat(t.d) + ", " + formatCGFloat(t.tx) + ", " + formatCGFloat(t.ty) + "]";
}
// Printed in top, left, bottom, right order.
std::string NSStringFromUIEdgeInsets(const UIEdgeInsets& i) {
    return "{" + formatCGFloat(i.top) + ", " + formatCGFloat(i.left) + ", " + formatCGFloat(i.bottom) + ", " +
           formatCGFloat(i.right) + "}";
}

namespace {
// Every number in the text, in order (the platform reads its forms loosely too).
std::vector<CGFloat> numbersIn(std::string_view s) {
    // Starts at each sign, digit or dot and lets strtod read as far as it can. Where strtod reads
    // nothing, as for a lone "-" or ".", the scan moves on one character. "{1, -2.5}" gives 1 and
    // -2.5, and exponents such as "1e3" are read whole.
    std::vector<CGFloat> out;
    // Copied because strtod needs a terminated string, which a string_view need not be.
    std::string buf(s);
    const char* p = buf.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            double v = std::strtod(p, &end);
            if (end != p) {
                out.push_back(v);
                p = end;
                continue;
            }
        }
        ++p;
    }
    return out;
}
}  // namespace

// Fewer than two numbers give the zero point; extra numbers are ignored, so "{3, 4, 5}" gives {3,
// 4}.
CGPoint CGPointFromString(std::string_view s) {
    auto n = numbersIn(s);
    if (n.size() < 2) return {};
    return {n[0], n[1]};
}
CGSize CGSizeFromString(std::string_view s) {
    auto n = numbersIn(s);
    if (n.size() < 2) return {};
    return {n[0], n[1]};
}
// Reads four numbers in origin-then-size order; with fewer, the result is the zero rectangle, and
// negative sizes are kept as written.
CGRect CGRectFromString(std::string_view s) {
    auto n = numbersIn(s);
    if (n.size() < 4) return {};
    return CGRectMake(n[0], n[1], n[2], n[3]);
}

}  // namespace platform::ui
