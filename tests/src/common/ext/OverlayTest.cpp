// The two message overlays: a screen's own (XUIViewController) and the process-wide one
// (BIndicator). Both build the same box; they differ in where it goes, how long it waits and
// what a fade removes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/ext/XUIViewController.h"
#include "tests/src/common/ext/ExtSnapshots.h"
#include "tests/support/VirtualClock.h"

namespace {

using namespace platform::ui;
using common::ext::BIndicator;
using common::ext::XUINavigationController;
using common::ext::XUIViewController;

// 20 ideographs: 320 x 20 on one line in bold 16 (the deterministic measurer: 1 em each).
const std::string kLongChinese = "今天下午三点起市区部分道路实行交通管制。";

// Searches only the box's direct subviews and returns the first label, or null if there is none.
std::shared_ptr<UILabel> labelIn(const UIView& box) {
    for (const UIViewRef& v : box.subviews())
        if (auto label = std::dynamic_pointer_cast<UILabel>(v)) return label;
    return nullptr;
}

// Searches the direct subviews in the same way for the spinner.
std::shared_ptr<UIActivityIndicatorView> spinnerIn(const UIView& box) {
    for (const UIViewRef& v : box.subviews())
        if (auto s = std::dynamic_pointer_cast<UIActivityIndicatorView>(v)) return s;
    return nullptr;
}

class OverlayTest : public ::testing::Test {
protected:
    // The process-wide overlay uses this window as its host, and the screen's overlay uses the
    // screen's own view.
    void SetUp() override {
        screen = UIViewController::make<XUIViewController>();
        nav = XUINavigationController::create(screen);
        window = Automation::showRootViewController(nav);
    }
    // The box of either overlay.
    UIViewRef showBox(bool processWide, bool withSpinner, const std::optional<std::string>& message) {
        // Both paths return the box itself, so the same checks apply to either overlay.
        if (processWide) return BIndicator::createIndicator(withSpinner, message, window);
        return screen->createIndicator(withSpinner, message, screen->view());
    }

    // The fade tests step through delays and animations only by advancing this clock.
    tvapp::test::VirtualClock clock;
    std::shared_ptr<XUIViewController> screen;
    std::shared_ptr<XUINavigationController> nav;
    std::shared_ptr<UIWindow> window;
};

TEST_F(OverlayTest, BoxesOfBothOverlaysAreSizedFromTheirText) {
    struct Case {
        const char* name;
        bool spinner;
        std::optional<std::string> message;
        double width, height;
    };
    // The width is max(140, S + 20). For example, with S = 102.376 the value S + 20 is 122.376, so
    // the width stays 140. With S = 134.526 it becomes 154.526, and the height is 0.75 × 134.526 +
    // 20 = 120.894.
    const Case cases[] = {
        // S = 10, b = 0: 140 x (0.75 * 10 + 20).
        {"nil text", false, std::nullopt, 140, 27.5},
        // S = 28 + 28 + 10 = 66, b = 28: 140 x (0.75 * 66 + 20).
        {"nil text with spinner", true, std::nullopt, 140, 69.5},
        // S = sqrt(4 * 320 * 20 / 3) + 10 = 102.376 (< 120): 140 x (0.75 S + 20).
        {"long Chinese", false, kLongChinese, 140, 96.782},
        // S = 28 + sqrt(784 + 8533.3) + 10 = 134.526: (S + 20) x (0.75 S + 20).
        {"long Chinese with spinner", true, kLongChinese, 154.526, 120.894},
    };
    // Every case runs against both overlays, which must build identical boxes. SCOPED_TRACE names
    // the overlay when a check fails.
    for (bool processWide : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (processWide ? " (process-wide)" : " (screen)"));
            const UIViewRef box = showBox(processWide, c.spinner, c.message);
            ASSERT_TRUE(box);
            // The tolerance covers expected values that are rounded to three decimals.
            EXPECT_NEAR(box->bounds().size.width, c.width, 0.01);
            EXPECT_NEAR(box->bounds().size.height, c.height, 0.01);
            EXPECT_DOUBLE_EQ(box->layer()->cornerRadius(), 8);
            EXPECT_NEAR(box->backgroundColor()->alpha(), 0.8, 1e-9);
            const auto label = labelIn(*box);
            ASSERT_TRUE(label);
            // A missing message still produces a label, with empty text. Zero lines means the
            // label may wrap without limit.
            EXPECT_EQ(label->text(), c.message.value_or(""));
            EXPECT_EQ(label->numberOfLines(), 0);
            const auto spinner = spinnerIn(*box);
            EXPECT_EQ(spinner != nullptr, c.spinner);
            if (spinner) {
                // At the top of the inner rectangle, centred; the text starts 28 lower.
                EXPECT_NEAR(spinner->frame().origin.x, 10 + (c.width - 20 - 28) / 2, 0.01);
                EXPECT_DOUBLE_EQ(spinner->frame().origin.y, 10);
                EXPECT_TRUE(spinner->isAnimating());
                // 38 is the inner top of 10 plus the 28 taken by the spinner.
                EXPECT_GE(label->frame().origin.y, 38);
            }
        }
    }
}

TEST_F(OverlayTest, ShortMessagesStayOnOneLineAndLongOnesBreakOnlyWhereALineIsFull) {
    const auto& measurer = TextMeasurer::shared();
    struct Case {
        const char* name;
        bool spinner;
        std::string message;
        bool oneLine;
    };
    const Case cases[] = {
        // 11 ideographs: 176 wide, more than the 120 of the smallest box.
        {"empty list", false, "您还没有收藏任何内容！", true},
        {"empty list with spinner", true, "您还没有收藏任何内容！", true},
        {"two characters", false, "成功", true},
        {"mixed", false, "Loading 正在加载...", true},
        // 17 ideographs: 272 wide, the widest that still fits one line.
        {"widest short", false, "请在设置里绑定微博账号后分享内容！", true},
        {"long", false, kLongChinese, false},
        {"long with spinner", true, kLongChinese, false},
    };
    for (bool processWide : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (processWide ? " (process-wide)" : " (screen)"));
            const UIViewRef box = showBox(processWide, c.spinner, c.message);
            ASSERT_TRUE(box);
            const auto label = labelIn(*box);
            ASSERT_TRUE(label);
            // The label's text is laid out again at the label's own width with word wrapping,
            // which shows how many lines the label really holds.
            const double width = label->frame().size.width;
            const TextLayout layout =
                measurer.layout(label->text(), *label->font(), width, 0, NSLineBreakByWordWrapping);
            ASSERT_FALSE(layout.lines.empty());
            EXPECT_EQ(layout.lines.size() == 1, c.oneLine) << layout.lines.size() << " lines in " << width;
            // Boxes never grow wider than 300, however long the text is.
            EXPECT_LE(box->frame().size.width, 300);
            EXPECT_LE(layout.size.height, label->frame().size.height) << "every line shows";
            // Every line but the last is full: its next character would not have fitted.
            for (size_t i = 0; i + 1 < layout.lines.size(); ++i) {
                // Decoding into characters makes front() the whole first character of the next
                // line rather than its first UTF-8 byte.
                const auto next = decodeUtf8(layout.lines[i + 1].text);
                ASSERT_FALSE(next.empty());
                // A line counts as full when adding the next line's first character would push it
                // past the label width.
                EXPECT_GT(layout.lines[i].width + measurer.advance(next.front(), *label->font()), width)
                    << "line " << i << ": " << layout.lines[i].text;
            }
        }
    }
}

TEST_F(OverlayTest, EachOverlayIsPlacedWhereItBelongs) {
    const UIViewRef screenBox = screen->createIndicator(true, "Loading", screen->view());
    EXPECT_EQ(screenBox->superview(), screen->view());
    EXPECT_EQ(screen->indicatorView(), screenBox);
    // The screen's box is centred one third of the way down its view.
    EXPECT_DOUBLE_EQ(screenBox->center().y, 0.33 * screen->view()->bounds().size.height);

    const UIViewRef globalBox = BIndicator::createIndicator(true, "Loading", window);
    // The process-wide box sits in its own layer, which covers the whole window and carries the
    // box under a fixed tag.
    const UIViewRef layer = BIndicator::currentOverlay();
    EXPECT_EQ(globalBox->superview(), layer);
    EXPECT_EQ(globalBox->tag(), common::ext::kIndicatorBoxTag);
    EXPECT_EQ(layer->frame(), window->bounds());
    // The box is centred horizontally and 40 % down: 0.4 × 480 = 192.
    EXPECT_EQ(globalBox->center(), CGPointMake(160, 0.4 * 480));
}

TEST_F(OverlayTest, FadesEndAfterTheirDelayAndAnimation) {
    struct Case {
        const char* name;
        std::function<UIViewRef()> show;  // answers the view that must go
        // Both times are seconds after showing and straddle delay plus animation. For the screen
        // message, 2.0 + 0.1 = 2.1 falls between 2.05 and 2.11.
        double stillThereAt, goneAt;
    };
    const Case cases[] = {
        {"screen message: 2.0 s + 0.1 s",
         [&] {
             // A missing message still fades after the usual 2.0 s delay.
             screen->showMessageAndFadeOut(std::nullopt);
             return screen->indicatorView();
         },
         2.05, 2.11},
        {"screen spinner faded now: 0.1 s",
         [&] {
             screen->showMessage("Sending...");
             // Fading a screen box straight away has no delay, only the 0.1 s animation.
             screen->fadeOut();
             return screen->indicatorView();
         },
         0.05, 0.11},
        {"process-wide message: 1.0 s + 0.2 s", [&] { return BIndicator::showMessageAndFadeOut("已发送"); }, 1.15,
         1.21},
        {"process-wide fadeOut waits 1.0 s",
         [&] {
             // The process-wide overlay returns its whole layer, and that layer, not the box, is
             // what the fade removes.
             UIViewRef layer = BIndicator::showMessage(std::optional<std::string>("Sending..."));
             BIndicator::fadeOut();
             return layer;
         },
         1.15, 1.21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start is recorded so that a failure reports the elapsed time.
        const double start = clock.now();
        const UIViewRef shown = c.show();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(shown->superview());
        clock.advance(c.stillThereAt);
        EXPECT_TRUE(shown->superview()) << "gone too early";
        // Advancing by the difference brings the total elapsed time to exactly goneAt.
        clock.advance(c.goneAt - c.stillThereAt);
        EXPECT_FALSE(shown->superview()) << "still there at " << clock.now() - start;
    }
    // Once every case has faded, neither overlay keeps a reference to a removed view.
    EXPECT_FALSE(screen->indicatorView());
    EXPECT_FALSE(BIndicator::currentOverlay());
}

TEST_F(OverlayTest, FadeScalesTheBoxDownWithTheEaseOutCurve) {
    screen->showMessage("Sending...");
    const UIViewRef box = screen->indicatorView();
    screen->fadeOut();
    // The fade is read from the last entry in the animation log, which fadeOut has just added.
    const AnimationRecord& fade = AnimationLog::all().back();
    EXPECT_DOUBLE_EQ(fade.duration, 0.1);
    EXPECT_DOUBLE_EQ(fade.delay, 0);
    EXPECT_EQ(fade.curve, UIViewAnimationCurveEaseOut);
    // The box already holds the animation's end values: fully transparent and scaled to one tenth.
    EXPECT_DOUBLE_EQ(box->alpha(), 0);
    EXPECT_DOUBLE_EQ(box->transform().a, 0.1);
    EXPECT_DOUBLE_EQ(box->transform().d, 0.1);
}

TEST_F(OverlayTest, AFadePendingForAnOlderMessageLeavesALaterSpinnerAlone) {
    struct Case {
        const char* name;
        std::function<void()> showOldMessage;
        std::function<UIViewRef()> showSpinner;  // answers the view that must stay
        std::function<UIViewRef()> current;
    };
    const Case cases[] = {
        {"screen", [&] { screen->showMessageAndFadeOut("已保存"); },
         [&] {
             screen->showMessage("Sending...");
             return screen->indicatorView();
         },
         [&] { return screen->indicatorView(); }},
        {"process-wide", [&] { BIndicator::showMessageAndFadeOut("已保存"); },
         [&] { return BIndicator::showMessage(std::optional<std::string>("Sending...")); },
         [&] { return BIndicator::currentOverlay(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.showOldMessage();
        // At 0.5 s the old message's fade (2.0 s on the screen, 1.0 s process-wide) is still
        // pending when the spinner appears. The next advance of 5 s goes well past it.
        clock.advance(0.5);
        const UIViewRef spinner = c.showSpinner();
        clock.advance(5);
        EXPECT_TRUE(spinner->superview()) << "the old fade removed the new spinner";
        // The overlay's current reference must still point at the spinner, not be cleared by the
        // old fade.
        EXPECT_EQ(c.current(), spinner);
    }
}

TEST_F(OverlayTest, ANewScreenMessageReplacesTheShownBoxAtOnce) {
    screen->showMessage("one");
    const UIViewRef first = screen->indicatorView();
    // The second message removes the first box straight away, without waiting for a fade.
    screen->showMessage("two");
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(labelIn(*screen->indicatorView())->text(), "two");
}

TEST_F(OverlayTest, FadingWithNothingShownOnlyClearsTheReference) {
    const size_t animations = AnimationLog::all().size();
    screen->fadeOut();
    // With no parent the box is attached nowhere, yet it is still stored as the screen's
    // indicator.
    const UIViewRef box = screen->createIndicator(false, "detached", nullptr);
    EXPECT_EQ(screen->indicatorView(), box);
    // Nothing is on screen, so the reference is cleared synchronously and no animation is logged.
    screen->fadeOutAfterDelay(1);
    EXPECT_FALSE(screen->indicatorView());
    EXPECT_EQ(AnimationLog::all().size(), animations);
}

TEST_F(OverlayTest, ProcessWideOverlayIsOneLayerOnTopThatTakesTheTouches) {
    int taps = 0;
    auto button = UIButton::create(CGRectMake(100, 200, 120, 40));
    button->addTarget(TargetAction::function([&](platform::Object*) { ++taps; }), UIControlEventTouchUpInside);
    screen->view()->addSubview(button);
    ASSERT_TRUE(Automation::tapView(button));
    // A baseline tap shows the button works before the overlay covers it.
    ASSERT_EQ(taps, 1);

    BIndicator::showMessage(std::optional<std::string>("第一条"));
    const UIViewRef layer = BIndicator::showMessage(std::optional<std::string>("第二条"));
    int layers = 0;
    // Counts the window subviews that contain a tagged box. Two messages in a row must leave one
    // layer holding the second text.
    for (const UIViewRef& v : window->subviews()) layers += v->viewWithTag(common::ext::kIndicatorBoxTag) ? 1 : 0;
    EXPECT_EQ(layers, 1);
    EXPECT_EQ(labelIn(*layer->viewWithTag(common::ext::kIndicatorBoxTag))->text(), "第二条");

    // (160, 220) lies inside the button's 100–220 by 200–240 frame, so only the overlay can have
    // swallowed the tap.
    Automation::tapPoint(CGPointMake(160, 220));
    EXPECT_EQ(taps, 1) << "the tap went through the overlay";
}

TEST_F(OverlayTest, ProcessWideOverlayInAGivenViewIsItsLastSubview) {
    auto host = UIView::create(CGRectMake(0, 0, 200, 300));
    host->addSubview(UIView::create(CGRectMake(0, 0, 10, 10)));
    host->addSubview(UIView::create(CGRectMake(0, 0, 20, 20)));
    // The layer is appended last, which puts it above the host's existing subviews, and it is
    // sized to the host's bounds.
    const UIViewRef layer = BIndicator::showMessage("hello", 3.0f, host);
    ASSERT_TRUE(layer);
    EXPECT_EQ(host->subviews().back(), layer);
    EXPECT_EQ(layer->frame(), host->bounds());
    // With no host view, nothing is shown and null is returned.
    EXPECT_FALSE(BIndicator::showMessage("nowhere", 1.0f, nullptr));
}

TEST_F(OverlayTest, SnapshotsOfBothOverlaysWithChineseText) {
    screen->setTitle("消息");
    screen->showMessage(kLongChinese);
    EXPECT_TRUE(Automation::snapshotScreen(tvapp::test::extSnapshotPath("screen-overlay-chinese")));
    screen->createIndicator(false, std::nullopt, nullptr);
    // Text only and not fading: a fade's final values show at once in the headless UI.
    BIndicator::createIndicator(false, "网络连接失败，请稍后再试", window);
    EXPECT_TRUE(Automation::snapshotScreen(tvapp::test::extSnapshotPath("process-overlay-chinese")));
}

}  // namespace
