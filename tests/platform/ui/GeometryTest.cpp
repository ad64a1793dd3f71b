/*
 * Checks the geometry helpers for rectangles, points, affine and 3D transforms and their text
 * forms against values worked out by hand. expectRect compares each of a rectangle's four numbers
 * within 1e-9, which absorbs floating-point rounding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Geometry.h"

using namespace platform::ui;

namespace {
constexpr double kPi = 3.14159265358979323846;

void expectRect(const CGRect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.origin.x, x, 1e-9);
    EXPECT_NEAR(r.origin.y, y, 1e-9);
    EXPECT_NEAR(r.size.width, w, 1e-9);
    EXPECT_NEAR(r.size.height, h, 1e-9);
}
}  // namespace

TEST(Geometry, RectOperations) {
    CGRect r = CGRectMake(10, 20, 100, 50);
    // The inset applies to both sides: x 10+10 = 20, width 100-2*10 = 80.
    expectRect(CGRectInset(r, 10, 5), 20, 25, 80, 40);
    expectRect(CGRectInset(r, -5, -5), 5, 15, 110, 60);
    // An inset of 60 on each side of a 100-wide rectangle leaves width -20, giving the null
    // rectangle.
    EXPECT_TRUE(CGRectIsNull(CGRectInset(r, 60, 0)));  // inset past the middle
    expectRect(CGRectOffset(r, -10, 5), 0, 25, 100, 50);
    // The union runs from (0,0) to r's far corner (110,70).
    expectRect(CGRectUnion(r, CGRectMake(0, 0, 5, 5)), 0, 0, 110, 70);
    expectRect(CGRectUnion(CGRectNull, r), 10, 20, 100, 50);
    // The overlap spans x 50 to 110 (60 wide) and y 20 to 30 (10 high).
    expectRect(CGRectIntersection(r, CGRectMake(50, 0, 100, 30)), 50, 20, 60, 10);
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(r, CGRectMake(200, 200, 5, 5))));
    EXPECT_FALSE(CGRectIntersectsRect(r, CGRectMake(110, 20, 5, 5)));  // touching edges only
    // Edges round outward: minX 0.5 to 0, maxX 10.6 to 11, minY 1.2 to 1, maxY 3.5 to 4, height 3.
    expectRect(CGRectIntegral(CGRectMake(0.5, 1.2, 10.1, 2.3)), 0, 1, 11, 3);
    // A negative size is standardized by edge readers and operations.
    CGRect neg = CGRectMake(10, 10, -4, -6);
    EXPECT_DOUBLE_EQ(CGRectGetMinX(neg), 6);
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(neg), 10);
    // The rectangle is standardized: x 10-4 = 6, y 10-6 = 4, size 4 x 6.
    expectRect(CGRectOffset(neg, 0, 0), 6, 4, 4, 6);
}

TEST(Geometry, ContainsUsesHalfOpenEdges) {
    CGRect r = CGRectMake(0, 0, 10, 10);
    EXPECT_TRUE(CGRectContainsPoint(r, {0, 0}));
    EXPECT_TRUE(CGRectContainsPoint(r, {9.99, 9.99}));
    EXPECT_FALSE(CGRectContainsPoint(r, {10, 5}));
    EXPECT_FALSE(CGRectContainsPoint(CGRectNull, {0, 0}));
    EXPECT_TRUE(CGRectContainsRect(r, CGRectMake(2, 2, 8, 8)));
    EXPECT_FALSE(CGRectContainsRect(r, CGRectMake(2, 2, 9, 8)));
    // Insets are top 1, left 2, bottom 3, right 4: x 2, y 1, width 10-2-4 = 4, height 10-1-3 = 6.
    expectRect(UIEdgeInsetsInsetRect(r, UIEdgeInsetsMake(1, 2, 3, 4)), 2, 1, 4, 6);
}

TEST(Geometry, AffineTransformsComposeInPlatformOrder) {
    // Translate applied before the existing scale: the translation is scaled too.
    CGAffineTransform t = CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 3), 10, 10);
    CGPoint p = CGPointApplyAffineTransform({1, 1}, t);
    // (1+10)*2 = 22 and (1+10)*3 = 33: the translation is applied first, then the scale.
    EXPECT_DOUBLE_EQ(p.x, 22);
    EXPECT_DOUBLE_EQ(p.y, 33);
    CGAffineTransform r = CGAffineTransformMakeRotation(kPi / 2);
    CGPoint q = CGPointApplyAffineTransform({1, 0}, r);
    EXPECT_NEAR(q.x, 0, 1e-12);
    EXPECT_NEAR(q.y, 1, 1e-12);
    CGAffineTransform inv = CGAffineTransformInvert(t);
    CGPoint back = CGPointApplyAffineTransform(p, inv);
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
    // A singular transform is returned unchanged.
    EXPECT_EQ(CGAffineTransformInvert(CGAffineTransformMakeScale(0, 1)), CGAffineTransformMakeScale(0, 1));
    // A quarter turn maps (x,y) to (-y,x), so the 10 x 20 rectangle covers x -20 to 0 and y 0 to
    // 10.
    expectRect(CGRectApplyAffineTransform(CGRectMake(0, 0, 10, 20), r), -20, 0, 20, 10);
}

TEST(Geometry, Transform3DAffinePart) {
    CATransform3D rot = CATransform3DMakeRotation(kPi, 0, 0, 1);
    CGAffineTransform a = CATransform3DGetAffineTransform(rot);
    EXPECT_NEAR(a.a, -1, 1e-12);
    EXPECT_NEAR(a.d, -1, 1e-12);
    EXPECT_TRUE(CATransform3DIsAffine(rot));
    CATransform3D s = CATransform3DMakeAffineTransform(CGAffineTransformMakeScale(0.1, 0.1));
    EXPECT_EQ(CATransform3DGetAffineTransform(s), CGAffineTransformMakeScale(0.1, 0.1));
    // Scales of 2 and 0.5 multiply to 1, so the product is exactly the identity.
    EXPECT_TRUE(CATransform3DIsIdentity(
        CATransform3DConcat(CATransform3DMakeScale(2, 2, 1), CATransform3DMakeScale(0.5, 0.5, 1))));
}

TEST(Geometry, TextForms) {
    EXPECT_EQ(NSStringFromCGPoint({0, 0.4}), "{0, 0.4}");
    EXPECT_EQ(NSStringFromCGRect(CGRectMake(1, 2, 27.5, -3)), "{{1, 2}, {27.5, -3}}");
    EXPECT_EQ(CGPointFromString("{320, 1.2}"), (CGPoint{320, 1.2}));
    EXPECT_EQ(CGRectFromString(NSStringFromCGRect(CGRectMake(1, 2, 3, 4))), CGRectMake(1, 2, 3, 4));
    // Text that does not parse gives the zero point.
    EXPECT_EQ(CGPointFromString("garbage"), CGPointZero);
}
