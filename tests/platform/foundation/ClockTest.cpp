/*
 * Tests Clock in its real and virtual modes, and how advancing virtual time drives run-loop work.
 * VirtualClock switches Clock to virtual time while it lives and switches it back when it goes.
 * Its advance moves time to each pending deadline in turn, so performAfter blocks and timers fire
 * in order, each seeing now() equal to its own deadline. It also wakes loops on other threads.
 */
#include "platform/foundation/Clock.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/VirtualClock.h"

using platform::Clock;
using platform::RunLoop;
using platform::Thread;
using platform::Timer;
using platform::TimerRef;

TEST(ClockTest, RealClockCountsSecondsSince1970) {
    ASSERT_FALSE(Clock::isVirtual());
    double now = Clock::now();
    double wall = static_cast<double>(std::time(nullptr));
    // The 2-second tolerance covers time()'s whole-second resolution and the gap between the two
    // reads.
    EXPECT_NEAR(now, wall, 2.0);
}

TEST(ClockTest, VirtualClockStandsStillUntilAdvanced) {
    {
        tvapp::test::VirtualClock clock(1000.0);
        EXPECT_TRUE(Clock::isVirtual());
        EXPECT_EQ(Clock::now(), 1000.0);
        EXPECT_EQ(Clock::now(), 1000.0);
        clock.advance(2.5);
        EXPECT_EQ(Clock::now(), 1002.5);
        clock.advance(-1.0);
        EXPECT_EQ(Clock::now(), 1002.5) << "time never runs backwards";
        Clock::setVirtual();
        // setVirtual with no argument restarts virtual time at the fixed value this line pins.
        EXPECT_EQ(Clock::now(), 1700000000.0);
    }
    EXPECT_FALSE(Clock::isVirtual()) << "the fixture switches back";
}

TEST(ClockTest, AdvanceStopsAtEachDeadlineInOrder) {
    tvapp::test::VirtualClock clock(5000.0);
    std::vector<double> seen;
    RunLoop& main = RunLoop::main();
    // The blocks are registered out of order, so the sorted result below shows deadline order, not
    // registration order.
    main.performAfter(3.0, [&] { seen.push_back(Clock::now()); });
    main.performAfter(1.0, [&] { seen.push_back(Clock::now()); });
    auto t = Timer::scheduled(2.0, false, [&](Timer&) { seen.push_back(Clock::now()); });
    clock.advance(10.0);
    // Each callback saw the clock at its own deadline (5001, 5002, 5003), not at the end of the
    // advance (5010).
    EXPECT_EQ(seen, std::vector<double>({5001.0, 5002.0, 5003.0}));
    EXPECT_EQ(Clock::now(), 5010.0);
}

// A loop on another thread is woken at every step of the clock, and answers again after each
// wake-up; every wait on it is bounded, so a lost wake-up fails here rather than hangs.
TEST(ClockTest, AdvanceWakesOtherThreadsLoops) {
    tvapp::test::VirtualClock clock;
    std::mutex m;
    std::vector<double> fired;
    TimerRef soon, later;
    tvapp::test::TestThread thread("clock-test");  // stopped before what its timers touch goes
    // fired records offsets from start: the first step fires only soon at 1.0, and the second adds
    // later at 2.0.
    double start = clock.now();
    auto record = [&](Timer&) {
        std::lock_guard lock(m);
        fired.push_back(Clock::now() - start);
    };
    ASSERT_TRUE(thread.run([&] {
        soon = Timer::scheduled(1.0, false, record);
        later = Timer::scheduled(2.0, false, record);
    })) << "the thread's loop never ran the task that schedules its timers";
    auto firedCount = [&] {
        std::lock_guard lock(m);
        return fired.size();
    };
    const std::vector<double> firedBy[] = {{1.0}, {1.0, 2.0}};
    for (size_t step = 1; step <= 2; ++step) {
        clock.advance(1.0);
        // pumpUntil is bounded, so a lost wake-up shows up as a failure here.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return firedCount() >= step; }))
            << "the timer due at step " << step << " never fired: the thread's loop was not woken";
        // Round trip through the thread's loop: whatever was due there has run by now.
        ASSERT_TRUE(thread.run([] {})) << "the thread's loop stopped answering after step " << step;
        std::lock_guard lock(m);
        EXPECT_EQ(fired, firedBy[step - 1]);
    }
}
