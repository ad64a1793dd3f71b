/*
 * Checks the image helpers and drawing functions against bitmaps built pixel by pixel, so each
 * expected colour traces back to a known source pixel. The bitmap helper writes premultiplied
 * 32-bit words straight into a CGImage's buffer and wraps it in a UIImage with a chosen
 * orientation. The pixel helper reads colours back through the CGImage's pixelAt, and EXPECT_PIXEL
 * compares them within a small tolerance. Each test builds its input, runs one helper, then
 * samples pixels chosen to tell the expected layout from likely wrong ones: marker rows, borders,
 * clear corners.
 */
#include "src/common/ext/UIImageAdditions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "platform/ui/CGContext.h"
#include "platform/ui/UIGraphics.h"
#include "src/common/ext/DrawingFunctions.h"

namespace {

using namespace platform::ui;
using namespace common::ext;

// Only opaque colours and a fully clear one, since bitmap premultiplies and clear then stores all
// zero channels.
constexpr RGBA8 kRed{255, 0, 0, 255};
constexpr RGBA8 kGreen{0, 255, 0, 255};
constexpr RGBA8 kBlue{0, 0, 255, 255};
constexpr RGBA8 kWhite{255, 255, 255, 255};
constexpr RGBA8 kBlack{0, 0, 0, 255};
constexpr RGBA8 kClear{0, 0, 0, 0};

// Formats a pixel as r,g,b,a for failure messages, e.g. kRed gives 255,0,0,255.
std::string text(RGBA8 p) {
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// A bitmap whose pixel (x, y) is paint(x, y) (opaque or clear colours only).
UIImageRef bitmap(int width, int height, const std::function<RGBA8(int, int)>& paint,
                  UIImageOrientation orientation = UIImageOrientationUp) {
    // Rows step by bytesPerRow rather than 4 * width, so the loop does not assume rows are packed
    // without padding.
    CGImageRef cg = CGImage::create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBA8 p = paint(x, y);
            // Alpha goes in the top byte and red, green, blue below it, each premultiplied as
            // channel * alpha / 255: kRed packs to 0xFFFF0000 and kClear to 0. memcpy stores the
            // word in the machine's byte order.
            const uint32_t word = uint32_t(p.a) << 24 | uint32_t(p.r * p.a / 255) << 16 |
                                  uint32_t(p.g * p.a / 255) << 8 | uint32_t(p.b * p.a / 255);
            std::memcpy(cg->mutableData() + cg->bytesPerRow() * y + 4 * x, &word, 4);
        }
    }
    // Scale 1 makes size() in points equal the pixel size; the orientation is passed along with
    // pixels painted unrotated.
    return UIImage::imageWithCGImage(cg, 1, orientation);
}

UIImageRef solid(int width, int height, RGBA8 color) {
    return bitmap(width, height, [color](int, int) { return color; });
}

// Reads the backing CGImage directly, so it sees stored pixels, with no orientation or scale
// applied.
RGBA8 pixel(const UIImageRef& image, int x, int y) { return image->CGImage()->pixelAt(x, y); }

// Every channel, alpha included, must be within the tolerance, which absorbs rounding in
// premultiplied or redrawn pixels.
bool near(RGBA8 a, RGBA8 b, int tolerance = 3) {
    auto close = [tolerance](int x, int y) { return std::abs(x - y) <= tolerance; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// On failure, prints the coordinates and the actual colour, read a second time for the message.
#define EXPECT_PIXEL(image, x, y, expected) \
    EXPECT_TRUE(near(pixel(image, x, y), expected)) << "(" << x << "," << y << ") is " << text(pixel(image, x, y))

// cropToScale is expected to keep the largest centred part with width / height equal to the ratio:
// 200 x 100 at ratio 1 drops (200 - 100) / 2 = 50 columns on each side, keeping columns 50..149.
TEST(UIImageAdditionsTest, CropToScaleKeepsTheCentredPart) {
    // 200 x 100 with marker columns at x = 50 (red) and x = 149 (blue): the middle 100 x 100.
    const UIImageRef wide = bitmap(200, 100, [](int x, int) { return x == 50 ? kRed : x == 149 ? kBlue : kGreen; });
    const UIImageRef square = cropToScale(wide, 1);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), CGSizeMake(100, 100));
    EXPECT_PIXEL(square, 0, 0, kRed);
    EXPECT_PIXEL(square, 0, 99, kRed);
    // (1, 50) is just right of the red column, so green there shows the crop is not off by one.
    EXPECT_PIXEL(square, 1, 50, kGreen);
    EXPECT_PIXEL(square, 99, 99, kBlue);

    // A tall one loses rows: marker rows 50 and 149 become the top and bottom.
    const UIImageRef tall = bitmap(100, 200, [](int, int y) { return y == 50 ? kRed : y == 149 ? kBlue : kGreen; });
    // 100 x 200 at ratio 1 drops 50 rows above and 50 below, keeping rows 50..149.
    const UIImageRef cropped = cropToScale(tall, 1);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->size(), CGSizeMake(100, 100));
    EXPECT_PIXEL(cropped, 10, 0, kRed);
    EXPECT_PIXEL(cropped, 10, 99, kBlue);

    // Ratio 2 on 200 x 100 is the whole image.
    EXPECT_EQ(cropToScale(wide, 2)->size(), CGSizeMake(200, 100));
    // A null image is expected to give a null result.
    EXPECT_FALSE(cropToScale(nullptr, 1));
}

TEST(UIImageAdditionsTest, CropToRectTakesBitmapPixelsAndNothingOutside) {
    const UIImageRef image = bitmap(4, 4, [](int x, int y) { return x == 2 && y == 1 ? kRed : kGreen; });
    // The rect is in bitmap pixels: origin (2, 1) makes the red pixel at (2, 1) the part's (0, 0).
    const UIImageRef part = cropToRect(image, CGRectMake(2, 1, 2, 2));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), CGSizeMake(2, 2));
    EXPECT_PIXEL(part, 0, 0, kRed);
    EXPECT_PIXEL(part, 1, 1, kGreen);
    // A rect wholly outside the 4 x 4 bitmap gives no image.
    EXPECT_FALSE(cropToRect(image, CGRectMake(10, 10, 2, 2)));
}

struct OrientationCase {
    UIImageOrientation orientation;
    int width, height;  // of the upright copy
    int redX, redY;     // where the red corner lands
};

TEST(UIImageAdditionsTest, FixOrientationTurnsEveryOrientationUpright) {
    // A 4 x 2 bitmap, red at its first pixel. As in EXIF, left-mirrored is the transpose and
    // right-mirrored the transverse.
    const OrientationCase cases[] = {
        {UIImageOrientationDown, 4, 2, 3, 1},          {UIImageOrientationLeft, 2, 4, 0, 3},
        {UIImageOrientationRight, 2, 4, 1, 0},         {UIImageOrientationUpMirrored, 4, 2, 3, 0},
        {UIImageOrientationDownMirrored, 4, 2, 0, 1},  {UIImageOrientationLeftMirrored, 2, 4, 0, 0},
        {UIImageOrientationRightMirrored, 2, 4, 1, 3},
    };
    // Each row is traced from the 4 x 2 stored pixels: Down turns by half, sending (0, 0) to (4 -
    // 1, 2 - 1) = (3, 1); Left is a quarter turn to 2 x 4, landing red at the bottom-left (0, 3).
    for (const OrientationCase& c : cases) {
        // Tags failures with the orientation's numeric value, as all cases share one set of
        // assertions.
        SCOPED_TRACE(int(c.orientation));
        const UIImageRef photo = bitmap(
            4, 2, [](int x, int y) { return x == 0 && y == 0 ? kRed : kBlue; }, c.orientation);
        const UIImageRef upright = fixOrientation(photo);
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->imageOrientation(), UIImageOrientationUp);
        // ASSERT rather than EXPECT on size, so the pixel loop below never reads outside the copy.
        ASSERT_EQ(upright->CGImage()->width(), c.width);
        ASSERT_EQ(upright->CGImage()->height(), c.height);
        // Every pixel is checked, so a stray second red pixel or a turn in the wrong direction
        // fails, not only a wrong corner.
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) EXPECT_PIXEL(upright, x, y, (x == c.redX && y == c.redY ? kRed : kBlue));
        }
        // Drawing the photo upright (the image's own drawing) gives the same picture.
        UIGraphicsBeginImageContext(CGSizeMake(c.width, c.height));
        // Draws the still-oriented photo into a context of the upright size; its red corner must
        // land where fixOrientation put it, so both paths agree for every orientation.
        photo->drawInRect(CGRectMake(0, 0, c.width, c.height));
        const UIImageRef drawn = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        EXPECT_PIXEL(drawn, c.redX, c.redY, kRed);
    }
    const UIImageRef up = solid(4, 2, kBlue);
    // An image already Up is expected back as the same reference, not a redrawn copy.
    EXPECT_EQ(fixOrientation(up), up);
}

TEST(UIImageAdditionsTest, TintFillsTheImageAndLeavesTheOutsideClear) {
    // Left half opaque white, right half clear: the tint must take the colour only where the shape
    // has alpha.
    const UIImageRef shape = bitmap(4, 4, [](int x, int) { return x < 2 ? kWhite : kClear; });
    const UIImageRef tinted = imageWithColor(shape, UIColor::redColor());
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->size(), CGSizeMake(4, 4));
    EXPECT_PIXEL(tinted, 0, 0, kRed);
    EXPECT_PIXEL(tinted, 1, 3, kRed);
    // Only alpha is checked on the clear side, as a clear premultiplied pixel carries no colour.
    EXPECT_EQ(pixel(tinted, 2, 0).a, 0);
    EXPECT_EQ(pixel(tinted, 3, 3).a, 0);
    // Multiplying keeps the image's dark parts dark.
    const UIImageRef dark = imageWithColor(solid(2, 2, kBlack), UIColor::redColor());
    EXPECT_PIXEL(dark, 1, 1, kBlack);
}

TEST(UIImageAdditionsTest, SolidScaledAndTransparentImages) {
    // Components run 0..1, so (0, 0, 1, 1) is opaque blue, filling a 3 x 2 image.
    const UIImageRef solidImage = imageWithColor(UIColor::colorWithRed(0, 0, 1, 1), CGSizeMake(3, 2));
    ASSERT_TRUE(solidImage);
    EXPECT_EQ(solidImage->size(), CGSizeMake(3, 2));
    EXPECT_PIXEL(solidImage, 0, 0, kBlue);
    EXPECT_PIXEL(solidImage, 2, 1, kBlue);

    const UIImageRef halves = bitmap(2, 1, [](int x, int) { return x == 0 ? kRed : kBlue; });
    // 2 x 1 to 8 x 4 turns each source pixel into a 4 x 4 block; the far corners sit well away
    // from any blending at the seam near x = 4.
    const UIImageRef scaled = scaleToSize(halves, CGSizeMake(8, 4));
    EXPECT_EQ(scaled->size(), CGSizeMake(8, 4));
    EXPECT_PIXEL(scaled, 0, 0, kRed);
    EXPECT_PIXEL(scaled, 7, 3, kBlue);

    // Half of 255 is 127.5, so 128 within 2 allows either rounding; green is expected to stay 255
    // even at half alpha, so the channels read back are unpremultiplied.
    const UIImageRef faded = imageWithAlpha(solid(2, 2, kGreen), 0.5);
    EXPECT_NEAR(pixel(faded, 1, 1).a, 128, 2);
    EXPECT_EQ(pixel(faded, 1, 1).g, 255);
}

TEST(UIImageAdditionsTest, MaskLetsThroughWhereTheMaskIsDark) {
    // Black on the left two columns, white on the right: dark lets the red through, white makes it
    // clear.
    const UIImageRef mask = bitmap(4, 4, [](int x, int) { return x < 2 ? kBlack : kWhite; });
    const UIImageRef masked = maskWithImage(solid(4, 4, kRed), mask);
    ASSERT_TRUE(masked);
    EXPECT_PIXEL(masked, 0, 0, kRed);
    EXPECT_PIXEL(masked, 1, 3, kRed);
    EXPECT_EQ(pixel(masked, 3, 0).a, 0);
}

TEST(UIImageAdditionsTest, RoundedCornersWithAndWithoutBorder) {
    const UIImageRef picture = solid(20, 20, kGreen);
    // A target 20.7 points wide is expected to lose its fraction, giving 20 x 20.
    const UIImageRef bordered = imageWithCornerRadius(picture, 6, UIColor::redColor(), CGSizeMake(20.7, 20));
    ASSERT_TRUE(bordered);
    EXPECT_EQ(bordered->size(), CGSizeMake(20, 20));  // whole points
    // (0, 0) and (19, 19) lie outside the radius-6 corner arcs.
    EXPECT_EQ(pixel(bordered, 0, 0).a, 0);            // rounded off
    EXPECT_EQ(pixel(bordered, 19, 19).a, 0);
    EXPECT_PIXEL(bordered, 10, 0, kRed);  // the border
    EXPECT_PIXEL(bordered, 0, 10, kRed);
    EXPECT_PIXEL(bordered, 10, 10, kGreen);
    // One row in from the top edge is already the picture, so the border is about one pixel wide.
    EXPECT_PIXEL(bordered, 10, 1, kGreen);

    // With no border colour, the edge midpoint shows the picture itself while the corners are
    // still rounded off.
    const UIImageRef plain = imageWithCornerRadius(picture, 6, nullptr, CGSizeMake(20, 20));
    EXPECT_EQ(pixel(plain, 0, 0).a, 0);
    EXPECT_PIXEL(plain, 10, 0, kGreen);
}

TEST(UIImageAdditionsTest, ShadowSitsOnTheOffsetSide) {
    const UIImageRef picture = solid(10, 10, kBlue);
    // Offset (4, 4): canvas 18 x 18, the picture at the origin, its shadow towards the far corner.
    const UIImageRef shadowed = imageWithShadowColor(picture, UIColor::blackColor(), CGSizeMake(4, 4));
    ASSERT_TRUE(shadowed);
    EXPECT_EQ(shadowed->size(), CGSizeMake(18, 18));
    EXPECT_PIXEL(shadowed, 1, 1, kBlue);
    // (12, 12) is past the 10 x 10 picture, so anything there is shadow: well above clear and with
    // little blue, i.e. dark rather than the picture.
    const RGBA8 shadow = pixel(shadowed, 12, 12);
    EXPECT_GT(shadow.a, 60) << text(shadow);
    EXPECT_LT(shadow.b, 40) << text(shadow);
    // Offset (-4, -4): the picture moves to (4, 4) and the shadow towards the origin.
    const UIImageRef other = imageWithShadowColor(picture, UIColor::blackColor(), CGSizeMake(6, 6), CGSizeMake(-4, -4));
    EXPECT_EQ(other->size(), CGSizeMake(14, 14));
    // With the negative offset the picture sits at (4, 4), so (8, 8) is inside it and (2, 2) is
    // shadow: black and partly opaque.
    EXPECT_PIXEL(other, 8, 8, kBlue);
    EXPECT_EQ(pixel(other, 2, 2).b, 0);
    EXPECT_GT(pixel(other, 2, 2).a, 60);
}

TEST(UIImageAdditionsTest, PlayButtonIsATriangleInTheInsetRectangle) {
    // The image spans from the origin to the rect's far corner, 10 + 20 by 0 + 20, so the 10
    // columns left of the rect stay clear.
    const UIImageRef play = playButtonWithColor(UIColor::whiteColor(), CGRectMake(10, 0, 20, 20));
    ASSERT_TRUE(play);
    EXPECT_EQ(play->size(), CGSizeMake(30, 20));  // from the origin to the far corner
    EXPECT_PIXEL(play, 16, 10, kWhite);           // inside, near the left side
    EXPECT_PIXEL(play, 24, 10, kWhite);           // towards the tip
    EXPECT_EQ(pixel(play, 26, 4).a, 0);           // above the slanted edge
    EXPECT_EQ(pixel(play, 5, 10).a, 0);           // left of the rectangle
}

TEST(DrawingFunctionsTest, RoundedRectPathStartsMidLeftAndStaysInTheRectangle) {
    const CGRect rect = CGRectMake(10, 20, 100, 40);
    // For rect (10, 20, 100, 40) the path must start at the left edge's midpoint, y = 20 + 40 / 2
    // = 40, and end by closing.
    const CGPathRef path = createRoundedRectPath(rect, 5);
    ASSERT_FALSE(path->isEmpty());
    const CGPathElement& first = path->elements().front();
    EXPECT_EQ(first.kind, CGPathElement::MoveToPoint);
    EXPECT_EQ(first.points[0], CGPointMake(10, 40));
    EXPECT_EQ(path->elements().back().kind, CGPathElement::CloseSubpath);
    // The bounding box equals the rect exactly, so the arcs neither bulge past nor fall short of
    // the edges.
    EXPECT_EQ(path->boundingBox(), rect);
    EXPECT_FALSE(path->containsPoint(CGPointMake(10.5, 20.5)));  // corner cut off
    EXPECT_TRUE(path->containsPoint(CGPointMake(15, 25)));
    // (60, 21) is one unit below the straight top edge, mid-way along it, so it is inside.
    EXPECT_TRUE(path->containsPoint(CGPointMake(60, 21)));
}

TEST(DrawingFunctionsTest, GradientColoursByComponentCount) {
    // The number of components picks the colour: one is grey, two are grey and alpha, three are
    // RGB with alpha 1, four are RGBA, none gives opaque black; each expected row below traces
    // one.
    const CGGradientRef gradient = createGradientWithColors(
        std::vector<std::vector<double>>{{0.2}, {0.3, 0.5}, {0.1, 0.2, 0.3}, {1, 0, 0, 0.4}, {}},
        {0, 0.25, 0.5, 0.75, 1});
    ASSERT_TRUE(gradient);
    const auto& stops = gradient->stops();
    ASSERT_EQ(stops.size(), 5u);
    struct Stop {
        double r, g, b, a;
    } expected[] = {{0.2, 0.2, 0.2, 1}, {0.3, 0.3, 0.3, 0.5}, {0.1, 0.2, 0.3, 1}, {1, 0, 0, 0.4}, {0, 0, 0, 1}};
    for (size_t i = 0; i < stops.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(stops[i].r, expected[i].r);
        EXPECT_DOUBLE_EQ(stops[i].g, expected[i].g);
        EXPECT_DOUBLE_EQ(stops[i].b, expected[i].b);
        EXPECT_DOUBLE_EQ(stops[i].a, expected[i].a);
    }
    // One colour for two locations, or an empty list, is expected to give no gradient.
    EXPECT_FALSE(createGradientWithColors(std::vector<UIColorRef>{UIColor::redColor()}, {0, 1}));
    EXPECT_FALSE(createGradientWithColors(std::vector<UIColorRef>{}, {}));
    // The UIColor overload turns white 0.5 into grey, so its green is 0.5.
    const CGGradientRef fromColors =
        createGradientWithColors({UIColor::colorWithWhite(0.5, 1), UIColor::blueColor()}, {0, 1});
    ASSERT_TRUE(fromColors);
    EXPECT_DOUBLE_EQ(fromColors->stops()[0].g, 0.5);
    EXPECT_DOUBLE_EQ(fromColors->stops()[1].b, 1);
}

TEST(DrawingFunctionsTest, RoundedButtonImageHasABorderAroundTheInnerColour) {
    // White inside a blue border on a 60 x 30 image: (30, 2) and (2, 14) fall on the border, (0,
    // 0) and (30, 0) outside it.
    const UIImageRef image = createRoundedButtonImage(UIColor::whiteColor(), UIColor::blueColor(), CGSizeMake(60, 30));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(60, 30));
    EXPECT_PIXEL(image, 30, 14, kWhite);
    EXPECT_PIXEL(image, 30, 2, kBlue);   // top border row
    EXPECT_PIXEL(image, 2, 14, kBlue);   // left border column
    EXPECT_EQ(pixel(image, 0, 0).a, 0);  // outside the inset
    EXPECT_EQ(pixel(image, 30, 0).a, 0);
}

}  // namespace
