/*
 * Checks the custom-drawn views by recording one drawRect pass into a RecordingContext and
 * comparing the recorded strokes, fills, clips, gradients, text and images with expected geometry
 * and colours. The helpers turn a recorded path into its end points, detect a closed subpath and
 * compare points and rectangles within 1e-9. Setters are checked through displayRequestCount,
 * which must rise when a change needs a redraw and stay put when it does not. One test reads real
 * pixels through Snapshot, and the tap test pumps the run loop because the report comes on a later
 * turn.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CAGradientLayer.h"
#include "platform/ui/RecordingContext.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BLineView.h"
#include "src/common/ext/BProgressBar.h"
#include "src/common/ext/BTabBgView.h"
#include "src/common/ext/BToolBar.h"
#include "src/common/ext/GUI.h"
#include "src/common/ext/XUILabel.h"
#include "tests/support/RunLoopPump.h"

namespace {

using namespace platform::ui;
using namespace common::ext;

// Collects one point per element, the point where the pen ends: a move or line gives its only
// point, and a cubic curve gives points[2], the end after its two control points. Every other
// kind, close included, adds nothing, so a straight two-point stroke yields exactly [start, end].
std::vector<CGPoint> points(const CGPath& path) {
    std::vector<CGPoint> out;
    for (const CGPathElement& e : path.elements()) {
        if (e.kind == CGPathElement::MoveToPoint || e.kind == CGPathElement::AddLineToPoint) out.push_back(e.points[0]);
        if (e.kind == CGPathElement::AddCurveToPoint) out.push_back(e.points[2]);
    }
    return out;
}

// True as soon as any element closes a subpath; the tab tests use it to tell the closed fill from
// the outline left open.
bool closes(const CGPath& path) {
    for (const CGPathElement& e : path.elements()) {
        if (e.kind == CGPathElement::CloseSubpath) return true;
    }
    return false;
}

// The 1e-9 tolerance absorbs rounding in derived values such as 20 - 2 * 1.3, which need not equal
// 17.4 exactly.
void expectPoint(CGPoint actual, CGPoint expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

void expectRect(const CGRect& actual, const CGRect& expected) {
    expectPoint(actual.origin, expected.origin);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

// Equal red, green and blue with alpha defaulting to 1, so grey(0.8) is {0.8, 0.8, 0.8, 1}.
CGColorRGBA grey(double white, double alpha = 1) { return {white, white, white, alpha}; }

struct ExpectedLine {
    double y;
    CGColorRGBA color;
};

// Records one draw pass and requires the strokes, in drawing order, to match the list one for one:
// each runs from x 0 to x width at its y, is half a point wide and has antialiasing off. An ASSERT
// failure here returns only from this helper, not from the calling test.
void expectLines(BLineView& view, const std::vector<ExpectedLine>& expected, double width) {
    auto rec = RecordingContext::recordDrawRect(view);
    const std::vector<DrawOp> strokes = rec->ops(DrawOp::Stroke);
    ASSERT_EQ(strokes.size(), expected.size()) << rec->log();
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(strokes[i].describe());
        const std::vector<CGPoint> ends = points(strokes[i].path);
        ASSERT_EQ(ends.size(), 2u);
        expectPoint(ends[0], {0, expected[i].y});
        expectPoint(ends[1], {width, expected[i].y});
        EXPECT_EQ(strokes[i].color, expected[i].color);
        EXPECT_EQ(strokes[i].lineWidth, 0.5);
        EXPECT_FALSE(strokes[i].antialias);
    }
}

TEST(BLineViewTest, DefaultPairInATwoPointView) {
    auto view = BLineView::create(CGRectMake(0, 0, 100, 2));
    expectLines(*view, {{0.4, grey(0.8)}, {1.2, grey(1)}}, 100);
    EXPECT_TRUE(sameColor(view->backgroundColor(), UIColor::clearColor()));
}

TEST(BLineViewTest, ThreeColoursStackUpFromTheBottom) {
    auto view = BLineView::create(CGRectMake(0, 0, 50, 10));
    view->setColors({UIColor::redColor(), UIColor::greenColor(), UIColor::blueColor()});
    expectLines(*view, {{7.6, {1, 0, 0, 1}}, {8.4, {0, 1, 0, 1}}, {9.2, {0, 0, 1, 1}}}, 50);
}

// A new frame and a new line width alone leave the existing lines where they were, still 0.4 down
// and 100 wide; only setting colours builds them again from the current size and width.
TEST(BLineViewTest, LinesKeepTheirPlacesAfterResizingOrANewWidth) {
    auto view = BLineView::create(CGRectMake(0, 0, 100, 2));
    view->setFrame(CGRectMake(0, 0, 200, 20));
    view->setLineWidth(1);
    expectPoint(view->lines().front().start, CGPointMake(0, 0.4));
    expectPoint(view->lines().back().end, CGPointMake(100, 1.2));
    // Setting the same colours again rebuilds with the new size and width.
    view->setColors({UIColor::colorWithWhite(0.8, 1), UIColor::whiteColor()});
    // The expected value fits a step of line width plus 0.3 from the bottom: width 1 gives 1.3, so
    // the first of two lines in a 20-high view sits at 17.4, while the default 0.5 gives the 0.8
    // step.
    expectPoint(view->lines().front().start, CGPointMake(0, 20 - 2 * 1.3));
    // The same list again asks for no redraw.
    const int requests = view->displayRequestCount();
    view->setLines(view->lines());
    EXPECT_EQ(view->displayRequestCount(), requests);
}

// Rendered at scale 1, the half-point lines at 0.4 and 1.2 each fill one pixel row: the pixel at
// (1, 0) is 204, which is 0.8 × 255, and the one at (1, 1) is full white.
TEST(BLineViewTest, ThinLinesDrawOnePixelEach) {
    auto view = BLineView::create(CGRectMake(0, 0, 4, 2));
    const CGImageRef pixels = Snapshot::render(*view, 1);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixelAt(1, 0), (RGBA8{204, 204, 204, 255}));
    EXPECT_EQ(pixels->pixelAt(1, 1), (RGBA8{255, 255, 255, 255}));
}

TEST(BProgressBarTest, DefaultsAndRedraws) {
    auto bar = BProgressBar::create(CGRectMake(0, 0, 104, 20));
    EXPECT_TRUE(sameColor(bar->barColor(), UIColor::colorWithRed(0, 0, 139.0 / 255, 1)));
    EXPECT_TRUE(sameColor(bar->barStartColor(), UIColor::clearColor()));
    EXPECT_TRUE(sameColor(bar->insideBorderColor(), UIColor::whiteColor()));
    EXPECT_TRUE(sameColor(bar->insideBgColor(), UIColor::colorWithWhite(0.85, 1)));
    EXPECT_TRUE(sameColor(bar->backgroundColor(), UIColor::clearColor()));
    EXPECT_EQ(bar->layer()->borderWidth(), 1);
    EXPECT_TRUE(sameColor(bar->layer()->borderColor(), UIColor::colorWithWhite(0.8, 1)));
    EXPECT_TRUE(bar->clipsToBounds());

    int requests = bar->displayRequestCount();
    bar->setBarColor(UIColor::redColor());
    EXPECT_EQ(bar->displayRequestCount(), requests);
    bar->setProgress(0.5);
    EXPECT_GT(bar->displayRequestCount(), requests);
    requests = bar->displayRequestCount();
    bar->setFrame(CGRectMake(0, 0, 50, 20));
    EXPECT_GT(bar->displayRequestCount(), requests);
}

struct ProgressCase {
    double progress;
    double barWidth;
};

// In a 104 × 20 bar the track is inset 2 points on every side, giving (2, 2, 100, 16). The bar
// width is progress × 100 held between 1 and 100: 0 and 0.005 (0.5) both give 1, 0.25 gives 25,
// and 2 (200) stops at 100. Each case uses a fresh bar.
TEST(BProgressBarTest, TrackAndBarGeometry) {
    const ProgressCase cases[] = {{0, 1}, {0.005, 1}, {0.25, 25}, {1, 100}, {2, 100}};
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.progress);
        auto bar = BProgressBar::create(CGRectMake(0, 0, 104, 20));
        bar->setProgress(c.progress);
        auto rec = RecordingContext::recordDrawRect(*bar);
        const auto strokes = rec->ops(DrawOp::Stroke);
        const auto fills = rec->ops(DrawOp::Fill);
        const auto clips = rec->ops(DrawOp::Clip);
        const auto gradients = rec->ops(DrawOp::LinearGradient);
        ASSERT_EQ(strokes.size(), 1u) << rec->log();
        ASSERT_EQ(fills.size(), 1u) << rec->log();
        ASSERT_EQ(clips.size(), 1u) << rec->log();
        ASSERT_EQ(gradients.size(), 1u) << rec->log();
        const CGRect track = CGRectMake(2, 2, 100, 16);
        expectRect(strokes[0].path.boundingBox(), track);
        EXPECT_EQ(strokes[0].lineWidth, 1);
        EXPECT_EQ(strokes[0].color, grey(1));
        EXPECT_FALSE(strokes[0].antialias);
        expectRect(fills[0].path.boundingBox(), track);
        EXPECT_EQ(fills[0].color, grey(0.85));
        // The clip is the bar's rectangle, so the gradient, which runs from x 2 to 2 + bar width
        // and keeps painting its end colour past the end, shows only inside it.
        expectRect(clips[0].bounds, CGRectMake(2, 2, c.barWidth, 16));
        EXPECT_EQ(gradients[0].start.x, 2);
        EXPECT_EQ(gradients[0].end.x, 2 + c.barWidth);
        EXPECT_EQ(gradients[0].options, kCGGradientDrawsAfterEndLocation);
        ASSERT_EQ(gradients[0].stops.size(), 2u);
        EXPECT_EQ(gradients[0].stops[0].a, 0);  // clear start
        EXPECT_DOUBLE_EQ(gradients[0].stops[1].b, 139.0 / 255);
    }
}

// The tab is filled as one closed shape over its whole 80 × 30 bounds and outlined by an open path
// from bottom-left to bottom-right, so the bottom edge is never stroked. The point (0.5, 0.5)
// falls outside the fill because the top corners are rounded.
TEST(BTabBgViewTest, FillIsClosedAndTheOutlineOpenAtTheBottom) {
    auto tab = BTabBgView::create(CGRectMake(0, 0, 80, 30));
    auto rec = RecordingContext::recordDrawRect(*tab);
    const auto fills = rec->ops(DrawOp::Fill);
    const auto strokes = rec->ops(DrawOp::Stroke);
    ASSERT_EQ(fills.size(), 1u) << rec->log();
    ASSERT_EQ(strokes.size(), 1u) << rec->log();
    EXPECT_EQ(fills[0].color, grey(0.3, 0.3));
    EXPECT_TRUE(closes(fills[0].path));
    expectRect(fills[0].path.boundingBox(), CGRectMake(0, 0, 80, 30));
    EXPECT_EQ(strokes[0].lineWidth, 0);  // until a width is set
    EXPECT_EQ(strokes[0].color, grey(0.6, 0.8));
    EXPECT_FALSE(closes(strokes[0].path));
    expectPoint(points(strokes[0].path).front(), CGPointMake(0, 30));
    expectPoint(points(strokes[0].path).back(), CGPointMake(80, 30));
    EXPECT_FALSE(fills[0].path.containsPoint(CGPointMake(0.5, 0.5)));  // rounded top corner

    // With a 2-point border the outline ends move in by half the width, to x 1 and x 79.
    tab->setBorderWidth(2);
    rec = RecordingContext::recordDrawRect(*tab);
    const auto wide = rec->ops(DrawOp::Stroke);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].lineWidth, 2);
    expectPoint(points(wide[0].path).front(), CGPointMake(1, 30));  // bottom pushed back down
    expectPoint(points(wide[0].path).back(), CGPointMake(79, 30));
    EXPECT_FALSE(closes(wide[0].path));
}

TEST(BTabBgViewTest, ColourSettersRedrawAndWidthDoesNot) {
    auto tab = BTabBgView::create(CGRectMake(0, 0, 80, 30));
    int requests = tab->displayRequestCount();
    tab->setBorderWidth(3);
    EXPECT_EQ(tab->displayRequestCount(), requests);
    tab->setBgColor(UIColor::redColor());
    EXPECT_EQ(tab->displayRequestCount(), requests + 1);
    tab->setBorderColor(UIColor::redColor());
    EXPECT_EQ(tab->displayRequestCount(), requests + 2);
}

// Receives tab taps.
class TapReceiver : public platform::Object {
public:
    void tapped(UIView* sender) { senders.push_back(sender); }
    std::vector<UIView*> senders;
};

// A tap before any target is added reports nothing. After addTarget the tap is accepted, but the
// report must not arrive inside tapView; pumping the run loop, with a limit of 5, must then
// deliver it once, naming the tab as sender.
TEST(BTabBgViewTest, TapsAreReportedOnlyAfterAddTargetAndOneTurnLater) {
    auto window = UIWindow::create();
    window->makeKeyAndVisible();
    auto tab = BTabBgView::create(CGRectMake(10, 10, 80, 30));
    window->addSubview(tab);
    auto receiver = std::make_shared<TapReceiver>();

    Automation::tapView(tab);
    // Drains pending run-loop work first, so a report put off to a later turn would already have
    // arrived here.
    tvapp::test::pumpPending();
    EXPECT_TRUE(receiver->senders.empty());

    tab->addTarget(TargetAction(receiver, &TapReceiver::tapped));
    EXPECT_TRUE(Automation::tapView(tab));
    EXPECT_TRUE(receiver->senders.empty()) << "reported before the next turn";
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !receiver->senders.empty(); }, 5)) << "the tap was never reported";
    EXPECT_EQ(receiver->senders, std::vector<UIView*>{tab.get()});
    tab->removeFromSuperview();
}

// The expected y comes from the font's line height in the 60-high label: top 0, middle (60 - line)
// / 2, bottom 60 - line, and alignment 5 is expected to land like middle. Each set requests a
// redraw, and the drawn text must sit within a point of the computed rectangle.
TEST(XUILabelTest, VerticalAlignments) {
    struct Case {
        int alignment;
        double y;  // of the text line in a 60-high label
    };
    auto label = XUILabel::create(CGRectMake(0, 0, 200, 60));
    label->setText("Top, middle or bottom");
    label->setFont(UIFont::systemFontOfSize(14));
    const double line = UIFont::systemFontOfSize(14)->lineHeight();
    const Case cases[] = {{0, 0}, {1, (60 - line) / 2}, {2, 60 - line}, {5, (60 - line) / 2}};
    EXPECT_EQ(label->verticalAlignment(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        const int requests = label->displayRequestCount();
        label->setVerticalAlignment(c.alignment);
        EXPECT_GT(label->displayRequestCount(), requests);
        const CGRect rect = label->textRectForBounds(label->bounds(), label->numberOfLines());
        EXPECT_DOUBLE_EQ(rect.origin.y, c.y);
        auto rec = RecordingContext::recordDrawRect(*label);
        const auto texts = rec->ops(DrawOp::Text);
        ASSERT_EQ(texts.size(), 1u) << rec->log();
        EXPECT_NEAR(texts[0].bounds.origin.y, c.y, 1.0) << rec->log();
        EXPECT_NEAR(texts[0].bounds.size.height, line, 1.0);
    }
    // The caption is kept apart from the drawn text: once it is set, the drawing log must not
    // contain it.
    label->setCaption("not drawn");
    auto rec = RecordingContext::recordDrawRect(*label);
    EXPECT_EQ(rec->log().find("not drawn"), std::string::npos);
}

// With every style the bar uses a gradient layer, does not clip and has a black background. Styles
// 0 and 1 draw nothing; 2 and 3 draw one image over the full 320 × 44 bounds with normal blending,
// at alpha 1 and 0.6.
TEST(BToolBarTest, StylesZeroAndOneArePlainBlackTwoAndThreeDrawTheArtwork) {
    struct Case {
        int style;
        size_t images;
        double alpha;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 1.0}, {3, 1, 0.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto bar = BToolBar::create(CGRectMake(0, 0, 320, 44));
        EXPECT_TRUE(std::dynamic_pointer_cast<CAGradientLayer>(bar->layer()));
        EXPECT_FALSE(bar->clipsToBounds());
        const int requests = bar->displayRequestCount();
        bar->setStyle(c.style);
        EXPECT_GT(bar->displayRequestCount(), requests);
        EXPECT_TRUE(sameColor(bar->backgroundColor(), UIColor::blackColor()));
        auto rec = RecordingContext::recordDrawRect(*bar);
        const auto images = rec->ops(DrawOp::Image);
        ASSERT_EQ(images.size(), c.images) << rec->log();
        // Counting every recorded op, not just images, shows the artwork is the only thing drawn.
        EXPECT_EQ(rec->ops().size(), c.images) << rec->log();
        if (c.images) {
            EXPECT_DOUBLE_EQ(images[0].alpha, c.alpha);
            EXPECT_EQ(images[0].bounds, CGRectMake(0, 0, 320, 44));
            EXPECT_EQ(images[0].blendMode, kCGBlendModeNormal);
        }
    }
}

// A GUI made through UIView::make reports its class name and draws nothing of its own.
TEST(GUITest, IsAPlainView) {
    auto view = UIView::make<GUI>(CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(view->className(), "GUI");
    auto rec = RecordingContext::recordDrawRect(*view);
    EXPECT_TRUE(rec->ops().empty());
}

}  // namespace
