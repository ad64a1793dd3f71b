/*
 * Tests two drawing rules. A UIImage made from a 4 x 2 bitmap with each of the eight orientations
 * must report its upright size, and when drawn into an image context the bitmap's first pixel must
 * land where the case table says. A horizontal stroke at y 1.2 across a 4 x 3 context must fill or
 * skip only pixel row 1, depending on line width and anti-aliasing. Each case opens its own image
 * context and ends it once the picture is taken.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/ui/CGImage.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"

namespace {

using namespace platform::ui;

struct OrientationCase {
    UIImageOrientation orientation;
    int width, height;  // drawn upright
    int redX, redY;     // where the bitmap's first pixel lands
};

// A 4 x 2 bitmap with a red first pixel, drawn upright for each orientation (as EXIF 1..8:
// left-mirrored is the transpose, right-mirrored the transverse).
TEST(ImageOrientationTest, EveryOrientationDrawsUpright) {
    // Down is a half turn, so the first pixel at (0, 0) ends at (3, 1). Left and Right turn a
    // quarter and swap 4 x 2 to 2 x 4.
    const OrientationCase cases[] = {
        {UIImageOrientationUp, 4, 2, 0, 0},           {UIImageOrientationDown, 4, 2, 3, 1},
        {UIImageOrientationLeft, 2, 4, 0, 3},         {UIImageOrientationRight, 2, 4, 1, 0},
        {UIImageOrientationUpMirrored, 4, 2, 3, 0},   {UIImageOrientationDownMirrored, 4, 2, 0, 1},
        {UIImageOrientationLeftMirrored, 2, 4, 0, 0}, {UIImageOrientationRightMirrored, 2, 4, 1, 3},
    };
    CGImageRef bitmap = CGImage::create(4, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Each pixel is one native 32-bit word with alpha in the top byte. 0xFFFF0000 reads
            // back as opaque red and 0xFF0000FF as opaque blue, as the expected RGBA8 values
            // check.
            const uint32_t word = x == 0 && y == 0 ? 0xFFFF0000u : 0xFF0000FFu;
            // Rows are reached through bytesPerRow, not 16, so any padding at a row's end is
            // skipped.
            std::memcpy(bitmap->mutableData() + bitmap->bytesPerRow() * y + 4 * x, &word, 4);
        }
    }
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        const UIImageRef image = UIImage::imageWithCGImage(bitmap, 1, c.orientation);
        EXPECT_EQ(image->size(), CGSizeMake(c.width, c.height));
        UIGraphicsBeginImageContext(image->size());
        image->drawInRect(CGRectMake(0, 0, c.width, c.height));
        const UIImageRef drawn = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        // Without a drawn image the pixel reads below would have nothing to read, so the test
        // stops here.
        ASSERT_TRUE(drawn);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const RGBA8 expected = x == c.redX && y == c.redY ? RGBA8{255, 0, 0, 255} : RGBA8{0, 0, 255, 255};
                EXPECT_EQ(drawn->CGImage()->pixelAt(x, y), expected) << x << "," << y;
            }
        }
    }
}

// Without anti-aliasing a stroke under one device pixel (and width 0) still draws one pixel;
// with anti-aliasing a width-0 stroke draws nothing.
TEST(HairlineStrokeTest, OnePixelWithoutAntialiasing) {
    struct Case {
        double width;
        bool antialias;
        uint8_t alpha;  // of the pixel under the line
    } cases[] = {{0.5, false, 255}, {0, false, 255}, {0.2, false, 255}, {0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        UIGraphicsBeginImageContext(CGSizeMake(4, 3));
        CGContext* ctx = UIGraphicsGetCurrentContext();
        ctx->setShouldAntialias(c.antialias);
        ctx->setLineWidth(c.width);
        ctx->setStrokeColorWithColor(UIColor::blackColor());
        // At y 1.2 the line lies inside pixel row 1 (1.0 to 2.0). Width 0.5 covers 0.95 to 1.45,
        // so rows 0 and 2 must stay clear.
        ctx->moveToPoint(0, 1.2);
        ctx->addLineToPoint(4, 1.2);
        ctx->strokePath();
        const UIImageRef drawn = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        EXPECT_EQ(drawn->CGImage()->pixelAt(2, 1).a, c.alpha);
        EXPECT_EQ(drawn->CGImage()->pixelAt(2, 0).a, 0);
        EXPECT_EQ(drawn->CGImage()->pixelAt(2, 2).a, 0);
    }
}

}  // namespace
