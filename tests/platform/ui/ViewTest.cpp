/*
 * Checks UIView geometry, subview ordering, coordinate conversion, windows, layout passes and the
 * text dump, on the virtual clock that UiTest sets up. Frame is derived from bounds, centre and
 * transform, so tests set one of these and read back the others with worked numbers. Each test
 * builds its own views, and the autoresizing table builds a fresh parent and child per case.
 * expectRect allows 1e-9 so that rotations match, while plain offsets are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTree.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace platform::ui;
using tvapp::test::UiTest;

namespace {
constexpr double kPi = 3.14159265358979323846;

// Each component is compared within 1e-9, so a quarter turn by kPi / 2, which leaves tiny
// residues, still matches. The whole rect is printed on failure.
void expectRect(const CGRect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.origin.x, x, 1e-9) << NSStringFromCGRect(r);
    EXPECT_NEAR(r.origin.y, y, 1e-9) << NSStringFromCGRect(r);
    EXPECT_NEAR(r.size.width, w, 1e-9) << NSStringFromCGRect(r);
    EXPECT_NEAR(r.size.height, h, 1e-9) << NSStringFromCGRect(r);
}

// Counts layoutSubviews calls.
class CountingView : public UIView {
public:
    // Only counts, doing no layout itself, so the numbers show which views a pass reached.
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
    std::string className() const override { return "CountingView"; }
};
}  // namespace

using ViewTest = UiTest;

TEST_F(ViewTest, FrameBoundsAndCenterStayConsistent) {
    auto v = UIView::create(CGRectMake(10, 20, 100, 50));
    expectRect(v->bounds(), 0, 0, 100, 50);
    // Centre is origin plus half the size: (10 + 50, 20 + 25) = (60, 45).
    EXPECT_EQ(v->center(), (CGPoint{60, 45}));
    v->setCenter({100, 100});
    // setCenter keeps the size, so the origin becomes (100 - 50, 100 - 25).
    expectRect(v->frame(), 50, 75, 100, 50);
    v->setBounds(CGRectMake(5, 5, 40, 20));  // size changes about the centre; origin scrolls
    // Keeping centre (100, 100) with size 40 x 20 puts the origin at (80, 90); the bounds origin
    // (5, 5) leaves the frame where it is.
    expectRect(v->frame(), 80, 90, 40, 20);
    EXPECT_EQ(v->center(), (CGPoint{100, 100}));
}

TEST_F(ViewTest, TransformChangesFrameButNotBoundsOrCenter) {
    auto v = UIView::create(CGRectMake(0, 0, 100, 40));
    v->setTransform(CGAffineTransformMakeScale(0.1, 0.1));
    expectRect(v->bounds(), 0, 0, 100, 40);
    EXPECT_EQ(v->center(), (CGPoint{50, 20}));
    // Scale 0.1 about centre (50, 20) turns 100 x 40 into 10 x 4 at (50 - 5, 20 - 2) = (45, 18).
    expectRect(v->frame(), 45, 18, 10, 4);

    v->setTransform(CGAffineTransformMakeRotation(kPi / 2));
    // A quarter turn swaps width and height about the same centre: 40 x 100 at (50 - 20, 20 - 50).
    expectRect(v->frame(), 30, -30, 40, 100);

    // Setting the frame under a scale keeps the transform and solves for the bounds size.
    v->setTransform(CGAffineTransformMakeScale(2, 2));
    v->setFrame(CGRectMake(0, 0, 60, 20));
    // A 60 x 20 frame under scale 2 needs 30 x 10 bounds, centred at (30, 10).
    expectRect(v->bounds(), 0, 0, 30, 10);
    EXPECT_EQ(v->center(), (CGPoint{30, 10}));
    expectRect(v->frame(), 0, 0, 60, 20);
    v->setTransform(CGAffineTransformIdentity);
    // Back at identity, the 30 x 10 bounds around centre (30, 10) give origin (15, 5).
    expectRect(v->frame(), 15, 5, 30, 10);
}

TEST_F(ViewTest, AutoresizingTable) {
    struct Case {
        const char* name;
        UIViewAutoresizing mask;
        CGRect expected;  // child (20, 10, 60, 30) in a 100 x 50 parent grown to 200 x 100
    };
    // The parent grows by 100 x 50, and the flexible parts share the growth. For left margin and
    // width, 20 : 60 takes 25 and 75 of the 100, so x = 45 and width = 135. Both margins take 50
    // each, so x = 70. A right margin alone absorbs everything, leaving the frame unchanged.
    const Case cases[] = {
        {"none", UIViewAutoresizingNone, CGRectMake(20, 10, 60, 30)},
        {"flexible width", UIViewAutoresizingFlexibleWidth, CGRectMake(20, 10, 160, 30)},
        {"flexible height", UIViewAutoresizingFlexibleHeight, CGRectMake(20, 10, 60, 80)},
        {"flexible left margin", UIViewAutoresizingFlexibleLeftMargin, CGRectMake(120, 10, 60, 30)},
        {"flexible top margin", UIViewAutoresizingFlexibleTopMargin, CGRectMake(20, 60, 60, 30)},
        {"flexible right margin", UIViewAutoresizingFlexibleRightMargin, CGRectMake(20, 10, 60, 30)},
        // Several flexible parts share the change in proportion to their sizes (20 : 60 : 20).
        {"left margin and width", UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth,
         CGRectMake(45, 10, 135, 30)},
        {"all horizontal",
         UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(40, 10, 120, 30)},
        {"both margins", UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(70, 10, 60, 30)},
        {"width and height", UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight,
         CGRectMake(20, 10, 160, 80)},
        {"top margin and height (10 : 30)", UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleHeight,
         CGRectMake(20, 22.5, 60, 67.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = UIView::create(CGRectMake(0, 0, 100, 50));
        auto child = UIView::create(CGRectMake(20, 10, 60, 30));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(CGRectMake(0, 0, 200, 100));
        expectRect(child->frame(), c.expected.origin.x, c.expected.origin.y, c.expected.size.width,
                   c.expected.size.height);
    }
}

TEST_F(ViewTest, AutoresizingSharesEvenlyWhenFlexiblePartsAreZero) {
    auto parent = UIView::create(CGRectMake(0, 0, 100, 50));
    auto child = UIView::create(CGRectMake(0, 0, 100, 50));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    parent->addSubview(child);
    parent->setBounds(CGRectMake(0, 0, 140, 50));
    // Both flexible margins are zero here, so the 40 extra points split evenly, 20 each, moving
    // the child to x = 20.
    expectRect(child->frame(), 20, 0, 100, 50);
    // Switched off on the parent: nothing moves.
    parent->setAutoresizesSubviews(false);
    parent->setBounds(CGRectMake(0, 0, 300, 50));
    expectRect(child->frame(), 20, 0, 100, 50);
}

TEST_F(ViewTest, TagLookupIsDepthFirstSelfFirst) {
    auto root = UIView::create();
    auto a = UIView::create();
    auto a1 = UIView::create();
    auto b = UIView::create();
    root->addSubview(a);
    root->addSubview(b);
    a->addSubview(a1);
    a1->setTag(7);
    b->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), a1);  // inside the first subview before the second
    a->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), a);  // a view before its subviews
    root->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), root);
    EXPECT_EQ(root->viewWithTag(99), nullptr);
    // b has tag 7 and no subviews, so asking it for tag 0 finds nothing.
    EXPECT_EQ(b->viewWithTag(0), nullptr);
}

TEST_F(ViewTest, SubviewOrderingOperations) {
    auto root = UIView::create();
    auto a = UIView::create(), b = UIView::create(), c = UIView::create(), d = UIView::create();
    a->setTag(1), b->setTag(2), c->setTag(3), d->setTag(4);
    root->addSubview(a);
    root->addSubview(b);
    root->addSubview(c);
    auto tags = [&] {
        std::string s;
        for (auto& v : root->subviews()) s += std::to_string(v->tag());
        return s;
    };
    EXPECT_EQ(tags(), "123");
    // insertSubviewBelow places d just before b. Later calls on views already present take them
    // out first, so no view appears twice.
    root->insertSubviewBelow(d, b);
    EXPECT_EQ(tags(), "1423");
    root->bringSubviewToFront(a);
    EXPECT_EQ(tags(), "4231");
    root->sendSubviewToBack(c);
    EXPECT_EQ(tags(), "3421");
    root->insertSubviewAbove(c, b);  // moving an existing subview
    EXPECT_EQ(tags(), "4231");
    root->addSubview(d);  // re-adding brings to the front
    EXPECT_EQ(tags(), "2314");
    // Swapping indexes 0 and 3 of 2314 gives 4312.
    root->exchangeSubviewAtIndex(0, 3);
    EXPECT_EQ(tags(), "4312");
    // Moving to another parent detaches from the first.
    auto other = UIView::create();
    other->addSubview(b);
    EXPECT_EQ(tags(), "431");
    EXPECT_EQ(b->superview(), other);
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_TRUE(other->subviews().empty());
    // A view cannot become its own ancestor.
    a->addSubview(root);
    EXPECT_EQ(root->superview(), nullptr);
}

TEST_F(ViewTest, PointAndRectConversion) {
    auto window = UIWindow::create();
    auto outer = UIView::create(CGRectMake(10, 20, 200, 200));
    auto inner = UIView::create(CGRectMake(5, 5, 50, 50));
    window->addSubview(outer);
    outer->addSubview(inner);
    // Point (1, 1) in inner adds inner's origin (5, 5) and outer's origin (10, 20); nullptr
    // converts to window coordinates.
    EXPECT_EQ(inner->convertPointToView({1, 1}, nullptr), (CGPoint{16, 26}));
    EXPECT_EQ(inner->convertPointFromView({16, 26}, nullptr), (CGPoint{1, 1}));
    EXPECT_EQ(outer->convertPointFromView({0, 0}, inner.get()), (CGPoint{5, 5}));
    // Scrolled bounds shift the children.
    outer->setBounds(CGRectMake(0, 100, 200, 200));
    // Bounds origin y = 100 shifts outer's contents up by 100: (10 + 5, 20 + 5 - 100) = (15, -75).
    EXPECT_EQ(inner->convertPointToView({0, 0}, window.get()), (CGPoint{15, -75}));
    // A scaled view: a rect converts to its scaled box.
    outer->setBounds(CGRectMake(0, 0, 200, 200));
    inner->setTransform(CGAffineTransformMakeScale(2, 2));
    // Scale 2 about inner's centre (30, 30) in outer makes the 50 x 50 box 100 x 100 at (30 - 50,
    // 30 - 50).
    expectRect(inner->convertRectToView(inner->bounds(), outer.get()), -20, -20, 100, 100);
    CGPoint back = inner->convertPointFromView(inner->convertPointToView({3, 4}, nullptr), nullptr);
    EXPECT_NEAR(back.x, 3, 1e-9);
    EXPECT_NEAR(back.y, 4, 1e-9);
}

TEST_F(ViewTest, WindowIsFoundThroughTheTree) {
    auto window = UIWindow::create();
    // A new window fills the 320 x 480 screen and stays hidden until makeKeyAndVisible.
    expectRect(window->frame(), 0, 0, 320, 480);
    EXPECT_TRUE(window->isHidden());
    window->makeKeyAndVisible();
    EXPECT_EQ(UIWindow::keyWindow(), window);
    auto v = UIView::create();
    EXPECT_EQ(v->window(), nullptr);
    window->addSubview(v);
    EXPECT_EQ(v->window(), window);
    // The application frame leaves out the top 20 points of the screen.
    expectRect(UIScreen::mainScreen()->applicationFrame(), 0, 20, 320, 460);
}

TEST_F(ViewTest, LayoutPassRunsWhereNeededTopDown) {
    auto window = UIWindow::create();
    auto parent = UIView::make<CountingView>(CGRectMake(0, 0, 100, 100));
    auto child = UIView::make<CountingView>(CGRectMake(0, 0, 10, 10));
    parent->addSubview(child);
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->layouts, 1);              // nothing needed
    child->setFrame(CGRectMake(0, 0, 20, 20));  // a size change asks for layout
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->layouts, 1);
    // Only the child whose size changed is laid out again; the parent's count stays 1.
    EXPECT_EQ(child->layouts, 2);
    child->setFrame(CGRectMake(5, 5, 20, 20));  // a move does not
    parent->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 2);
    // In a window, the pass runs by itself on the next turn of the run loop.
    window->addSubview(parent);
    parent->setNeedsLayout();
    // Inside a window, the requested layout runs when the run loop drains, with no layoutIfNeeded
    // call.
    turn();
    EXPECT_EQ(parent->layouts, 2);
}

TEST_F(ViewTest, SizeToFitKeepsOrigin) {
    auto v = UIView::create(CGRectMake(3, 4, 10, 10));
    v->sizeToFit();  // a plain view fits its current size
    expectRect(v->frame(), 3, 4, 10, 10);
}

TEST_F(ViewTest, DumpShowsTreeWithAttributes) {
    auto root = UIView::create(CGRectMake(0, 0, 320, 480));
    auto child = UIView::create(CGRectMake(10, 20, 30, 40));
    child->setTag(5);
    child->setHidden(true);
    child->setAlpha(0.5);
    root->addSubview(child);
    // Each nesting level indents two spaces, and only non-default attributes are printed.
    EXPECT_EQ(ViewTree::dump(*root),
              "UIView frame=(0 0; 320 480)\n"
              "  UIView frame=(10 20; 30 40) tag=5 hidden alpha=0.5\n");
    EXPECT_FALSE(ViewTree::isVisible(*child));
    // Both root and child match the class name.
    EXPECT_EQ(ViewTree::findByClassName(root, "UIView").size(), 2u);
}
