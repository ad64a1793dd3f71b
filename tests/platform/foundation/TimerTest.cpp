/*
 * Exercises Timer mostly under a virtual clock, so that due times are exact: while the fixture's
 * VirtualClock exists, Clock::now() follows it, and each test advances it and counts callbacks.
 * The cases cover one-shot and repeating timers, invalidation from a callback or another thread,
 * run loop modes, moving a fire date, firing by hand and scheduling from a callback. The last two
 * tests run outside the fixture and first check that the clock is real.
 */
#include "platform/foundation/Timer.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/VirtualClock.h"

using platform::Clock;
using platform::RunLoop;
using platform::Timer;
using platform::TimerRef;

namespace {

class TimerTest : public ::testing::Test {
protected:
    tvapp::test::VirtualClock clock;
    // clock is declared before start, so it exists when start reads it; start is the zero from
    // which each test measures Clock::now().
    double start = clock.now();
};

}  // namespace

TEST_F(TimerTest, AdvancingFiveSecondsFiresEachTimerAsOftenAsItFallsDue) {
    int once = 0;
    std::vector<double> ticks;
    auto oneShot = Timer::scheduled(5.0, false, [&](Timer&) { ++once; });
    auto repeating = Timer::scheduled(0.25, true, [&](Timer&) { ticks.push_back(Clock::now() - start); });

    // The repeating timer fires at each of its 20 due times, 0.25 through 5.0, and Clock::now()
    // inside each callback reads that due time rather than the end of the advance.
    clock.advance(5.0);
    EXPECT_EQ(once, 1);
    ASSERT_EQ(ticks.size(), 20u);
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_DOUBLE_EQ(ticks[k], 0.25 * static_cast<double>(k + 1));
    EXPECT_FALSE(oneShot->isValid()) << "a one-shot timer is done after firing";
    EXPECT_TRUE(repeating->isValid());
    // The last tick fell at 5.0, so the next due date is one interval later.
    EXPECT_DOUBLE_EQ(repeating->fireDate(), start + 5.25);

    clock.advance(0.25);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(ticks.size(), 21u);
    repeating->invalidate();
    clock.advance(1.0);
    EXPECT_EQ(ticks.size(), 21u);
}

TEST_F(TimerTest, RepeatingTimerInvalidatesItselfFromItsCallback) {
    int fired = 0;
    std::weak_ptr<Timer> weak;
    {
        // The caller keeps no reference: the loop holds the timer until it is invalidated.
        TimerRef t = Timer::scheduled(0.25, true, [&](Timer& self) {
            if (++fired == 3) {
                self.invalidate();
                EXPECT_FALSE(self.isValid());
            }
        });
        // Only a weak reference leaves the block, so whether the timer lives is up to the loop.
        weak = t;
    }
    EXPECT_FALSE(weak.expired());
    // Fires at 0.25, 0.5 and 0.75; the third call invalidates, so the rest of the five seconds
    // brings nothing and the loop drops the timer.
    clock.advance(5.0);
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(weak.expired()) << "the loop let go once invalidated";
}

TEST_F(TimerTest, NestedRunInsideTheCallbackDoesNotFireTheSameTimerAgain) {
    int fired = 0;
    auto t = Timer::scheduled(0.25, true, [&](Timer&) {
        ++fired;
        RunLoop::current().drain();  // the timer is still due at this instant
    });
    // The drain inside the callback must not fire the timer again at 0.25; the next advance shows
    // it is still scheduled and fires once more at 0.5.
    clock.advance(0.25);
    EXPECT_EQ(fired, 1);
    clock.advance(0.25);
    EXPECT_EQ(fired, 2);
    t->invalidate();
}

TEST_F(TimerTest, TimerFiresOnlyInTheModesItWasAddedTo) {
    const char* mode = "TimerTestMode";
    int inMode = 0, common = 0;
    auto a = Timer::scheduled(
        1.0, false, [&](Timer&) { ++inMode; }, mode);
    auto b = Timer::scheduled(
        1.0, false, [&](Timer&) { ++common; }, RunLoop::kCommonModes);
    // The advance does not run the private mode, so timer a stays due until a run in that mode.
    clock.advance(2.0);
    EXPECT_EQ(inMode, 0);
    EXPECT_EQ(common, 1);
    EXPECT_TRUE(RunLoop::main().runOnce(mode, 0));
    EXPECT_EQ(inMode, 1);

    // One timer in two modes fires once per due date, in either.
    int both = 0;
    auto c = Timer::make(1.0, true, [&](Timer&) { ++both; });
    RunLoop::main().addTimer(c, mode);
    RunLoop::main().addTimer(c, RunLoop::kDefaultMode);
    clock.advance(1.0);
    EXPECT_EQ(both, 1);
    // Advancing by zero makes nothing newly due, so the run in the private mode below finds c
    // already fired for this date.
    Clock::advance(0);  // nothing new is due
    RunLoop::main().runOnce(mode, 0);
    EXPECT_EQ(both, 1);
    c->invalidate();
}

TEST_F(TimerTest, FireDateCanMoveAndAnyThreadCanInvalidate) {
    int moved = 0, killed = 0;
    auto m = Timer::scheduled(10.0, false, [&](Timer&) { ++moved; });
    auto k = Timer::scheduled(1.0, false, [&](Timer&) { ++killed; });
    // Moving the date from 10 to 1 second after start lets the same one-second advance fire it.
    m->setFireDate(start + 1.0);
    EXPECT_DOUBLE_EQ(m->fireDate(), start + 1.0);
    // The join finishes the invalidation before the clock moves, so k never fires.
    std::thread([&] { k->invalidate(); }).join();
    clock.advance(1.0);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(killed, 0);
}

TEST_F(TimerTest, FireRunsTheCallbackNowAndEndsAOneShotTimer) {
    int fired = 0;
    // Timers from make are not on any loop, and their 60-second interval never falls due here;
    // fire() runs the callback at once.
    auto oneShot = Timer::make(60.0, false, [&](Timer&) { ++fired; });
    auto repeating = Timer::make(60.0, true, [&](Timer&) { ++fired; });
    oneShot->fire();
    repeating->fire();
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_TRUE(repeating->isValid());
    oneShot->fire();
    EXPECT_EQ(fired, 2) << "an invalid timer does not fire";
    EXPECT_DOUBLE_EQ(repeating->interval(), 60.0);
    EXPECT_TRUE(repeating->repeats());
}

TEST_F(TimerTest, TimerMayScheduleAnotherFromItsCallback) {
    std::vector<double> log;
    TimerRef second;
    auto first = Timer::scheduled(1.0, false, [&](Timer&) {
        log.push_back(Clock::now() - start);
        // The second timer counts its second from when it is scheduled at 1.0, so it falls due at
        // 2.0, still inside the three-second advance.
        second = Timer::scheduled(1.0, false, [&](Timer&) { log.push_back(Clock::now() - start); });
    });
    clock.advance(3.0);
    EXPECT_EQ(log, std::vector<double>({1.0, 2.0}));
}

TEST(TimerRealClockTest, RepeatingTimerSkipsMissedIntervalsInRealTime) {
    ASSERT_FALSE(Clock::isVirtual());
    int fired = 0;
    auto t = Timer::scheduled(1.0, true, [&](Timer&) { ++fired; });
    double before = Clock::now();
    // Ten and a half intervals late: one drain fires once instead of catching up, and the next
    // date lands after before, at most one interval past after.
    t->setFireDate(before - 10.5);  // ten intervals overdue
    RunLoop::main().drain();
    double after = Clock::now();
    EXPECT_EQ(fired, 1);
    EXPECT_GT(t->fireDate(), before);
    EXPECT_LE(t->fireDate(), after + 1.0);
    t->invalidate();
}

TEST(TimerRealClockTest, ShortTimerFiresWhileThePumpWaits) {
    ASSERT_FALSE(Clock::isVirtual());
    bool fired = false;
    auto t = Timer::scheduled(0.001, false, [&](Timer&) { fired = true; });
    // pumpUntil waits in real time, so the 1 ms timer has to fire while the pump blocks.
    EXPECT_TRUE(tvapp::test::pumpUntil([&] { return fired; }));
    EXPECT_FALSE(t->isValid());
}
