/*
 * Drives UIScrollView through direct setters and through Automation drags and pinches, then checks
 * offsets and the order of delegate calls in a text log. The fixture gives each test a view 320 by
 * 400 over content 1000 high, so offsets at rest run from 0 to 600. Animations and deceleration
 * finish on the test clock that advance moves, and animations are expected to end 0.3 seconds
 * after they start.
 */
#include "platform/ui/UIScrollView.h"

#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

// Writes every delegate call into a log ("scroll 0,-20", "endDrag decelerate", ...).
class ScrollLog : public platform::Object, public UIScrollViewDelegate {
public:
    std::vector<std::string> seen;
    // What viewForZoomingInScrollView hands out; when it is empty there is nothing to zoom.
    std::shared_ptr<UIView> zoomView;
    // Runs inside the end-of-drag callback, so a test can change the view at the moment the finger
    // lifts.
    std::function<void(UIScrollView&)> onEndDragging;
    // Formats a point as x,y for the log lines.
    static std::string at(CGPoint p) { return formatCGFloat(p.x) + "," + formatCGFloat(p.y); }

    void scrollViewDidScroll(UIScrollView& s) override {
        seen.push_back(std::string("scroll ") + at(s.contentOffset()) + (s.isDragging() ? " dragging" : ""));
    }
    void scrollViewWillBeginDragging(UIScrollView&) override { seen.push_back("beginDrag"); }
    void scrollViewDidEndDragging(UIScrollView& s, bool decelerate) override {
        seen.push_back(std::string("endDrag") + (decelerate ? " decelerate" : ""));
        if (onEndDragging) onEndDragging(s);
    }
    void scrollViewWillBeginDecelerating(UIScrollView&) override { seen.push_back("beginDecelerate"); }
    void scrollViewDidEndDecelerating(UIScrollView&) override { seen.push_back("endDecelerate"); }
    void scrollViewDidEndScrollingAnimation(UIScrollView& s) override {
        seen.push_back("endAnimation " + at(s.contentOffset()));
    }
    std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView&) override { return zoomView; }
    void scrollViewWillBeginZooming(UIScrollView&, UIView*) override { seen.push_back("beginZoom"); }
    void scrollViewDidZoom(UIScrollView& s) override { seen.push_back("zoom " + formatCGFloat(s.zoomScale())); }
    void scrollViewDidEndZooming(UIScrollView&, UIView* v, CGFloat scale) override {
        seen.push_back(std::string("endZoom ") + formatCGFloat(scale) + (v == zoomView.get() ? " view" : " other"));
    }
};

class ScrollViewTest : public tvapp::test::ScreenTest {
protected:
    // The view is built along with the fixture, but SetUp sets its delegate and content size.
    std::shared_ptr<UIScrollView> sv = UIScrollView::create(CGRectMake(0, 0, 320, 400));
    std::shared_ptr<ScrollLog> log = std::make_shared<ScrollLog>();
    void SetUp() override {
        ScreenTest::SetUp();
        sv->setDelegate(log);
        sv->setContentSize(CGSizeMake(320, 1000));
    }
};

using Lines = std::vector<std::string>;

TEST_F(ScrollViewTest, OffsetIsTheBoundsOriginAndTellsTheDelegate) {
    sv->setContentOffset(CGPointMake(0, 120));
    EXPECT_EQ(sv->bounds(), CGRectMake(0, 120, 320, 400));
    sv->setContentOffset(CGPointMake(0, 120));  // unchanged: nothing to tell
    // The second set to the same offset adds no line.
    EXPECT_EQ(log->seen, (Lines{"scroll 0,120"}));
}

TEST_F(ScrollViewTest, AnimatedOffsetAppliesAtOnceAndEndsOnTheClock) {
    sv->setContentOffset(CGPointMake(0, 300), true);
    EXPECT_EQ(sv->contentOffset(), CGPointMake(0, 300));
    EXPECT_EQ(log->seen, (Lines{"scroll 0,300"}));
    // At 0.29 seconds the animation has not ended; the next 0.01 reaches 0.3 and ends it.
    advance(0.29);
    EXPECT_EQ(log->seen.size(), 1u);
    advance(0.01);
    EXPECT_EQ(log->seen, (Lines{"scroll 0,300", "endAnimation 0,300"}));
    // A second animation before the first ends replaces it.
    sv->setContentOffset(CGPointMake(0, 100), true);
    advance(0.1);
    sv->setContentOffset(CGPointMake(0, 200), true);
    // The second animation ends 0.3 seconds after it was set, and the first one's end is never
    // reported.
    advance(0.3);
    EXPECT_EQ(log->seen.back(), "endAnimation 0,200");
    EXPECT_EQ(std::count(log->seen.begin(), log->seen.end(), "endAnimation 0,100"), 0);
}

TEST_F(ScrollViewTest, DragInsideTheContentEndsWithoutDeceleration) {
    // A 200-point drag in 4 steps moves 50 a step. The offset stays between 0 and 600, so there is
    // nothing to settle.
    EXPECT_TRUE(Automation::dragScrollView(sv, CGPointMake(0, 200), 4));
    EXPECT_EQ(log->seen, (Lines{"beginDrag", "scroll 0,50 dragging", "scroll 0,100 dragging", "scroll 0,150 dragging",
                                "scroll 0,200 dragging", "endDrag"}));
    EXPECT_FALSE(sv->isDragging());
    EXPECT_FALSE(sv->isDecelerating());
}

TEST_F(ScrollViewTest, PulledPastTheTopSettlesBackWithinTheInsets) {
    // Pulled down 80 in 2 steps, the offset goes to -40 and then -80, past the top, so it
    // decelerates back to 0.
    EXPECT_TRUE(Automation::dragScrollViewBy(sv, CGSizeMake(0, 80), 2));
    EXPECT_EQ(log->seen, (Lines{"beginDrag", "scroll 0,-40 dragging", "scroll 0,-80 dragging", "endDrag decelerate",
                                "beginDecelerate", "scroll 0,0", "endDecelerate"}));
    // Past the bottom: back to the last full screen.
    log->seen.clear();
    // 700 is past the largest rest offset of 1000 - 400 = 600, which is where the view settles.
    Automation::dragScrollView(sv, CGPointMake(0, 700), 1);
    EXPECT_EQ(sv->contentOffset(), CGPointMake(0, 600));
    // An inset set while the finger lifts (a pull-to-refresh header) is where it settles.
    log->onEndDragging = [](UIScrollView& s) { s.setContentInset(UIEdgeInsetsMake(60, 0, 0, 0)); };
    // The 60 inset set in onEndDragging lets the offset rest at -60 instead of 0.
    Automation::dragScrollView(sv, CGPointMake(0, -90), 3);
    EXPECT_EQ(sv->contentOffset(), CGPointMake(0, -60));
    log->onEndDragging = nullptr;
    // Closing the header at rest scrolls back to the top.
    log->seen.clear();
    sv->setContentInset(UIEdgeInsetsZero);
    EXPECT_EQ(log->seen, (Lines{"scroll 0,0"}));
    // Without bouncing the drag stops at the edge.
    sv->setContentInset(UIEdgeInsetsZero);
    sv->setContentOffset(CGPointZero);
    // With bouncing off, the drag never passes the edge at 0, so no scroll lines appear between
    // begin and end.
    sv->setBounces(false);
    log->seen.clear();
    Automation::dragScrollView(sv, CGPointMake(0, -50), 1);
    EXPECT_EQ(log->seen, (Lines{"beginDrag", "endDrag"}));
    // Scrolling switched off: no drag at all.
    sv->setScrollEnabled(false);
    // dragScrollView reports that no drag took place.
    EXPECT_FALSE(Automation::dragScrollView(sv, CGPointMake(0, 100)));
}

TEST_F(ScrollViewTest, ShortContentDragsOnlyWhenAlwaysBouncing) {
    // Content 100 high is shorter than the 400-high view, so without alwaysBounceVertical there is
    // nothing to scroll.
    sv->setContentSize(CGSizeMake(320, 100));
    Automation::dragScrollView(sv, CGPointMake(0, -50), 1);
    EXPECT_EQ(log->seen, (Lines{"beginDrag", "endDrag"}));
    sv->setAlwaysBounceVertical(true);
    log->seen.clear();
    Automation::dragScrollView(sv, CGPointMake(0, -50), 1);
    EXPECT_EQ(log->seen, (Lines{"beginDrag", "scroll 0,-50 dragging", "endDrag decelerate", "beginDecelerate",
                                "scroll 0,0", "endDecelerate"}));
}

TEST_F(ScrollViewTest, PagingSettlesOnAPage) {
    auto pager = UIScrollView::create(CGRectMake(0, 0, 320, 160));
    pager->setPagingEnabled(true);
    pager->setContentSize(CGSizeMake(320 * 4, 160));
    struct Case {
        CGFloat dragTo, settles;
    } cases[] = {{100, 0}, {170, 320}, {470, 320}, {500, 640}, {1200, 960}, {-100, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.dragTo);
        pager->setContentOffset(CGPointZero);
        Automation::dragScrollView(pager, CGPointMake(c.dragTo, 0), 2);
        EXPECT_EQ(pager->contentOffset(), CGPointMake(c.settles, 0));
    }
}

TEST_F(ScrollViewTest, ZoomIsClampedToItsLimits) {
    log->zoomView = UIView::create(CGRectMake(0, 0, 300, 150));
    sv->addSubview(log->zoomView);
    sv->setMinimumZoomScale(1);
    sv->setMaximumZoomScale(3);
    // 5 is above the maximum of 3, so the scale is clamped, and the content and zoom view grow to
    // 300 by 150 times 3.
    sv->setZoomScale(5);
    EXPECT_EQ(sv->zoomScale(), 3);
    EXPECT_EQ(sv->contentSize(), CGSizeMake(900, 450));
    EXPECT_EQ(log->zoomView->frame(), CGRectMake(0, 0, 900, 450));
    sv->setZoomScale(0.2);
    EXPECT_EQ(sv->zoomScale(), 1);
    EXPECT_EQ(log->seen, (Lines{"zoom 3", "zoom 1"}));  // no end callback without animation

    // A pinch may overshoot while the fingers move; it ends clamped.
    log->seen.clear();
    EXPECT_TRUE(Automation::pinch(sv, 5, 2));
    // Two steps from 1 to 5 pass 3 and 5, and the end clamps the scale back to 3 before endZoom.
    EXPECT_EQ(log->seen, (Lines{"beginZoom", "zoom 3", "zoom 5", "zoom 3", "endZoom 3 view"}));
    EXPECT_EQ(sv->zoomScale(), 3);

    // Animated: the end of the zoom comes 0.3 s later.
    log->seen.clear();
    sv->setZoomScale(2, true);
    EXPECT_EQ(log->seen, (Lines{"zoom 2"}));
    advance(0.3);
    EXPECT_EQ(log->seen, (Lines{"zoom 2", "endZoom 2 view"}));

    // Without a view to zoom nothing zooms.
    log->zoomView.reset();
    sv->setZoomScale(1);
    // With no zoom view the set is ignored and the scale stays at 2.
    EXPECT_EQ(sv->zoomScale(), 2);
    EXPECT_FALSE(Automation::pinch(sv, 1));
}

}  // namespace
