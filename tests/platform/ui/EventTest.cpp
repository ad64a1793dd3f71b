/*
 * Checks how a tap finds its view and its handler, and how controls store, merge, remove and fire
 * their target-action pairs. Journal is the shared sink: each action or touch appends one string,
 * and the tests compare the whole list, so order and count both matter. TouchView logs the touches
 * it ends and the selections it makes into the same journal. The fixture gives each test a fresh
 * key window and an empty journal, and touchView hands every view it builds that journal and a
 * tag, so entries say which view acted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace platform::ui;
using tvapp::test::UiTest;

namespace {

// Records what reaches it, in order.
class Journal : public platform::Object {
public:
    std::vector<std::string> entries;
    void tapped(UITapGestureRecognizer* r) {
        // A null recognizer is logged as state -1; the tests expect 3, the state the recognizer
        // has while its action runs.
        entries.push_back(std::string("recognizer state=") + std::to_string(r ? r->state() : -1));
    }
    // The sender's tag identifies the control; a button whose tag was never set logs 0.
    void pressed(UIControl* sender) { entries.push_back("pressed " + std::to_string(sender ? sender->tag() : -1)); }
    void down() { entries.push_back("down"); }
};

// A view that reports touches and, optionally, selects itself like a table cell.
class TouchView : public UIView {
public:
    std::shared_ptr<Journal> journal;
    bool selects = false;
    // Logs first and then calls the base, so the touch keeps moving up the responder chain and
    // each TouchView on the way adds its own entry.
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override {
        journal->entries.push_back("touches " + std::to_string(tag()));
        UIView::touchesEnded(touches, event);
    }
    // Logs only when it actually selects, so a view that declines leaves no trace.
    bool selectForTap() override {
        if (selects) journal->entries.push_back("selected " + std::to_string(tag()));
        return selects;
    }
};

class EventTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = UIWindow::create();
        window->makeKeyAndVisible();
        // A new journal each test, so entries from earlier tests never leak into later
        // comparisons.
        journal = std::make_shared<Journal>();
    }
    std::shared_ptr<TouchView> touchView(const CGRect& frame, int tag) {
        auto v = UIView::make<TouchView>(frame);
        v->journal = journal;
        v->setTag(tag);
        return v;
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<Journal> journal;
};

}  // namespace

TEST_F(EventTest, HitTestingSkipsHiddenTransparentAndNonInteractiveViews) {
    auto back = UIView::create(CGRectMake(0, 0, 100, 100));
    auto front = UIView::create(CGRectMake(0, 0, 50, 50));
    window->addSubview(back);
    back->addSubview(front);
    // (10,10) lies inside front's 50 x 50, (60,60) only inside back, and (200,200) outside back,
    // so the window itself answers.
    EXPECT_EQ(window->hitTest({10, 10}, nullptr), front);
    EXPECT_EQ(window->hitTest({60, 60}, nullptr), back);
    EXPECT_EQ(window->hitTest({200, 200}, nullptr), window);
    front->setHidden(true);
    EXPECT_EQ(window->hitTest({10, 10}, nullptr), back);
    front->setHidden(false);
    // An alpha this low counts as transparent for hit testing, so front is skipped.
    front->setAlpha(0.005);
    EXPECT_EQ(window->hitTest({10, 10}, nullptr), back);
    front->setAlpha(1);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest({10, 10}, nullptr), back);
    // Subviews outside their superview's bounds are not reached, clipping or not.
    auto outside = UIView::create(CGRectMake(150, 0, 20, 20));
    back->addSubview(outside);
    // outside starts at x 150, past back's 100-wide bounds, so x 155 never reaches it.
    EXPECT_EQ(window->hitTest({155, 5}, nullptr), window);
    // Labels and image views take no touches by default.
    auto label = UILabel::create(CGRectMake(0, 0, 50, 50));
    auto image = UIImageView::create(CGRectMake(0, 0, 50, 50));
    back->addSubview(label);
    back->addSubview(image);
    EXPECT_EQ(window->hitTest({10, 10}, nullptr), back);
    // The last subview is asked first.
    auto top = UIView::create(CGRectMake(0, 0, 100, 100));
    back->addSubview(top);
    // top was added last and covers the whole of back, so it wins over front, label and image.
    EXPECT_EQ(window->hitTest({10, 10}, nullptr), top);
}

// Precedence is recognizer, then control, then selection, then responder chain; each step disables
// the winner of the one before.
TEST_F(EventTest, TapGoesToRecognizerBeforeControlSelectionAndResponders) {
    // window > cell (selects) > container (recognizer) > button > inner view
    auto cell = touchView(CGRectMake(0, 0, 200, 200), 1);
    cell->selects = true;
    auto container = touchView(CGRectMake(0, 0, 200, 200), 2);
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, 100, 100));
    button->setTag(3);
    auto inner = touchView(CGRectMake(0, 0, 50, 50), 4);
    window->addSubview(cell);
    cell->addSubview(container);
    container->addSubview(button);
    button->addSubview(inner);
    button->addTarget(TargetAction(journal, &Journal::pressed), UIControlEventTouchUpInside);
    auto tap = UITapGestureRecognizer::create(TargetAction(journal, &Journal::tapped));
    container->addGestureRecognizer(tap);

    EXPECT_EQ(window->sendTap({10, 10}), UIWindow::TapResult::Recognizer);
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"recognizer state=3"}));
    // After firing, the recognizer resets to Possible, so the next tap can be recognized again.
    EXPECT_EQ(tap->state(), UIGestureRecognizerStatePossible);

    journal->entries.clear();
    tap->setEnabled(false);
    EXPECT_EQ(window->sendTap({10, 10}), UIWindow::TapResult::Control);
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"pressed 3"}));
    // The button fires TouchUpInside and is not left highlighted once the tap ends.
    EXPECT_FALSE(button->isHighlighted());

    journal->entries.clear();
    button->setEnabled(false);
    // With the button disabled, the cell (tag 1) takes the tap as a selection.
    EXPECT_EQ(window->sendTap({10, 10}), UIWindow::TapResult::Selection);
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"selected 1"}));

    journal->entries.clear();
    cell->selects = false;
    EXPECT_EQ(window->sendTap({10, 10}), UIWindow::TapResult::Responder);
    // touchesEnded travels from the hit view up the responder chain.
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"touches 4", "touches 2", "touches 1"}));
}

TEST_F(EventTest, RecognizerThatLetsTouchesThroughStillReachesTheControl) {
    auto button = UIButton::create(CGRectMake(0, 0, 100, 100));
    window->addSubview(button);
    button->addTarget(TargetAction(journal, &Journal::pressed), UIControlEventTouchUpInside);
    auto tap = UITapGestureRecognizer::create(TargetAction(journal, &Journal::tapped));
    tap->setCancelsTouchesInView(false);
    window->addGestureRecognizer(tap);
    EXPECT_EQ(window->sendTap({5, 5}), UIWindow::TapResult::Recognizer);
    // With cancelsTouchesInView false both handlers run: the recognizer first, then the button,
    // whose tag is 0.
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"recognizer state=3", "pressed 0"}));
    // A two-tap recognizer does not take a single tap.
    journal->entries.clear();
    tap->setNumberOfTapsRequired(2);
    // One tap no longer satisfies the recognizer, so the control wins.
    EXPECT_EQ(window->sendTap({5, 5}), UIWindow::TapResult::Control);
}

TEST_F(EventTest, ControlEventsIgnoreDuplicateTargets) {
    auto control = UIControl::create(CGRectMake(0, 0, 10, 10));
    control->setTag(9);
    control->addTarget(TargetAction(journal, &Journal::pressed), UIControlEventTouchUpInside);
    control->addTarget(TargetAction(journal, &Journal::pressed), UIControlEventTouchUpInside);
    control->addTarget(TargetAction(journal, &Journal::pressed), UIControlEventTouchDown);
    control->addTarget(TargetAction(journal, &Journal::down), UIControlEventTouchDown);
    // Four registrations give two actions: the identical journal/pressed pairs merge into one
    // action for TouchUpInside and TouchDown, and down is the other.
    EXPECT_EQ(control->actionCount(), 2u);
    control->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"pressed 9"}));
    journal->entries.clear();
    // One action registered for both events is sent once when both are sent together.
    control->sendActionsForControlEvents(UIControlEventTouchDown | UIControlEventTouchUpInside);
    // pressed comes before down, the order in which they were registered, and it is sent once even
    // though it matches both events.
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"pressed 9", "down"}));
    // Removing an event keeps the action for its other events.
    control->removeTarget(journal.get(), UIControlEventTouchDown);
    // The down action had only TouchDown, so it is gone, and pressed keeps only TouchUpInside.
    EXPECT_EQ(control->allControlEvents(), UIControlEventTouchUpInside);
    // A null target removes every action.
    control->removeTarget(nullptr);
    EXPECT_EQ(control->actionCount(), 0u);
}

TEST_F(EventTest, ActionsToATargetThatIsGoneDoNothing) {
    auto control = UIControl::create(CGRectMake(0, 0, 10, 10));
    {
        auto gone = std::make_shared<Journal>();
        control->addTarget(TargetAction(gone, &Journal::down), UIControlEventTouchUpInside);
    }
    // The target is held weakly: gone is destroyed at the end of the block, so the send runs
    // nothing.
    control->sendActionsForControlEvents(UIControlEventTouchUpInside);  // no crash, nothing run
    auto f = TargetAction::function([this](platform::Object*) { journal->entries.push_back("function"); });
    control->addTarget(f, UIControlEventTouchUpInside);
    control->addTarget(f, UIControlEventTouchUpInside);
    // The same function action added twice is stored once, so it runs once.
    control->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"function"}));
}

TEST_F(EventTest, ControlTracksTouchesIntoEvents) {
    auto control = UIControl::create(CGRectMake(0, 0, 50, 50));
    window->addSubview(control);
    std::vector<std::string> seen;
    auto record = [&](const char* name) {
        return TargetAction::function([&seen, name](platform::Object*) { seen.push_back(name); });
    };
    control->addTarget(record("down"), UIControlEventTouchDown);
    control->addTarget(record("exit"), UIControlEventTouchDragExit);
    control->addTarget(record("outside"), UIControlEventTouchDragOutside);
    control->addTarget(record("upOutside"), UIControlEventTouchUpOutside);
    control->addTarget(record("upInside"), UIControlEventTouchUpInside);
    // The touch starts at (10,10), inside the 50 x 50 control.
    auto touch = UITouch::create(control, window, {10, 10});
    UIEvent event({touch});
    control->touchesBegan({touch}, &event);
    EXPECT_TRUE(control->isHighlighted());
    // (100,100) is outside the control, so the move fires exit and outside and clears the
    // highlight.
    touch->moveTo({100, 100});
    control->touchesMoved({touch}, &event);
    EXPECT_FALSE(control->isHighlighted());
    control->touchesEnded({touch}, &event);
    // Ending outside gives upOutside and never upInside.
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "exit", "outside", "upOutside"}));
}
