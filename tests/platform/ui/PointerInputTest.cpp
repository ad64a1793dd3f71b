#include "platform/ui/PointerInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UILongPressGestureRecognizer.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

// A screen of 30 rows of 44 points under the status bar, with a horizontal strip (a carousel,
// 3 pages wide) laid over rows 2 and 3, and a field.
class RowsScreen : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    std::vector<int> selected;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<UIScrollView> strip;

    void loadView() override {
        table = UITableView::create(CGRectMake(0, 0, 320, 460));
        table->setDataSource(selfAs<Object>());
        table->setDelegate(selfAs<Object>());
        table->setRowHeight(44);
        strip = UIScrollView::create(CGRectMake(0, 88, 320, 88));
        strip->setContentSize(CGSizeMake(960, 88));
        table->addSubview(strip);
        setView(table);
    }
    int numberOfRowsInSection(UITableView&, int) override { return 30; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& t, const NSIndexPathRef& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (!cell) cell = UITableViewCell::create(UITableViewCellStyleDefault, "Row");
        cell->textLabel()->setText("row " + std::to_string(ip->row()));
        return cell;
    }
    void didSelectRowAtIndexPath(UITableView&, const NSIndexPathRef& ip) override { selected.push_back(ip->row()); }
    std::string className() const override { return "RowsScreen"; }
};

class PointerInputTest : public tvapp::test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        screen = UIViewController::make<RowsScreen>();
        window = Automation::showRootViewController(screen);
        window->layoutIfNeeded();
    }
    // Screen y of a point `y` down the table's content, at offset 0 (the table starts under the
    // 20-point status bar).
    static CGFloat rowY(CGFloat contentY) { return 20 + contentY; }

    std::shared_ptr<RowsScreen> screen;
    std::shared_ptr<UIWindow> window;
    PointerInput pointer;
};

// A press released where it went down, or within the slop, taps the row under it.
TEST_F(PointerInputTest, PressAndReleaseInPlaceTapsThroughTheAutomationPath) {
    pointer.press({160, rowY(44 * 5 + 20)});
    pointer.release({160, rowY(44 * 5 + 20)});
    pointer.press({100, rowY(44 * 6 + 20)});
    pointer.move({104, rowY(44 * 6 + 23)});
    pointer.release({104, rowY(44 * 6 + 23)});
    EXPECT_EQ(screen->selected, (std::vector<int>{5, 6}));
    EXPECT_EQ(pointer.lastGesture(), "tap (104, 307)");
    EXPECT_EQ(screen->table->contentOffset(), CGPointMake(0, 0)) << "a wobble inside the slop is no drag";
    EXPECT_FALSE(pointer.isPressed());
}

struct DragCase {
    const char* name;
    CGPoint from;
    CGPoint to;
    CGPoint tableOffset;  // after release
    CGPoint stripOffset;
};

// Which scroll view a drag moves follows the finger's direction; a drag past the end settles
// back inside the content; a drag taps nothing.
TEST_F(PointerInputTest, ADragMovesTheScrollViewThatScrollsThatWay) {
    const CGFloat tableEnd = 30 * 44 - 460;
    const DragCase cases[] = {
        {"up the list", {160, rowY(400)}, {160, rowY(250)}, {0, 150}, {0, 0}},
        {"left on the strip", {300, rowY(120)}, {100, rowY(125)}, {0, 0}, {200, 0}},
        {"up on the strip: the list", {160, rowY(150)}, {165, rowY(50)}, {0, 100}, {0, 0}},
        {"far past the end", {160, rowY(440)}, {160, rowY(440) - 2000}, {0, tableEnd}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen->table->setContentOffset({0, 0});
        screen->strip->setContentOffset({0, 0});
        screen->selected.clear();
        pointer.press(c.from);
        pointer.move({(c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2});
        pointer.move(c.to);
        EXPECT_TRUE(screen->table->isDragging() || screen->strip->isDragging());
        pointer.release(c.to);
        turn();
        EXPECT_EQ(screen->table->contentOffset(), c.tableOffset);
        EXPECT_EQ(screen->strip->contentOffset(), c.stripOffset);
        EXPECT_FALSE(screen->table->isDragging() || screen->strip->isDragging());
        EXPECT_TRUE(screen->selected.empty());
    }
    EXPECT_EQ(pointer.lastGesture(), "drag UITableView to (0, " + std::to_string(static_cast<int>(tableEnd)) + ")");
}

// A drag over no scroll view moves nothing and taps nothing; losing the pointer mid-drag ends
// the drag where it is.
TEST_F(PointerInputTest, MovesOverNothingScrollableAndCancelledDrags) {
    auto plain = UIViewController::create();
    auto plainWindow = Automation::showRootViewController(plain);
    auto button = UIButton::create(CGRectMake(0, 0, 320, 200));
    int taps = 0;
    button->addTarget(TargetAction::function([&](platform::Object*) { ++taps; }), UIControlEventTouchUpInside);
    plain->view()->addSubview(button);
    pointer.press({160, 100});
    pointer.move({160, 160});
    pointer.release({160, 160});
    EXPECT_EQ(taps, 0);
    pointer.press({160, 100});
    pointer.release({160, 100});
    EXPECT_EQ(taps, 1);

    window->makeKeyAndVisible();
    pointer.press({160, rowY(400)});
    pointer.move({160, rowY(300)});
    pointer.cancel();
    EXPECT_FALSE(screen->table->isDragging());
    EXPECT_EQ(screen->table->contentOffset(), CGPointMake(0, 100));
    EXPECT_FALSE(pointer.isPressed());
    pointer.release({160, rowY(300)});  // the button's release after the loss: nothing
    EXPECT_TRUE(screen->selected.empty());
}

// The wheel scrolls the list under the pointer, never past its ends.
TEST_F(PointerInputTest, TheWheelScrollsWithinTheContent) {
    const CGFloat tableEnd = 30 * 44 - 460;
    EXPECT_FALSE(pointer.wheel({160, rowY(300)}, {0, -40})) << "already at the top";
    EXPECT_TRUE(pointer.wheel({160, rowY(300)}, {0, 120}));
    EXPECT_EQ(screen->table->contentOffset(), CGPointMake(0, 120));
    EXPECT_TRUE(pointer.wheel({160, rowY(300)}, {0, 5000}));
    turn();
    EXPECT_EQ(screen->table->contentOffset(), CGPointMake(0, tableEnd));
    EXPECT_FALSE(pointer.wheel({160, rowY(300)}, {0, 40}));
    // Sideways over the strip moves the strip.
    screen->table->setContentOffset({0, 0});
    EXPECT_TRUE(pointer.wheel({160, rowY(120)}, {80, 0}));
    EXPECT_EQ(screen->strip->contentOffset(), CGPointMake(80, 0));
    EXPECT_EQ(pointer.lastGesture(), "wheel UIScrollView to (80, 0)");
}

class PressCounter : public platform::Object {
public:
    std::vector<UIGestureRecognizerState> phases;
    void pressed(UILongPressGestureRecognizer* r) { phases.push_back(r->state()); }
};

// Held still for the recognizer's duration: a long press, and the release taps nothing. Moved
// before that: no long press.
TEST_F(PointerInputTest, HoldingStillLongPresses) {
    auto target = std::make_shared<PressCounter>();
    auto press = UILongPressGestureRecognizer::create(TargetAction(target, &PressCounter::pressed));
    screen->table->addGestureRecognizer(press);
    pointer.press({160, rowY(44 * 8 + 20)});
    advance(0.4);
    EXPECT_TRUE(target->phases.empty());
    advance(0.2);
    EXPECT_EQ(target->phases,
              (std::vector<UIGestureRecognizerState>{UIGestureRecognizerStateBegan, UIGestureRecognizerStateEnded}));
    pointer.release({160, rowY(44 * 8 + 20)});
    EXPECT_TRUE(screen->selected.empty());

    pointer.press({160, rowY(44 * 8 + 20)});
    pointer.move({160, rowY(44 * 8 - 20)});
    advance(1);
    pointer.release({160, rowY(44 * 8 - 20)});
    EXPECT_EQ(target->phases.size(), 2u);
}

// A tap on a field or text view begins editing; typing and the editing keys then go to whatever
// is first responder, as the keyboard's would.
TEST_F(PointerInputTest, TapsBeginEditingAndTypingGoesToTheFirstResponder) {
    EXPECT_FALSE(Automation::typeIntoFirstResponder("abc")) << "nothing is editing";
    EXPECT_FALSE(Automation::deleteBackwardInFirstResponder());
    auto field = UITextField::create(CGRectMake(10, 400, 300, 30));
    field->setEnabled(false);
    screen->view()->addSubview(field);
    const CGPoint onField{160, 20 + 415};
    pointer.press(onField);
    pointer.release(onField);
    EXPECT_FALSE(field->isFirstResponder()) << "disabled";
    field->setEnabled(true);
    pointer.press(onField);
    pointer.release(onField);
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(Automation::typeIntoFirstResponder("长沙ab"));
    EXPECT_TRUE(Automation::deleteBackwardInFirstResponder());
    EXPECT_EQ(field->text(), "长沙a");
    EXPECT_TRUE(Automation::pressReturnInFirstResponder());

    auto notes = UITextView::create(CGRectMake(10, 300, 300, 90));
    screen->view()->addSubview(notes);
    pointer.press({160, 20 + 340});
    pointer.release({160, 20 + 340});
    ASSERT_TRUE(notes->isFirstResponder());
    EXPECT_TRUE(Automation::typeIntoFirstResponder("一"));
    EXPECT_TRUE(Automation::pressReturnInFirstResponder());
    EXPECT_TRUE(Automation::typeIntoFirstResponder("二"));
    EXPECT_EQ(notes->text(), "一\n二");
    EXPECT_EQ(field->text(), "长沙a");
}

}  // namespace
