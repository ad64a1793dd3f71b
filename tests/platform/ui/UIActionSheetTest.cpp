/*
 * Tests how an action sheet numbers its buttons and what a tap does. The destructive button, when
 * there is one, takes index 0, the other titles follow in order, and cancel comes last. On a shown
 * sheet a tap reports clicked, then willDismiss, then didDismiss to a delegate that logs lines
 * into a shared vector. The second test subclasses the sheet to show that a tap runs the virtual
 * dismissWithClickedButtonIndex between the click and the dismissal callbacks.
 */
#include "platform/ui/UIActionSheet.h"

#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

// Delegate that appends one line per callback; seen is a shared_ptr so an ActingSheet can write
// into the same vector and the test reads a single interleaved order.
class SheetLog : public platform::Object, public UIActionSheetDelegate {
public:
    std::shared_ptr<std::vector<std::string>> seen = std::make_shared<std::vector<std::string>>();
    void actionSheetClickedButtonAtIndex(UIActionSheet&, int i) override {
        seen->push_back("clicked " + std::to_string(i));
    }
    void actionSheetWillDismissWithButtonIndex(UIActionSheet&, int i) override {
        seen->push_back("willDismiss " + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet&, int i) override {
        seen->push_back("didDismiss " + std::to_string(i));
    }
};

// A sheet that acts in its own dismissal, as the sharing framework's sheet does.
class ActingSheet : public UIActionSheet {
public:
    std::shared_ptr<std::vector<std::string>> seen;
    // Logs before calling the base, so its line falls after "clicked" and before "willDismiss";
    // the expected order in the second test depends on this.
    void dismissWithClickedButtonIndex(int index, bool animated) override {
        seen->push_back("act on " + buttonTitleAtIndex(index) + (animated ? " animated" : ""));
        UIActionSheet::dismissWithClickedButtonIndex(index, animated);
    }
};

using Lines = std::vector<std::string>;

class ActionSheetTest : public tvapp::test::ScreenTest {};

TEST_F(ActionSheetTest, DestructiveFirstOthersThenCancelLast) {
    auto log = std::make_shared<SheetLog>();
    // Indexes here: "Delete" 0, the three others 1 to 3, "Cancel" 4, so five buttons.
    auto sheet = UIActionSheet::create("", log, "Cancel", "Delete", {"Take photo", "Take video", "Select from lib"});
    EXPECT_EQ(sheet->numberOfButtons(), 5);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 4);
    EXPECT_EQ(sheet->buttonTitleAtIndex(3), "Select from lib");

    // An empty destructive title means no destructive button: index -1, the others at 0 and 1,
    // cancel at 2.
    auto noDestructive = UIActionSheet::create("", log, "Cancel", "", {"Take photo", "Take video"});
    EXPECT_EQ(noDestructive->destructiveButtonIndex(), -1);
    EXPECT_EQ(noDestructive->cancelButtonIndex(), 2);

    sheet->showInView(nullptr);
    EXPECT_EQ(UIActionSheet::visibleActionSheets().size(), 1u);
    // "Take video" is index 2 because the destructive button holds index 0.
    EXPECT_TRUE(Automation::tapText("Take video"));
    EXPECT_EQ(*log->seen, (Lines{"clicked 2", "willDismiss 2", "didDismiss 2"}));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ActionSheetTest, ATapGoesThroughTheOverridableDismissal) {
    auto log = std::make_shared<SheetLog>();
    // makeSheet builds the subclass so its override runs on a tap; with no destructive button the
    // others are 0 and 1 and cancel is 2.
    auto sheet = UIActionSheet::makeSheet<ActingSheet>("分享", log, "取消", "", {"新浪微博", "腾讯微博"});
    // Shares the delegate's vector so both objects log into one sequence.
    sheet->seen = log->seen;
    sheet->showFromToolbar(nullptr);
    EXPECT_TRUE(Automation::tapAlertButton("腾讯微博"));
    // The "animated" suffix shows that a tap dismisses with animated set to true.
    EXPECT_EQ(*log->seen, (Lines{"clicked 1", "act on 腾讯微博 animated", "willDismiss 1", "didDismiss 1"}));

    // The cancel button sits at the bottom, apart from the others.
    log->seen->clear();
    sheet->showInView(nullptr);
    sheet->layoutIfNeeded();
    EXPECT_TRUE(Automation::tapAlertButton("取消"));
    // Cancel reports index 2, the last index, after the sheet is shown again.
    EXPECT_EQ(log->seen->front(), "clicked 2");
}

}  // namespace
