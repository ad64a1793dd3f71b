// Pictures and texts drawn again and again (a scrolling list's frames) reuse what the first
// drawings worked out: a picture's resampled copy, a text's layout. What is reused must draw
// the same pixels as a first drawing, and any change must show in the next picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/CGImage.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace platform::ui;
using tvapp::test::UiTest;

namespace {

class RepeatedDrawingTest : public UiTest {};

// The same picture up to rounding: a kept copy is resampled with the picture's corner at the
// origin, where the filter's fixed-point sampling positions may fall one phase apart, a step of
// a level or two on a picture as detailed as this one; a wrong scale, offset or mirror is tens.
bool nearlySamePixels(const CGImage& a, const CGImage& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int byte = 0; byte < 4; ++byte) {
                const size_t at = a.bytesPerRow() * y + 4 * size_t(x) + byte;
                if (std::abs(int(a.data()[at]) - int(b.data()[at])) > 3) return false;
            }
    return true;
}

bool samePixels(const CGImage& a, const CGImage& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.data() + a.bytesPerRow() * y, b.data() + b.bytesPerRow() * y, 4 * size_t(a.width())) != 0)
            return false;
    return true;
}

// A 40 x 30 picture with detail everywhere: colour ramps across and down, half transparent
// in one corner, so a wrong scale, offset or mirror changes pixels.
CGImageRef rampPicture() {
    auto ctx = CairoContext::createForUIKit({40, 30}, 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ctx->setFillColorWithColor(
                UIColor::colorWithRed(x / 39.0, y / 29.0, (x * y % 7) / 6.0, x < 10 && y < 10 ? 0.5 : 1));
            ctx->fillRect(CGRectMake(x, y, 1, 1));
        }
    return ctx->makeImage();
}

CGImageRef freshCopy(const CGImage& image) {
    return CGImage::createWithPixels(image.width(), image.height(), image.bytesPerRow(), image.data());
}

struct PictureDrawing {
    const char* name;
    double scale;   // the context's pixels per point
    CGRect rect;    // where the picture goes, in points
    bool bareCall;  // CGContext::drawImage in a UIKit context: upside down
    bool shadowed;
};

CGImageRef drawPicture(const PictureDrawing& d, const CGImageRef& picture) {
    auto ctx = CairoContext::createForUIKit({60, 50}, d.scale);
    if (d.shadowed) ctx->setShadowWithColor(CGSizeMake(1, 2), 0, UIColor::blueColor());
    if (d.bareCall) {
        ctx->drawImage(d.rect, picture);
    } else {
        UIGraphicsPushContext(*ctx);
        UIImage::imageWithCGImage(picture)->drawInRect(d.rect);
        UIGraphicsPopContext();
    }
    return ctx->makeImage();
}

// One line of text in `box` (squeezed in when wider, centred when narrower).
CGImageRef drawText(const std::string& text, const UIFontRef& font, double scale, CGRect box) {
    auto ctx = CairoContext::createForUIKit({120, 40}, scale);
    ctx->setFillColorWithColor(UIColor::blackColor());
    ctx->showTextLine(text, box, *font);
    return ctx->makeImage();
}

}  // namespace

TEST_F(RepeatedDrawingTest, APictureDrawnAgainDrawsTheSamePixelsAsItsFirstDrawing) {
    const PictureDrawing drawings[] = {
        {"smaller, at whole pixels", 2, CGRectMake(3, 5, 16, 12), false, false},
        {"smaller by an odd factor", 1, CGRectMake(7, 9, 34, 21), false, false},
        {"larger, at whole pixels", 1, CGRectMake(2, 2, 50, 45), false, false},
        {"smaller, half a pixel off", 1, CGRectMake(2.5, 3, 16, 12), false, false},
        {"upside down", 2, CGRectMake(4, 4, 20, 15), true, false},
        {"with a shadow", 2, CGRectMake(3, 5, 16, 12), false, true},
        {"at its own size", 1, CGRectMake(1, 1, 40, 30), false, false},
    };
    for (const auto& d : drawings) {
        SCOPED_TRACE(d.name);
        const CGImageRef picture = rampPicture();
        const CGImageRef first = drawPicture(d, picture);
        // The second drawing at a size makes the kept copy; the third draws from it.
        for (int again = 0; again < 2; ++again) EXPECT_TRUE(nearlySamePixels(*first, *drawPicture(d, picture)));
        // The same pixels as a picture never drawn before.
        EXPECT_TRUE(samePixels(*first, *drawPicture(d, freshCopy(*picture))));
    }
}

TEST_F(RepeatedDrawingTest, APictureDrawnAgainShowsANewSizeAndNewPixels) {
    const PictureDrawing small{"small", 2, CGRectMake(3, 5, 16, 12), false, false};
    const PictureDrawing large{"large", 2, CGRectMake(3, 5, 18, 13.5), false, false};
    const CGImageRef picture = rampPicture();
    for (int i = 0; i < 3; ++i) (void)drawPicture(small, picture);

    // Another size: drawn at that size, as a picture never drawn before is.
    for (int again = 0; again < 3; ++again)
        EXPECT_TRUE(nearlySamePixels(*drawPicture(large, freshCopy(*picture)), *drawPicture(large, picture)));

    // Pixels written after drawings at one size show in the next drawing at that size.
    for (int i = 0; i < 3; ++i) (void)drawPicture(small, picture);
    uint8_t* pixels = picture->mutableData();
    for (int y = 0; y < picture->height(); ++y)
        for (int x = 0; x < picture->width(); ++x) {
            const uint32_t red = 0xffff0000;
            std::memcpy(pixels + picture->bytesPerRow() * y + 4 * size_t(x), &red, 4);
        }
    const CGImageRef after = drawPicture(small, picture);
    EXPECT_EQ(after->pixelAt(2 * 3 + 16, 2 * 5 + 12), (RGBA8{255, 0, 0, 255}));
    EXPECT_TRUE(nearlySamePixels(*after, *drawPicture(small, freshCopy(*picture))));
}

TEST_F(RepeatedDrawingTest, ATextDrawnAgainFollowsItsPlaceScaleTextAndFont) {
    // Texts of this test alone, so the first drawing of each lays it out.
    const UIFontRef font = UIFont::systemFontOfSize(12);
    const CGRect box = CGRectMake(2, 2, 100, 20);
    const CGImageRef atTwo = drawText("Repeated 新闻 one", font, 2, box);
    (void)drawText("Repeated 新闻 one", font, 1, box);
    // Back at the first scale after another: as drawn first.
    EXPECT_TRUE(samePixels(*atTwo, *drawText("Repeated 新闻 one", font, 2, box)));
    // Moved by whole pixels: the same pixels, moved.
    const CGImageRef moved = drawText("Repeated 新闻 one", font, 2, CGRectOffset(box, 5, 3));
    const CGImage& a = *atTwo;
    const CGImage& b = *moved;
    bool sameMoved = true;
    for (int y = 0; y + 6 < a.height(); ++y)
        for (int x = 0; x + 10 < a.width(); ++x) sameMoved = sameMoved && a.pixelAt(x, y) == b.pixelAt(x + 10, y + 6);
    EXPECT_TRUE(sameMoved);
    // Another text, or the same in another font, draws other pixels.
    EXPECT_FALSE(samePixels(*atTwo, *drawText("Repeated 新闻 two", font, 2, box)));
    EXPECT_FALSE(samePixels(*atTwo, *drawText("Repeated 新闻 one", UIFont::boldSystemFontOfSize(12), 2, box)));
}

TEST_F(RepeatedDrawingTest, ATextSqueezedIntoItsBoxIsDrawnTheSameEachTime) {
    const UIFontRef font = UIFont::systemFontOfSize(14);
    // Narrower than the text: squeezed in; then wide enough: not squeezed.
    const CGRect narrow = CGRectMake(2, 2, 30, 20), wide = CGRectMake(2, 2, 110, 20);
    const CGImageRef squeezed = drawText("Squeezed headline", font, 2, narrow);
    const CGImageRef full = drawText("Squeezed headline", font, 2, wide);
    EXPECT_FALSE(samePixels(*squeezed, *full));
    for (int again = 0; again < 2; ++again) {
        EXPECT_TRUE(samePixels(*squeezed, *drawText("Squeezed headline", font, 2, narrow)));
        EXPECT_TRUE(samePixels(*full, *drawText("Squeezed headline", font, 2, wide)));
    }
}
