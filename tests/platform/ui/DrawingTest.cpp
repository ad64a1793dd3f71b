/*
 * Exercises the drawing contexts. RecordingContext captures the strokes, fills and text that
 * drawRect or a whole view tree produces, at a chosen scale, while CairoContext rasterises into
 * pixels that px reads back. The tests cover the graphics state stack with colour, transform and
 * clip, nested image masks, tinting through a mask, transparency layers, gradients and shadows.
 * LineView and BottomLabel are small subclasses that draw the way app screens do.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/CGGradient.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/RecordingContext.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace platform::ui;
using tvapp::test::UiTest;

namespace {

// Engraved separator lines along the bottom and a rounded badge, drawn the way screens draw.
class LineView : public UIView {
public:
    void drawRect(const CGRect&) override {
        CGContext* ctx = UIGraphicsGetCurrentContext();
        const double w = bounds().size.width, h = bounds().size.height;
        // Antialiasing is off for the hairlines, which records them as aa=off, and back on for the
        // badge below.
        ctx->setShouldAntialias(false);
        ctx->setLineWidth(0.5);
        // The first line sits 1.6 above the bottom and the second 0.8 lower; at height 2 that
        // gives y = 0.4 and y = 1.2.
        double y = h - 2 * (0.5 + 0.3);
        for (const auto& c : {UIColor::colorWithWhite(0.8, 1), UIColor::colorWithWhite(1, 1)}) {
            ctx->moveToPoint(0, y);
            ctx->addLineToPoint(w, y);
            ctx->setStrokeColorWithColor(c);
            ctx->strokePath();
            y += 0.8;
        }
        ctx->setShouldAntialias(true);
        ctx->setFillColorWithColor(UIColor::redColor());
        // A 20 x 10 rectangle with corner radius 5, so each short side is a full half-circle.
        ctx->addPath(roundedRectPath(CGRectMake(2, 2, 20, 10), 5));
        ctx->fillPath();
    }
};

// A label whose text sits at the bottom of its bounds.
class BottomLabel : public UILabel {
public:
    CGRect textRectForBounds(const CGRect& bounds, int lines) const override {
        CGRect r = UILabel::textRectForBounds(bounds, lines);
        // Keeps the height UILabel computed and moves the rectangle down so its bottom meets the
        // bounds' bottom.
        r.origin.y = bounds.origin.y + bounds.size.height - r.size.height;
        return r;
    }
    void drawTextInRect(const CGRect& rect) override {
        // Drawing goes through the overridden textRectForBounds, so the drawn text follows the
        // bottom placement.
        UILabel::drawTextInRect(textRectForBounds(rect, numberOfLines()));
    }
};

// Makes a fresh image of the context on each call so it reads the pixels as drawn so far.
RGBA8 px(CairoContext& ctx, int x, int y) { return ctx.makeImage()->pixelAt(x, y); }

}  // namespace

using DrawingTest = UiTest;

TEST_F(DrawingTest, RecordingCapturesASampleDrawRect) {
    auto view = UIView::make<LineView>(CGRectMake(0, 0, 100, 2));
    auto rec = RecordingContext::recordDrawRect(*view);
    // Two strokes and the badge fill; the view has no background, so no fill is recorded for one.
    ASSERT_EQ(rec->ops().size(), 3u);
    EXPECT_EQ(rec->ops()[0].describe(), "stroke M0,0.4 L100,0.4 color=0.8,0.8,0.8,1 width=0.5 aa=off");
    EXPECT_EQ(rec->ops()[1].describe(), "stroke M0,1.2 L100,1.2 color=1,1,1,1 width=0.5 aa=off");
    const auto fills = rec->ops(DrawOp::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NEAR(fills[0].bounds.origin.x, 2, 1e-9);
    EXPECT_NEAR(fills[0].bounds.size.width, 20, 1e-9);
    EXPECT_NEAR(fills[0].bounds.size.height, 10, 1e-9);
    EXPECT_TRUE(fills[0].path.containsPoint({12, 7}));
    // (2.2, 2.2) lies inside the bounding box but outside the corner arc of radius 5.
    EXPECT_FALSE(fills[0].path.containsPoint({2.2, 2.2}));  // outside the rounded corner
    EXPECT_EQ(fills[0].color, (CGColorRGBA{1, 0, 0, 1}));

    // At 2x the same drawing lands on doubled device coordinates.
    auto rec2 = RecordingContext::recordDrawRect(*view, 2);
    // Coordinates double (0.4 becomes 0.8, 100 becomes 200) while the width stays 0.5, so the line
    // width is recorded in user units.
    EXPECT_EQ(rec2->ops()[0].describe(), "stroke M0,0.8 L200,0.8 color=0.8,0.8,0.8,1 width=0.5 aa=off");
}

TEST_F(DrawingTest, RecordingATreeShowsBackgroundsTextAndBorders) {
    auto root = UIView::create(CGRectMake(0, 0, 100, 50));
    root->setBackgroundColor(UIColor::whiteColor());
    auto label = UIView::make<BottomLabel>(CGRectMake(10, 10, 60, 30));
    label->setBackgroundColor(nullptr);
    label->setFont(UIFont::systemFontOfSize(10));
    label->setText("Hi");
    label->layer()->setBorderWidth(2);
    label->layer()->setBorderColor(UIColor::blueColor());
    root->addSubview(label);
    auto rec = RecordingContext::recordTree(*root);
    const auto texts = rec->ops(DrawOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Hi");
    // At the bottom of 30 (12 high), inside the label at (10, 10).
    EXPECT_EQ(texts[0].bounds, CGRectMake(10, 28, 10, 12));
    EXPECT_EQ(texts[0].color, (CGColorRGBA{0, 0, 0, 1}));
    const auto strokes = rec->ops(DrawOp::Stroke);
    ASSERT_EQ(strokes.size(), 1u);
    // The 2-wide border is stroked along a path inset by 1 from the label's frame: 10 + 1 = 11 and
    // 60 - 2 = 58.
    EXPECT_EQ(strokes[0].bounds, CGRectMake(11, 11, 58, 28));  // the border, inset by half its width
    EXPECT_EQ(strokes[0].color, (CGColorRGBA{0, 0, 1, 1}));
    // The label's background was set to nil, so the only fill recorded is the root's.
    EXPECT_EQ(rec->ops(DrawOp::Fill).size(), 1u);  // only the root's background
}

TEST_F(DrawingTest, StateStackRestoresColoursTransformAndClip) {
    auto ctx = CairoContext::createForUIKit({10, 10}, 1);
    ctx->setFillColorWithColor(UIColor::redColor());
    ctx->saveGState();
    ctx->setFillColorWithColor(UIColor::blueColor());
    ctx->translateCTM(5, 0);
    ctx->clipToRect(CGRectMake(0, 0, 2, 10));
    ctx->fillRect(CGRectMake(-5, 0, 20, 10));  // only x 5..7 survives the clip
    // The clip box is reported in user space, under the translated CTM, not in device space.
    EXPECT_EQ(ctx->getClipBoundingBox(), CGRectMake(0, 0, 2, 10));
    ctx->restoreGState();
    ctx->restoreGState();  // unmatched: harmless
    // The restore undoes the translation, and the blue fill colour goes with it.
    EXPECT_EQ(ctx->getCTM(), CGAffineTransformIdentity);
    // Device column 6 lies inside the clip, which maps to device x 5 to 7; column 8 lies outside
    // it and stays empty.
    EXPECT_EQ(px(*ctx, 6, 5), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(px(*ctx, 8, 5), (RGBA8{}));
    ctx->fillRect(CGRectMake(0, 0, 2, 2));
    // After the restore the red fill colour saved before it is back in force.
    EXPECT_EQ(px(*ctx, 0, 0), (RGBA8{255, 0, 0, 255}));
}

TEST_F(DrawingTest, ClipToMaskTintsThroughTheImageShape) {
    // Mask: left half opaque, right half transparent.
    auto maskCtx = CairoContext::createForUIKit({4, 4}, 1);
    maskCtx->setGrayFillColor(0, 1);
    maskCtx->fillRect(CGRectMake(0, 0, 2, 4));
    auto mask = maskCtx->makeImage();
    // The tint idiom: flip, clip to the image, fill, leave the clip in force.
    UIGraphicsBeginImageContext({4, 4});
    CGContext* ctx = UIGraphicsGetCurrentContext();
    // The flip puts the mask's top row at the top of the output, as images are drawn under a
    // flipped UIKit context.
    ctx->translateCTM(0, 4);
    ctx->scaleCTM(1, -1);
    ctx->clipToMask(CGRectMake(0, 0, 4, 4), mask);
    ctx->setFillColorWithColor(UIColor::greenColor());
    ctx->fillRect(CGRectMake(0, 0, 4, 4));
    ctx->setBlendMode(kCGBlendModeMultiply);
    ctx->setFillColorWithColor(UIColor::colorWithWhite(0.5, 1));
    // The multiply fill is clipped by the same mask, so the right half stays fully transparent.
    ctx->fillRect(CGRectMake(0, 0, 4, 4));
    auto out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    RGBA8 inside = out->CGImage()->pixelAt(0, 1);
    EXPECT_EQ(inside.r, 0);
    // Green 255 multiplied by grey 0.5 gives about 128, while red stays 0.
    EXPECT_NEAR(inside.g, 128, 1);  // green multiplied by grey
    EXPECT_EQ(inside.a, 255);
    EXPECT_EQ(out->CGImage()->pixelAt(3, 1), (RGBA8{}));
}

TEST_F(DrawingTest, ClipMasksNestWithTheStateStack) {
    // Masks that vary along x only, so the image's vertical flip does not matter.
    auto columns = [](double from, double width) {
        auto m = CairoContext::createForUIKit({4, 4}, 1);
        m->setGrayFillColor(0, 1);
        m->fillRect(CGRectMake(from, 0, width, 4));
        return m->makeImage();
    };
    auto ctx = CairoContext::createForUIKit({4, 4}, 1);
    ctx->clipToMask(CGRectMake(0, 0, 4, 4), columns(0, 3));  // columns 0..2
    ctx->saveGState();
    ctx->clipToMask(CGRectMake(0, 0, 4, 4), columns(1, 3));  // and 1..3: 1..2 remain
    ctx->setFillColorWithColor(UIColor::redColor());
    ctx->fillRect(CGRectMake(0, 0, 4, 4));
    // Column 0 passes only the outer mask and column 3 only the inner one, so both stay empty.
    EXPECT_EQ(px(*ctx, 0, 2), (RGBA8{}));
    EXPECT_EQ(px(*ctx, 1, 2), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(px(*ctx, 3, 2), (RGBA8{}));
    ctx->saveGState();  // a level that only shares the mask above
    ctx->restoreGState();
    ctx->restoreGState();  // the outer mask alone again
    ctx->setFillColorWithColor(UIColor::blueColor());
    ctx->fillRect(CGRectMake(0, 0, 4, 4));
    // With only the outer mask left, columns 0 to 2 are filled and column 3 stays empty.
    EXPECT_EQ(px(*ctx, 0, 2), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(px(*ctx, 2, 2), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(px(*ctx, 3, 2), (RGBA8{}));
}

TEST_F(DrawingTest, LayersGradientsAndShadows) {
    auto ctx = CairoContext::createForUIKit({20, 20}, 1);
    ctx->setAlpha(0.5);
    ctx->beginTransparencyLayer();
    ctx->setFillColorWithColor(UIColor::redColor());
    ctx->fillRect(CGRectMake(0, 0, 10, 10));
    ctx->fillRect(CGRectMake(5, 5, 10, 10));  // overlap composites once inside the layer
    ctx->endTransparencyLayer();
    RGBA8 overlap = px(*ctx, 7, 7);
    EXPECT_EQ(overlap.r, 255);
    // Both squares draw opaque inside the layer, and the layer is then composited once at alpha
    // 0.5, so the overlap is about 128 and not the 191 that two separate half-alpha fills would
    // give.
    EXPECT_NEAR(overlap.a, 128, 1);
    // Ending the layer leaves the context's alpha at the 0.5 set before it.
    EXPECT_EQ(ctx->state().alpha, 0.5);

    auto g = CGGradient::createWithColors({UIColor::blackColor(), UIColor::whiteColor()});
    auto gctx = CairoContext::createForUIKit({10, 100}, 1);
    gctx->drawLinearGradient(*g, {0, 0}, {0, 100},
                             kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    EXPECT_LT(px(*gctx, 5, 1).r, 10);
    // Halfway down the 0 to 100 axis the colour is about half grey, with a few levels of tolerance
    // for rounding.
    EXPECT_NEAR(px(*gctx, 5, 50).r, 128, 4);
    EXPECT_GT(px(*gctx, 5, 98).r, 245);

    auto sctx = CairoContext::createForUIKit({20, 20}, 1);
    // Zero blur gives a hard-edged shadow, the 8 x 8 square moved by 4 in each direction, which
    // covers device pixels 6 to 13.
    sctx->setShadowWithColor({4, 4}, 0, UIColor::blueColor());
    sctx->setFillColorWithColor(UIColor::redColor());
    sctx->fillRect(CGRectMake(2, 2, 8, 8));
    EXPECT_EQ(px(*sctx, 3, 3), (RGBA8{255, 0, 0, 255}));
    // (12, 12) is covered by the shadow alone, while (3, 3) is covered by the red square drawn
    // over its shadow.
    EXPECT_EQ(px(*sctx, 12, 12), (RGBA8{0, 0, 255, 255}));
}
