/*
 * Tests view and layer animation on a controlled clock. Animation blocks apply model values at
 * once, log an entry in AnimationLog and add one layer animation per changed property. advance()
 * moves time past delay plus duration to end animations and run completions, while turn() runs
 * work queued for the next pass. Timers and delayed performs run on the same clock. presentationOf
 * samples what a display would draw at a given time without changing model values. Ticker and
 * StopListener record callbacks for the assertions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/AnimationLog.h"
#include "platform/ui/CABasicAnimation.h"
#include "platform/ui/CAKeyframeAnimation.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/LayerPresentation.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/Perform.h"
#include "platform/ui/UIView.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace platform::ui;
using tvapp::test::UiTest;

namespace {

// Target for timers and delayed performs. tick counts firings and invalidates its own timer on the
// third; ping records the argument's class name, or nil.
class Ticker : public platform::Object {
public:
    int ticks = 0;
    std::vector<std::string> calls;
    void tick(platform::Timer* t) {
        ++ticks;
        // Invalidating from inside the callback is what ends the repeating timer after three
        // ticks; the null check covers a call without a timer.
        if (ticks == 3 && t) t->invalidate();
    }
    void ping(platform::Object* arg) { calls.push_back(arg ? arg->className() : "nil"); }
    std::string className() const override { return "Ticker"; }
};

// Records delegate callbacks in order. An unfinished stop is logged as cancel, so a removed or
// replaced animation can be told from one that ran out.
class StopListener : public platform::Object, public CAAnimationDelegate {
public:
    std::vector<std::string> events;
    void animationDidStart(CAAnimation&) override { events.push_back("start"); }
    void animationDidStop(CAAnimation&, bool finished) override { events.push_back(finished ? "stop" : "cancel"); }
};

}  // namespace

using AnimationTest = UiTest;

TEST_F(AnimationTest, BlockAppliesFinalValuesAtOnceAndCompletesAfterDelayPlusDuration) {
    auto v = UIView::create(CGRectMake(0, 0, 100, 100));
    std::vector<bool> done;
    // Duration 0.1 and delay 2.0 with an ease-out curve; the closure changes two properties.
    UIView::animateWithDuration(
        0.1, 2.0, UIViewAnimationOptionCurveEaseOut,
        [&] {
            v->setTransform(CGAffineTransformMakeScale(0.1, 0.1));
            v->setAlpha(0);
        },
        [&](bool finished) { done.push_back(finished); });
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_EQ(v->transform(), CGAffineTransformMakeScale(0.1, 0.1));

    ASSERT_EQ(AnimationLog::all().size(), 1u);
    const auto& rec = AnimationLog::all()[0];
    EXPECT_EQ(rec.kind, "block");
    EXPECT_DOUBLE_EQ(rec.duration, 0.1);
    EXPECT_DOUBLE_EQ(rec.delay, 2.0);
    EXPECT_EQ(rec.curve, UIViewAnimationCurveEaseOut);
    // Two properties changed, giving two key paths and two layer animations. alpha is logged under
    // its layer name, opacity.
    EXPECT_EQ(rec.keyPaths, (std::vector<std::string>{"transform", "opacity"}));
    EXPECT_EQ(v->layer()->animationKeys().size(), 2u);

    // Completion is due at delay plus duration, 2.1. At 2.0 and then 2.09 nothing has fired; the
    // last 0.01 reaches 2.1 and fires once with finished true.
    advance(2.0);
    EXPECT_TRUE(done.empty());
    advance(0.09);
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(AnimationLog::pending().size(), 1u);
    advance(0.01);
    EXPECT_EQ(done, (std::vector<bool>{true}));
    EXPECT_TRUE(AnimationLog::pending().empty());
    EXPECT_TRUE(AnimationLog::all()[0].finished);
    EXPECT_TRUE(v->layer()->animationKeys().empty());
}

TEST_F(AnimationTest, RemovingLayerAnimationsEndsTheBlockUnfinishedOnTheNextTurn) {
    auto v = UIView::create(CGRectMake(0, 0, 100, 100));
    std::vector<bool> done;
    UIView::animateWithDuration(
        0.2, [&] { v->setFrame(CGRectMake(0, 60, 100, 100)); }, [&](bool f) { done.push_back(f); });
    // Removing the layer's animations cancels the block, but its completion is deferred to the
    // next turn rather than called inside removeAllAnimations.
    v->layer()->removeAllAnimations();
    EXPECT_TRUE(done.empty());
    turn();
    EXPECT_EQ(done, (std::vector<bool>{false}));
    // Passing the original 0.2 s end must not run the completion again.
    advance(1);
    EXPECT_EQ(done.size(), 1u);  // never twice
    EXPECT_FALSE(AnimationLog::all()[0].finished);
}

TEST_F(AnimationTest, BeginCommitStyleWithDidStop) {
    auto v = UIView::create(CGRectMake(0, 0, 10, 10));
    std::vector<std::string> stops;
    // Settings made between begin and commit apply to the changes in between, and the context
    // string comes back as the id passed to didStop.
    UIView::beginAnimations("fade");
    UIView::setAnimationDuration(0.3);
    UIView::setAnimationDelay(1);
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    UIView::setAnimationDidStop(
        [&](const std::string& id, bool finished) { stops.push_back(id + (finished ? " yes" : " no")); });
    v->setAlpha(0.5);
    EXPECT_TRUE(UIView::isInAnimationBlock());
    UIView::commitAnimations();
    EXPECT_FALSE(UIView::isInAnimationBlock());
    const auto& rec = AnimationLog::all().back();
    EXPECT_EQ(rec.context, "fade");
    EXPECT_DOUBLE_EQ(rec.duration, 0.3);
    EXPECT_DOUBLE_EQ(rec.delay, 1);
    EXPECT_EQ(rec.curve, UIViewAnimationCurveLinear);
    // Delay 1 plus duration 0.3 ends at 1.3, so 1.29 is just short and the next 0.01 completes it.
    advance(1.29);
    EXPECT_TRUE(stops.empty());
    advance(0.01);
    EXPECT_EQ(stops, (std::vector<std::string>{"fade yes"}));
}

TEST_F(AnimationTest, ZeroDurationCompletesOnTheNextTurnAndDisabledAnimationsRecordNothing) {
    auto v = UIView::create();
    int calls = 0;
    // Even a zero-length block never completes inline; the completion waits for turn().
    UIView::animateWithDuration(
        0, [&] { v->setAlpha(0.2); }, [&](bool) { ++calls; });
    EXPECT_EQ(calls, 0);
    turn();
    EXPECT_EQ(calls, 1);
    // Clearing the log so the next check sees only what the disabled block recorded.
    AnimationLog::clearForTesting();
    // Inside performWithoutAnimation the change applies with nothing logged, yet the completion
    // still runs on the next turn with finished true. calls therefore goes from 1 to 11 (plus 10,
    // not 100).
    UIView::performWithoutAnimation([&] {
        UIView::animateWithDuration(
            5, [&] { v->setAlpha(1); }, [&](bool f) { calls += f ? 10 : 100; });
    });
    EXPECT_TRUE(AnimationLog::all().empty());
    EXPECT_EQ(v->alpha(), 1);
    turn();
    EXPECT_EQ(calls, 11);
}

TEST_F(AnimationTest, LayerAnimationsAreRecordedAndEndOnTheClock) {
    auto layer = CALayer::layer();
    auto listener = std::make_shared<StopListener>();
    auto flip = CABasicAnimation::animationWithKeyPath("transform");
    flip->setDuration(0.3);
    flip->setToValue(NSValue::valueWithCATransform3D(CATransform3DMakeRotation(3.14159265358979323846, 0, 0, 1)));
    flip->setDelegate(listener);
    layer->addAnimation(flip, "flip");
    ASSERT_EQ(AnimationLog::all().size(), 1u);
    EXPECT_EQ(AnimationLog::all()[0].kind, "layer");
    EXPECT_EQ(AnimationLog::all()[0].keyPaths, (std::vector<std::string>{"transform"}));
    EXPECT_EQ(layer->animationForKey("flip"), flip);
    // Reaching the 0.3 duration exactly removes the animation from the layer; the delegate saw
    // start and then a finished stop.
    advance(0.3);
    EXPECT_EQ(layer->animationForKey("flip"), nullptr);
    EXPECT_EQ(listener->events, (std::vector<std::string>{"start", "stop"}));

    // Replacing under the same key stops the earlier one unfinished.
    auto a = CABasicAnimation::animationWithKeyPath("opacity");
    auto b = CABasicAnimation::animationWithKeyPath("opacity");
    a->setDelegate(listener);
    layer->addAnimation(a, "fade");
    // Adding b under the key already held by a stops a unfinished, and b takes the key.
    layer->addAnimation(b, "fade");
    EXPECT_EQ(listener->events.back(), "cancel");
    EXPECT_EQ(layer->animationForKey("fade"), b);
}

TEST_F(AnimationTest, RepeatingTimerFiresUntilInvalidated) {
    auto ticker = std::make_shared<Ticker>();
    auto timer = scheduledTimer(0.25, TargetAction(ticker, &Ticker::tick), true);
    EXPECT_EQ(liveTimers().size(), 1u);
    // At 0.25 s per tick, 0.5 s gives two ticks. The third tick invalidates the timer, so the next
    // 5 s add only one more.
    advance(0.5);
    EXPECT_EQ(ticker->ticks, 2);
    advance(5);
    EXPECT_EQ(ticker->ticks, 3);  // invalidated itself at the third
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(liveTimers().empty());
}

TEST_F(AnimationTest, TimerStopsWhenItsTargetIsGone) {
    auto ticker = std::make_shared<Ticker>();
    auto timer = scheduledTimer(1, TargetAction(ticker, &Ticker::tick), true);
    advance(1);
    EXPECT_EQ(ticker->ticks, 1);
    // The test expects the timer not to keep its target alive. Once this only reference is reset,
    // the next second leaves the timer invalid.
    ticker.reset();
    advance(1);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(AnimationTest, DelayedPerformsRunOnTheNextTurnAndCanBeCancelled) {
    auto ticker = std::make_shared<Ticker>();
    // A zero delay still defers to the next turn. The object argument is passed through, so ping
    // logs "Ticker".
    performAfterDelay(TargetAction(ticker, &Ticker::ping), ticker, 0);
    EXPECT_TRUE(ticker->calls.empty());  // never inline
    EXPECT_EQ(pendingPerforms().size(), 1u);
    turn();
    EXPECT_EQ(ticker->calls, (std::vector<std::string>{"Ticker"}));
    EXPECT_TRUE(pendingPerforms().empty());

    performAfterDelay(TargetAction(ticker, &Ticker::ping), nullptr, 2);
    performAfterDelay(TargetAction(ticker, &Ticker::ping), nullptr, 3);
    advance(2);
    EXPECT_EQ(ticker->calls.size(), 2u);
    // After advance(2), calls holds the earlier "Ticker" plus one "nil" from the 2 s perform.
    // Cancelling for this target drops the 3 s one, so the size stays 2.
    cancelPreviousPerformRequests(ticker.get());
    advance(5);
    EXPECT_EQ(ticker->calls.size(), 2u);
}

// What a live display draws while animations play: values between the ends, by the timing
// curve; the model values stay the end values throughout.
TEST_F(AnimationTest, ALiveDisplayShowsValuesBetweenTheEnds) {
    auto view = UIView::create(CGRectMake(0, 0, 100, 40));
    view->setAlpha(1);
    UIView::animateWithDuration(
        1, 0.5, UIViewAnimationOptionCurveLinear,
        [&] {
            view->setFrame(CGRectMake(200, 0, 100, 40));
            view->setAlpha(0);
        },
        nullptr);
    EXPECT_EQ(view->frame().origin.x, 200) << "the model moves at once";
    // The moments below are offsets from this instant.
    const double start = platform::Clock::now();
    // Half a second of delay shows the start, then a linear second to the end.
    struct Moment {
        double at;  // seconds after the block
        double centre, alpha;
    } moments[] = {{0.25, 50, 1}, {0.5, 50, 1}, {1.0, 150, 0.5}, {1.25, 200, 0.25}};
    for (const auto& m : moments) {
        SCOPED_TRACE(m.at);
        const LayerPresentation p = presentationOf(*view->layer(), start + m.at);
        EXPECT_NEAR(p.position.x, m.centre, 1e-6) << "the centre moves from 50 to 250";
        EXPECT_NEAR(p.opacity, m.alpha, 1e-6);
    }
    EXPECT_NEAR(presentationOf(*view->layer(), start + 2).position.x, 250, 1e-6) << "done: the model value";

    // A key-frame rotation turns the layer through its angles.
    auto shake = CAKeyframeAnimation::animationWithKeyPath("transform.rotation");
    // Linear from -0.1 to 0.1 over one second. At 0.75 the angle is -0.1 + 0.75 × 0.2 = 0.05, read
    // back from the transform's a and b with atan2.
    shake->setValues({platform::Value(-0.1), platform::Value(0.1)});
    shake->setDuration(1);
    shake->setTimingFunction(kCAMediaTimingFunctionLinear);
    view->layer()->addAnimation(shake, "shake");
    const CGAffineTransform half = presentationOf(*view->layer(), platform::Clock::now() + 0.75).transform;
    EXPECT_NEAR(std::atan2(half.b, half.a), 0.05, 1e-6);
    EXPECT_TRUE(CGAffineTransformIsIdentity(view->transform())) << "the model is not turned";
}

// A live display's check slows every block down: its timing, the layer animations a display
// plays and the completion all stretch together, so nothing ends before its pictures were shown.
TEST_F(AnimationTest, TheTestingTimeScaleStretchesABlocksDelayDurationAndCompletion) {
    // The scale applies to blocks started while it is set. The block keeps its stretched times
    // after the reset: duration 0.2 becomes 2.0 and delay 0.1 becomes 1.0.
    UIView::setAnimationTimeScaleForTesting(10);
    auto v = UIView::create(CGRectMake(0, 0, 100, 100));
    std::vector<bool> done;
    UIView::animateWithDuration(
        0.2, 0.1, 0, [&] { v->setAlpha(0); }, [&](bool finished) { done.push_back(finished); });
    UIView::setAnimationTimeScaleForTesting(1);

    const auto& rec = AnimationLog::all().at(0);
    EXPECT_DOUBLE_EQ(rec.duration, 2.0);
    EXPECT_DOUBLE_EQ(rec.delay, 1.0);
    const auto layerAnimation = v->layer()->animationForKey("opacity");
    ASSERT_TRUE(layerAnimation);
    EXPECT_DOUBLE_EQ(layerAnimation->duration(), 2.0);
    // Completion is due at 1.0 + 2.0 = 3.0, so 2.9 is short and the extra 0.1 finishes it.
    advance(2.9);
    EXPECT_TRUE(done.empty());
    advance(0.1);
    EXPECT_EQ(done, (std::vector<bool>{true}));
}
