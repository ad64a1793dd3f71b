/*
 * Tests the alert view: button numbering with cancel first, the delegate's present, click and
 * dismiss order, taps blocked for windows beneath, dismissal by code without a click, the weakly
 * held delegate, stacked alerts, box and button layout, and how the image picker's Chinese
 * messages break into lines under two text measurers. AlertLog writes one line per delegate
 * callback. At click and at didDismiss it also records whether the alert is visible, which fixes
 * when visibility ends.
 */
#include "platform/ui/UIAlertView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Format.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ImagePickerMovieCopy.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/SystemTexts.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTree.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

// The "visible=" parts show the alert is still visible when the click arrives and already hidden
// by didDismiss.
class AlertLog : public platform::Object, public UIAlertViewDelegate {
public:
    std::vector<std::string> seen;
    void alertViewClickedButtonAtIndex(UIAlertView& a, int i) override {
        seen.push_back("clicked " + std::to_string(i) + " visible=" + (a.isVisible() ? "1" : "0"));
    }
    void willPresentAlertView(UIAlertView&) override { seen.push_back("willPresent"); }
    void didPresentAlertView(UIAlertView&) override { seen.push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, int i) override {
        seen.push_back("willDismiss " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(UIAlertView& a, int i) override {
        seen.push_back("didDismiss " + std::to_string(i) + " visible=" + (a.isVisible() ? "1" : "0"));
    }
};

using Lines = std::vector<std::string>;

class AlertViewTest : public tvapp::test::ScreenTest {};

TEST_F(AlertViewTest, ButtonsAreNumberedCancelFirstAndTapsReachTheDelegate) {
    auto log = std::make_shared<AlertLog>();
    // Cancel takes index 0 and "OK" index 1.
    auto alert = UIAlertView::create("", "Login or cancel?", log, "Cancel", {"OK"});
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
    // An index past the last button gives an empty title.
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "");
    // addButtonWithTitle returns the new button's index, appended after the existing two.
    EXPECT_EQ(alert->addButtonWithTitle("Later"), 2);

    EXPECT_FALSE(alert->isVisible());
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(UIAlertView::visibleAlertViews(), (std::vector<std::shared_ptr<UIAlertView>>{alert}));
    EXPECT_EQ(Automation::visibleAlerts().size(), 1u);

    // A title no shown button has returns false and logs nothing, as the exact log below confirms.
    EXPECT_FALSE(Automation::tapAlertButton("Nope"));
    EXPECT_TRUE(Automation::tapAlertButton("OK"));
    // willPresent and didPresent come from show; the click arrives while visible, then the two
    // dismiss callbacks follow.
    EXPECT_EQ(log->seen,
              (Lines{"willPresent", "didPresent", "clicked 1 visible=1", "willDismiss 1", "didDismiss 1 visible=0"}));
    EXPECT_TRUE(UIAlertView::visibleAlertViews().empty());
    // Once no alert is left, the shared alert window is hidden.
    EXPECT_TRUE(AlertWindow::window()->isHidden());
}

TEST_F(AlertViewTest, TappingTheButtonViewWorksLikeAPerson) {
    auto log = std::make_shared<AlertLog>();
    // Only a cancel title and no others, so cancel is index 0.
    auto alert = UIAlertView::create("标题", "网络连接失败", log, "确定");
    alert->show();
    // The screen under the alert takes no taps while it shows.
    auto window = UIWindow::create();
    window->makeKeyAndVisible();
    auto button = UIButton::create(CGRectMake(0, 0, 100, 40));
    button->setTitle("Below", UIControlStateNormal);
    int below = 0;
    button->addTarget(TargetAction::function([&](platform::Object*) { ++below; }), UIControlEventTouchUpInside);
    window->addSubview(button);
    EXPECT_FALSE(Automation::tapText("Below"));
    EXPECT_FALSE(Automation::tapView(button));
    EXPECT_EQ(below, 0);

    // After the alert is dismissed, the button beneath takes taps again.
    EXPECT_TRUE(Automation::tapText("确定"));
    EXPECT_EQ(log->seen.back(), "didDismiss 0 visible=0");
    EXPECT_TRUE(Automation::tapText("Below"));
    EXPECT_EQ(below, 1);
}

TEST_F(AlertViewTest, DismissingByCodeSkipsTheClick) {
    auto log = std::make_shared<AlertLog>();
    // An empty cancel title gives index -1; "A", "B" and "C" take 0 to 2.
    auto alert = UIAlertView::create("t", "m", log, "", {"A", "B", "C"});
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    alert->show();
    alert->show();  // already shown
    // Dismissing by code sends willDismiss and didDismiss only, never clicked.
    alert->dismissWithClickedButtonIndex(2, false);
    EXPECT_EQ(log->seen, (Lines{"willPresent", "didPresent", "willDismiss 2", "didDismiss 2 visible=0"}));
    alert->dismissWithClickedButtonIndex(1, false);  // not shown any more: nothing
    // The log still holds only the four lines from the first showing.
    EXPECT_EQ(log->seen.size(), 4u);
}

TEST_F(AlertViewTest, TheDelegateIsHeldWeakly) {
    auto log = std::make_shared<AlertLog>();
    auto alert = UIAlertView::create("t", "m", log, "OK");
    alert->show();
    // Drops the only strong reference, so delegate() turns null; the tap must still dismiss the
    // alert.
    log.reset();
    EXPECT_FALSE(alert->delegate());
    EXPECT_TRUE(Automation::tapAlertButton("OK"));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(AlertViewTest, ShownAlertsStackAndTheTopOneTakesTheTaps) {
    // No delegate at all; taps still dismiss.
    auto first = UIAlertView::create("first", "", nullptr, "One");
    auto second = UIAlertView::create("second", "", nullptr, "Two");
    first->show();
    second->show();
    // The alert shown last is on top; "One" cannot be tapped until "Two" has closed.
    EXPECT_FALSE(Automation::tapAlertButton("One"));
    EXPECT_TRUE(Automation::tapAlertButton("Two"));
    EXPECT_TRUE(Automation::tapAlertButton("One"));
    EXPECT_TRUE(Automation::visibleAlerts().empty());
}

TEST_F(AlertViewTest, LayoutCentresTheBoxWithButtonsSideBySideOrStacked) {
    auto two = UIAlertView::create("Title", "Message", nullptr, "Cancel", {"OK"});
    two->show();
    // The buttons come back in index order, so [0] is cancel, as the next check confirms.
    auto buttons = ViewTree::findByClass<UIButton>(two);
    ASSERT_EQ(buttons.size(), 2u);
    // Cancel on the left, same row.
    EXPECT_EQ(buttons[0]->currentTitle(), "Cancel");
    EXPECT_LT(buttons[0]->frame().origin.x, buttons[1]->frame().origin.x);
    EXPECT_EQ(buttons[0]->frame().origin.y, buttons[1]->frame().origin.y);
    // Closed so the three-button alert below is the only one shown.
    two->dismissWithClickedButtonIndex(0, false);

    auto three = UIAlertView::create("Title", "Message", nullptr, "Cancel", {"A", "B"});
    three->show();
    auto stacked = ViewTree::findByClass<UIButton>(three);
    ASSERT_EQ(stacked.size(), 3u);
    // Stacked, the cancel button last.
    EXPECT_GT(stacked[0]->frame().origin.y, stacked[2]->frame().origin.y);
    EXPECT_GT(stacked[2]->frame().origin.y, stacked[1]->frame().origin.y);
    // The first subview is the box; its left edge sits at 18 and its vertical centre lies within a
    // point of 240, mid-height of a 480-point screen.
    CGRect box = three->subviews().front()->frame();
    EXPECT_EQ(box.origin.x, 18);
    EXPECT_NEAR(box.origin.y + box.size.height / 2, 240, 1);
}

// The picker's Chinese refusals, laid out as the alert shows them (its message label's width)
// and narrower, by both measurers: lines break between words, never between a number and its
// unit ("2 GB") nor inside a file name's extension, which keeps the last character of its stem
// (the stem itself may break when the name is wider than a line, between its parts, after a
// hyphen, an underscore or a dot, where each part fits a line); closing punctuation never starts
// a line; and no character is lost.
TEST_F(AlertViewTest, ChineseMessagesBreakNeitherASizeNorAFileNamesExtension) {
    // 2^30 and 2^20 bytes; for example 5 * kGiB / 2 is 2684354560 bytes, which the first case
    // expects to read "2.5 GB".
    constexpr uint64_t kGiB = uint64_t{1} << 30, kMiB = uint64_t{1} << 20;
    // Chinese is made the preferred language so systemText and movieSizeText give the texts the
    // cases expect.
    LocalizedStrings::setPreferredLanguages({"zh-Hans"});
    const auto tooLarge = [](uint64_t bytes, uint64_t limit) {
        return platform::fmt(systemText("This video is %@. Only videos up to %@ can be chosen."), movieSizeText(bytes),
                             movieSizeText(limit));
    };
    const auto cannotOpen = [](const std::string& name) {
        return platform::fmt(systemText("“%@” cannot be opened. It may have been moved, deleted or damaged."), name);
    };
    struct Case {
        const char* name;
        std::string message;
        std::vector<std::string> whole;  // each stays on one line
        CGFloat narrowest = 0;           // the narrowest line it is laid out on
    };
    // whole holds substrings that must each appear on exactly one line; for example "1.HEIC”。"
    // keeps the stem's last character with its extension and the closing punctuation.
    const std::vector<Case> cases = {
        {"2.5 GB over 2 GB", tooLarge(5 * kGiB / 2, 2 * kGiB - 1), {"2.5 GB", "2 GB"}},
        {"4 GB over 2 GB", tooLarge(4 * kGiB, 2 * kGiB - 1), {"4 GB", "2 GB"}},
        {"980 MB over 500 MB", tooLarge(980 * kMiB, 500 * kMiB), {"980 MB", "500 MB"}},
        {"a camera's photo", cannotOpen("IMG_0001.HEIC"), {"1.HEIC”。"}},
        {"a name wider than a line", cannotOpen("IMG_20260101_080000.HEIC"), {"0.HEIC”。"}},
        {"a short name", cannotOpen("c-lamp.jpg"), {"p.jpg”。"}},
        {"a Chinese name", cannotOpen("损坏的照片.jpg"), {"片.jpg”。"}},
        // Names of parts on lines each part fits.
        {"a name of parts", cannotOpen("IMG_20260101_080000.HEIC"), {"IMG_", "20260101_", "080000.HEIC”。"}, 150},
        {"a name of longer parts",
         cannotOpen("c-camera-20mp-progressive.jpg"),
         {"c-", "camera-", "20mp-", "progressive.jpg”。"},
         200},
    };
    // Each measurer in turn is made the shared one before any alert is built, so every case runs
    // under both.
    for (const auto& measurer : {TextMeasurer::makeDeterministic(), TextMeasurer::makePango()}) {
        TextMeasurer::setShared(measurer);
        for (const Case& c : cases) {
            auto alert = UIAlertView::create(systemText("Video Too Large"), c.message, nullptr, systemText("OK"));
            alert->show();
            // Finds the label by its full text; at(0) throws if no view holds that text.
            auto label = std::dynamic_pointer_cast<UILabel>(ViewTree::findByText(alert, c.message).at(0));
            ASSERT_TRUE(label);
            // Uses the label's own width plus three narrower ones; a case with narrowest 150 skips
            // 120, and one with 200 also skips 150.
            for (const CGFloat width : {label->frame().size.width, 200.0, 150.0, 120.0}) {
                if (width < c.narrowest) continue;
                SCOPED_TRACE(measurer->name() + ", " + c.name + ", " + std::to_string(width));
                const TextLayout layout =
                    measurer->layout(c.message, *label->font(), width, 0, NSLineBreakByWordWrapping);
                std::string joined, shown;
                for (const TextLine& line : layout.lines) joined += line.text, shown += "[" + line.text + "]";
                // More than one line, so there really are breaks to check.
                EXPECT_GT(layout.lines.size(), 1u) << shown;
                for (const std::string& whole : c.whole) {
                    // Counts the lines containing the substring; exactly 1 means it was neither
                    // split across lines nor repeated.
                    size_t holding = 0;
                    for (const TextLine& line : layout.lines) holding += line.text.find(whole) != std::string::npos;
                    EXPECT_EQ(holding, 1u) << whole << " in " << shown;
                }
                for (const TextLine& line : layout.lines)
                    for (const char* closing : {"”", "，", "。"}) EXPECT_NE(line.text.rfind(closing, 0), 0u) << shown;
                // Spaces are stripped from both sides, so only spaces may differ at the breaks;
                // every other character must come back in order.
                std::string message = c.message;
                std::erase(message, ' ');
                std::erase(joined, ' ');
                EXPECT_EQ(joined, message) << shown;
            }
            // Each alert is closed, so the next case's text search sees one alert.
            alert->dismissWithClickedButtonIndex(0, false);
        }
    }
    // Clears the shared measurer so later tests do not inherit it.
    TextMeasurer::setShared(nullptr);
}

}  // namespace
