#include "platform/ui/ScreenFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/LayerPresentation.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;
using platform::RunLoop;

namespace {

constexpr const char* kPrivateMode = "ScreenFramesTestMode";

class ScreenFramesTest : public tvapp::test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        screen = UIViewController::create();
        window = Automation::showRootViewController(screen);
        label = UILabel::create(CGRectMake(20, 100, 280, 40));
        label->setText("新闻");
        screen->view()->addSubview(label);
        turn();
    }
    // Passes of the main loop in the default mode until it would wait: the work, then the
    // before-waiting moment.
    static void settle() {
        for (int i = 0; i < 3; ++i) RunLoop::main().runOnce(RunLoop::kDefaultMode, 0);
    }
    // Past the drawing interval, so that the next burst draws at once.
    static void nextFrameTime() { advance(0.02); }

    std::shared_ptr<UIViewController> screen;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UILabel> label;
    int shown = 0;
};

// Drawn after work, shown only when the pixels changed, never for the display's own idle
// events, never while nothing runs.
TEST_F(ScreenFramesTest, DrawsAfterWorkAndShowsOnlyChanges) {
    ScreenFrames frames(1, [this](const CGImage& frame) {
        ++shown;
        EXPECT_EQ(frame.width(), 320);
        EXPECT_EQ(frame.height(), 480);
    });
    settle();
    EXPECT_EQ(frames.framesShown(), 1u) << "the first frame";
    ASSERT_TRUE(frames.lastFrame());

    struct Case {
        const char* name;
        std::function<void()> work;
        bool own;
        uint64_t drawn, shown;
    };
    const Case cases[] = {
        {"work that changes nothing", [] {}, false, 2, 1},
        {"the display's own event", [] {}, true, 2, 1},
        {"a text changed", [this] { label->setText("直播"); }, false, 3, 2},
        {"nothing at all", nullptr, false, 3, 2},
        {"hidden", [this] { label->setHidden(true); }, false, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nextFrameTime();
        if (c.work) RunLoop::main().post(c.work);
        if (c.own) frames.ownWorkChangedNothing();
        settle();
        EXPECT_EQ(frames.framesDrawn(), c.drawn);
        EXPECT_EQ(frames.framesShown(), c.shown);
    }
    EXPECT_EQ(shown, 3);
}

// A burst sooner than a sixtieth of a second after the last drawing waits for the interval;
// the clock in the status bar draws once a minute.
TEST_F(ScreenFramesTest, DrawingIntervalAndTheMinuteClock) {
    EXPECT_EQ(ScreenFrames::clockText(1700000000), "22:13");  // the tests run in UTC
    ScreenFrames frames(1, [this](const CGImage&) { ++shown; });
    settle();
    RunLoop::main().post([this] { label->setText("点播"); });
    settle();
    EXPECT_EQ(frames.framesShown(), 1u) << "too soon after the first";
    nextFrameTime();
    settle();
    EXPECT_EQ(frames.framesShown(), 2u);

    const uint64_t drawn = frames.framesDrawn();
    advance(60);
    settle();
    EXPECT_EQ(frames.framesDrawn(), drawn + 1);
    EXPECT_EQ(frames.framesShown(), 3u) << "22:14 in the status bar";
}

// With the layers' presentation drawn, a playing animation draws again at the frame rate, each
// frame showing it further along, until it is done; then the display sleeps again.
TEST_F(ScreenFramesTest, AnAnimationDrawsFrameAfterFrameUntilItIsDone) {
    setDrawsLayerPresentation(true);
    ScreenFrames frames(1, [this](const CGImage&) { ++shown; });
    settle();
    RunLoop::main().post([this] {
        label->setAlpha(0);
        UIView::animateWithDuration(0.2, [this] { label->setAlpha(1); });
    });
    int moving = 0;
    for (int i = 0; i < 20; ++i) {
        const uint64_t before = frames.framesShown();
        nextFrameTime();
        settle();
        if (frames.framesShown() > before) ++moving;
    }
    EXPECT_GE(moving, 5) << "frames between the ends, each one different";
    const uint64_t drawn = frames.framesDrawn();
    nextFrameTime();
    settle();
    EXPECT_EQ(frames.framesDrawn(), drawn) << "nothing plays: no drawing";
    setDrawsLayerPresentation(false);
}

// A spinner's picture follows the clock while it turns on a live display: two moments a tenth of
// a second apart draw differently. Stopped, or drawn for a snapshot, it is one picture.
TEST_F(ScreenFramesTest, AnActivityIndicatorsPictureTurnsOnlyOnALiveDisplay) {
    struct Case {
        const char* name;
        bool live, animating;
        bool turns;
    };
    for (const Case& c :
         {Case{"turning on a live display", true, true, true}, Case{"stopped on a live display", true, false, false},
          Case{"turning in a snapshot", false, true, false}}) {
        SCOPED_TRACE(c.name);
        setDrawsLayerPresentation(c.live);
        auto spinner = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhiteLarge);
        spinner->setColor(UIColor::darkGrayColor());
        spinner->setHidesWhenStopped(false);
        if (c.animating) spinner->startAnimating();
        const auto before = Snapshot::render(*spinner);
        advance(0.1);
        const auto after = Snapshot::render(*spinner);
        ASSERT_TRUE(before && after);
        const bool same =
            before->bytesPerRow() == after->bytesPerRow() &&
            std::equal(before->data(), before->data() + before->bytesPerRow() * before->height(), after->data());
        EXPECT_EQ(!same, c.turns);
    }
    setDrawsLayerPresentation(false);
}

// On a live display a turning spinner is drawn again as its picture moves on, with no other work
// to bring the drawing; once it is stopped, hidden or taken off the screen nothing more is drawn.
TEST_F(ScreenFramesTest, AnAnimatingActivityIndicatorDrawsUntilItStopsOrGoes) {
    setDrawsLayerPresentation(true);
    ScreenFrames frames(1, [this](const CGImage&) { ++shown; });
    settle();
    struct Case {
        const char* name;
        std::function<void(UIActivityIndicatorView&)> end;
    };
    const Case cases[] = {
        {"stopped", [](UIActivityIndicatorView& spinner) { spinner.stopAnimating(); }},
        {"hidden", [](UIActivityIndicatorView& spinner) { spinner.setHidden(true); }},
        {"removed", [](UIActivityIndicatorView& spinner) { spinner.removeFromSuperview(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto spinner = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleGray);
        spinner->setFrame(CGRectMake(150, 200, 20, 20));
        RunLoop::main().post([&] {
            screen->view()->addSubview(spinner);
            spinner->startAnimating();
        });
        nextFrameTime();
        settle();
        // More than a step of the wheel (a twelfth of a second) at a time: a new picture each time.
        uint64_t before = frames.framesShown();
        for (int i = 0; i < 8; ++i) {
            advance(0.15);
            settle();
        }
        EXPECT_EQ(frames.framesShown(), before + 8);
        RunLoop::main().post([&] { c.end(*spinner); });
        advance(0.15);
        settle();
        before = frames.framesDrawn();
        for (int i = 0; i < 8; ++i) {
            advance(0.15);
            settle();
        }
        // A turning wheel would draw at each of the 8 steps; a task another thread posted
        // meanwhile (an earlier test's worker finishing late on a busy machine) may bring one.
        EXPECT_LE(frames.framesDrawn(), before + 1) << "nothing turns: no drawing of its own";
        spinner->removeFromSuperview();
    }
    setDrawsLayerPresentation(false);
}

// A nested run in a private mode (a synchronous request inside a task) draws nothing; the
// change it made is drawn once the outer task is done.
TEST_F(ScreenFramesTest, NestedPrivateRunsDoNotDraw) {
    ScreenFrames frames(1, [this](const CGImage&) { ++shown; });
    settle();
    nextFrameTime();
    uint64_t drawnInside = 0;
    RunLoop::main().post([&] {
        RunLoop::main().post([this] { label->setText("报料"); }, kPrivateMode);
        for (int i = 0; i < 3; ++i) RunLoop::main().runOnce(kPrivateMode, 0);
        drawnInside = frames.framesDrawn();
    });
    settle();
    EXPECT_EQ(drawnInside, 1u);
    EXPECT_EQ(frames.framesDrawn(), 2u);
    EXPECT_EQ(frames.framesShown(), 2u);
}

}  // namespace
