/*
 * Checks that view content is placed and drawn as expected: content-mode rectangles for an image
 * in its bounds, the image view's default frame, the activity indicator's sizes, hiding and
 * rendered pixels, clamping of progress and colour components, and arc geometry in CGPath. Each
 * test runs under the shared UI test fixture, and expectRect compares a rectangle's four values
 * within a tolerance, printing the rectangle when a check fails.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/CALayer.h"
#include "platform/ui/CGPath.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIProgressView.h"
#include "platform/ui/ViewTree.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace platform::ui;
using tvapp::test::UiTest;

namespace {
constexpr double kPi = 3.14159265358979323846;

// Checks the four values one at a time so a failure names the component that is off; the default
// tolerance allows only rounding error.
void expectRect(const CGRect& r, double x, double y, double w, double h, double tol = 1e-9) {
    EXPECT_NEAR(r.origin.x, x, tol) << NSStringFromCGRect(r);
    EXPECT_NEAR(r.origin.y, y, tol) << NSStringFromCGRect(r);
    EXPECT_NEAR(r.size.width, w, tol) << NSStringFromCGRect(r);
    EXPECT_NEAR(r.size.height, h, tol) << NSStringFromCGRect(r);
}
}  // namespace

using ContentTest = UiTest;

TEST_F(ContentTest, ContentModeTable) {
    // A 200 x 100 image in 100 x 100 bounds.
    struct Case {
        UIViewContentMode mode;
        CGRect expected;
    };
    const Case cases[] = {
        {UIViewContentModeScaleToFill, CGRectMake(0, 0, 100, 100)},
        {UIViewContentModeScaleAspectFit, CGRectMake(0, 25, 100, 50)},
        {UIViewContentModeScaleAspectFill, CGRectMake(-50, 0, 200, 100)},
        {UIViewContentModeCenter, CGRectMake(-50, 0, 200, 100)},
        {UIViewContentModeTop, CGRectMake(-50, 0, 200, 100)},
        {UIViewContentModeBottomRight, CGRectMake(-100, 0, 200, 100)},
        {UIViewContentModeLeft, CGRectMake(0, 0, 200, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CGRect r = contentModeRect(c.mode, {200, 100}, CGRectMake(0, 0, 100, 100));
        expectRect(r, c.expected.origin.x, c.expected.origin.y, c.expected.size.width, c.expected.size.height);
    }
    auto view = UIImageView::createWithImage(UIImage::imageWithCGImage(CGImage::create(30, 20)));
    // Created from an image, the view's frame takes the image's 30 x 20 size at the origin.
    expectRect(view->frame(), 0, 0, 30, 20);
    EXPECT_FALSE(view->isUserInteractionEnabled());
    EXPECT_NE(ViewTree::line(*view).find("image={30, 20}"), std::string::npos);
}

TEST_F(ContentTest, ActivityIndicatorHidesWhenStopped) {
    auto spinner = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhite);
    // The white style gives a 20 x 20 frame and the large white style gives 37 x 37; the view
    // starts stopped, so it starts hidden.
    expectRect(spinner->frame(), 0, 0, 20, 20);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    spinner->setHidesWhenStopped(false);
    // Turning hidesWhenStopped off shows the stopped spinner at once.
    EXPECT_FALSE(spinner->isHidden());
    expectRect(UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhiteLarge)->frame(), 0, 0, 37, 37);
}

// In a frame larger than its style's size the spinner keeps that size, in the middle: a frame
// placed just beside a note leaves the room around the spinner free.
TEST_F(ContentTest, ActivityIndicatorDrawsAtItsStyleSizeInTheMiddleOfALargerFrame) {
    struct Case {
        UIActivityIndicatorViewStyle style;
        int side;
    };
    for (const Case c :
         {Case{UIActivityIndicatorViewStyleWhite, 20}, Case{UIActivityIndicatorViewStyleWhiteLarge, 37}}) {
        SCOPED_TRACE(c.side);
        constexpr int kFrame = 60;
        auto spinner = UIActivityIndicatorView::create(CGRectMake(0, 0, kFrame, kFrame));
        spinner->setActivityIndicatorViewStyle(c.style);
        spinner->startAnimating();
        auto ctx = CairoContext::createForUIKit({kFrame, kFrame}, 1);
        spinner->layer()->renderInContext(*ctx);
        const auto image = ctx->makeImage();
        // The allowed square is [low, high); for side 37, low = 23 / 2 = 11 and high = 98 / 2 =
        // 49, so odd sides get one pixel of slack for the half-pixel centre.
        const int low = (kFrame - c.side) / 2, high = (kFrame + c.side + 1) / 2;
        int inside = 0, outside = 0;
        for (int y = 0; y < kFrame; ++y)
            for (int x = 0; x < kFrame; ++x) {
                if (image->pixelAt(x, y).a == 0) continue;
                // Counts only drawn pixels (nonzero alpha), split by whether they fall in the
                // centred style-sized square.
                ++(x >= low && x < high && y >= low && y < high ? inside : outside);
            }
        EXPECT_GT(inside, 0) << "the spokes are drawn";
        EXPECT_EQ(outside, 0) << "nothing beyond the style's size";
    }
}

TEST_F(ContentTest, ProgressIsClamped) {
    auto bar = UIProgressView::create(UIProgressViewStyleDefault);
    // The default style fixes the bar's height at 9.
    EXPECT_EQ(bar->frame().size.height, 9);
    bar->setProgress(1.5);
    // Values outside 0 to 1 are clamped on set, and the animated setter clamps too.
    EXPECT_EQ(bar->progress(), 1);
    bar->setProgress(-1, true);
    EXPECT_EQ(bar->progress(), 0);
}

TEST_F(ContentTest, ColoursKeepTheirComponentCount) {
    auto grey = UIColor::colorWithWhite(0.8, 1);
    auto rgb = UIColor::colorWithRed(0.1, 0.2, 1.5, 0.5);
    // A white colour keeps two components (white, alpha) and an RGB colour keeps four, so a grey
    // is not widened to RGB.
    EXPECT_EQ(grey->numberOfComponents(), 2u);
    EXPECT_EQ(rgb->numberOfComponents(), 4u);
    EXPECT_EQ(rgb->blue(), 1);  // clamped
    EXPECT_EQ(grey->description(), "UIDeviceWhiteColorSpace 0.8 1");
    // sameColor compares the colour values, so clear equals white 0 with alpha 0, and a null
    // colour never matches.
    EXPECT_TRUE(sameColor(UIColor::clearColor(), UIColor::colorWithWhite(0, 0)));
    EXPECT_FALSE(sameColor(grey, nullptr));
    // Changing alpha keeps the grey in its two-component form.
    EXPECT_EQ(grey->colorWithAlphaComponent(0.3)->numberOfComponents(), 2u);
}

TEST_F(ContentTest, PathArcs) {
    // A full circle.
    CGPath circle;
    circle.addArc({50, 50}, 10, 0, 2 * kPi, false);
    expectRect(circle.boundingBox(), 40, 40, 20, 20, 1e-6);
    EXPECT_TRUE(circle.containsPoint({50, 50}));
    // (41, 41) lies about 12.7 from the centre, outside the radius of 10, although it is inside
    // the bounding box.
    EXPECT_FALSE(circle.containsPoint({41, 41}));
    // "Clockwise" runs towards decreasing angles: from 0 to pi/2 the long way round.
    CGPath longWay;
    longWay.addArc({0, 0}, 10, 0, kPi / 2, true);
    // Going the long way from angle 0 to pi/2 passes through angle pi, so the box reaches x = -10.
    EXPECT_NEAR(longWay.boundingBox().origin.x, -10, 1e-6);
    EXPECT_NEAR(longWay.currentPoint().y, 10, 1e-9);
    // A rounded corner made with arcs to points ends on the next side's middle.
    CGPath rounded;
    CGRect r = CGRectMake(0, 0, 100, 40);
    rounded.moveToPoint({0, 20});
    rounded.addArcToPoint({0, 0}, {50, 0}, 5);
    // The corner arc of radius 5 at (0, 0) is tangent to the top edge at x = 5, so the path stops
    // there rather than at the corner.
    EXPECT_NEAR(rounded.currentPoint().x, 5, 1e-9);
    EXPECT_NEAR(rounded.currentPoint().y, 0, 1e-9);
    rounded.addArcToPoint({100, 0}, {100, 20}, 5);
    rounded.addArcToPoint({100, 40}, {50, 40}, 5);
    rounded.addArcToPoint({0, 40}, {0, 20}, 5);
    rounded.closeSubpath();
    expectRect(rounded.boundingBox(), 0, 0, 100, 40, 1e-6);
    // (0.5, 0.5) is inside the bounding box but cut off by the rounded corner.
    EXPECT_FALSE(rounded.containsPoint({0.5, 0.5}));
    EXPECT_TRUE(rounded.containsPoint({50, 20}));
    EXPECT_TRUE(CGRectContainsRect(CGRectInset(r, -1, -1), rounded.boundingBox()));
    // Collinear points give a plain line.
    CGPath line;
    line.moveToPoint({0, 0});
    line.addArcToPoint({5, 0}, {10, 0}, 3);
    // When the three points are collinear there is no corner to round, so a plain line is appended
    // instead of an arc.
    EXPECT_EQ(line.elements().back().kind, CGPathElement::AddLineToPoint);
}
