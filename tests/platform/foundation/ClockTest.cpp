#include "platform/foundation/Clock.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"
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
        EXPECT_EQ(Clock::now(), 1700000000.0);
    }
    EXPECT_FALSE(Clock::isVirtual()) << "the fixture switches back";
}

TEST(ClockTest, AdvanceStopsAtEachDeadlineInOrder) {
    tvapp::test::VirtualClock clock(5000.0);
    std::vector<double> seen;
    RunLoop& main = RunLoop::main();
    main.performAfter(3.0, [&] { seen.push_back(Clock::now()); });
    main.performAfter(1.0, [&] { seen.push_back(Clock::now()); });
    auto t = Timer::scheduled(2.0, false, [&](Timer&) { seen.push_back(Clock::now()); });
    clock.advance(10.0);
    EXPECT_EQ(seen, std::vector<double>({5001.0, 5002.0, 5003.0}));
    EXPECT_EQ(Clock::now(), 5010.0);
}

TEST(ClockTest, AdvanceWakesOtherThreadsLoops) {
    tvapp::test::VirtualClock clock;
    auto thread = Thread::start("clock-test");
    std::mutex m;
    std::vector<double> fired;
    TimerRef soon, later;
    double start = clock.now();
    thread->runLoop().performAndWait([&] {
        soon = Timer::scheduled(1.0, false, [&](Timer&) {
            std::lock_guard lock(m);
            fired.push_back(Clock::now() - start);
        });
        later = Timer::scheduled(2.0, false, [&](Timer&) {
            std::lock_guard lock(m);
            fired.push_back(Clock::now() - start);
        });
    });
    clock.advance(1.0);
    EXPECT_TRUE(tvapp::test::pumpUntil([&] {
        std::lock_guard lock(m);
        return !fired.empty();
    }));
    // Round trip through the thread's loop: whatever was due there has run by now.
    thread->runLoop().performAndWait([] {});
    {
        std::lock_guard lock(m);
        EXPECT_EQ(fired, std::vector<double>({1.0}));
    }
    clock.advance(1.0);
    EXPECT_TRUE(tvapp::test::pumpUntil([&] {
        std::lock_guard lock(m);
        return fired.size() == 2;
    }));
    thread->stopAndJoin();
}
