/*
 * Starts real threads with Thread::start and checks, from the test thread, what a block run on
 * each thread's loop sees of its name and identity, how perform behaves on and off that thread,
 * and that stopping or dropping a thread ends its loop. Every wait goes through a bounded helper,
 * so a thread that never answers fails the test.
 */
#include "platform/foundation/Thread.h"

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/RunLoopPump.h"

using platform::RunLoop;
using platform::Thread;
using tvapp::test::pumpUntil;
using tvapp::test::stopAndJoinWithin;

// stopAndJoin is what these tests are about; each call is bounded, so a stop that never wakes
// the loop fails the test instead of hanging it.
constexpr const char* kDidNotStop = "the thread did not stop: its loop was not woken";

TEST(ThreadTest, StartedThreadIsNamedAndItsLoopTakesPostsAtOnce) {
    struct Case {
        std::string name, kernelName;
    };
    // The second case shows two names for one thread: name() keeps all 25 characters given, while
    // the name the thread reads for itself is cut to its first 15.
    for (const Case& c : {Case{"net-thread", "net-thread"}, Case{"a-rather-long-thread-name", "a-rather-long-t"}}) {
        auto thread = Thread::start(c.name);
        EXPECT_EQ(thread->name(), c.name);
        EXPECT_FALSE(thread->isCurrent());
        std::atomic<bool> done{false};
        std::string seenName;
        bool current = false, mainThread = true;
        thread->runLoop().post([&] {
            seenName = Thread::currentName();
            current = thread->isCurrent();
            mainThread = RunLoop::isMainThread();
            // done is stored last, so once pumpUntil sees it true, the three plain variables
            // written before it are visible to the test thread.
            done = true;
        });
        EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
        EXPECT_EQ(seenName, c.kernelName);
        EXPECT_TRUE(current);
        EXPECT_FALSE(mainThread);
        EXPECT_TRUE(stopAndJoinWithin(thread)) << kDidNotStop;
    }
}

TEST(ThreadTest, PerformRunsInlineOnTheThreadAndPostsFromElsewhere) {
    auto thread = Thread::start("perform");
    std::atomic<int> step{0};
    std::atomic<bool> inlineThere{false};
    thread->perform([&] {
        bool inner = false;
        // Called on the thread itself, perform runs the block before returning, so inner is
        // already true on the next line; the outer call, made from the test thread, only queues
        // its block.
        thread->perform([&] { inner = true; });
        inlineThere = inner;
        step = 1;
    });
    EXPECT_TRUE(pumpUntil([&] { return step.load() == 1; }));
    EXPECT_TRUE(inlineThere);
    ASSERT_TRUE(stopAndJoinWithin(thread)) << kDidNotStop;
    // After the stop nothing runs and nothing breaks.
    thread->perform([&] { step = 2; });
    // Checked straight after the call: a block that ran after the stop would have set step to 2.
    EXPECT_EQ(step.load(), 1);
}

TEST(ThreadTest, StopEndsTheLoopEvenInsideANestedRun) {
    auto thread = Thread::start("nested");
    std::atomic<bool> inNested{false};
    thread->runLoop().post([&] {
        inNested = true;
        RunLoop::current().run("ThreadTestPrivateMode");  // ended by stop()
    });
    // Waiting for inNested keeps stop from being sent before the posted block has begun.
    EXPECT_TRUE(pumpUntil([&] { return inNested.load(); }));
    EXPECT_TRUE(stopAndJoinWithin(thread)) << kDidNotStop;
}

TEST(ThreadTest, DroppingTheLastReferenceStopsAndJoins) {
    // The flag is shared and captured by value, so the block keeps its own reference to it.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto thread = Thread::start("dropped");
    EXPECT_TRUE(tvapp::test::runOnLoopWithin(thread->runLoop(), [ran] { *ran = true; }));
    // The helper holds the last reference and drops it; the destructor stops and joins.
    EXPECT_TRUE(tvapp::test::finishesWithin([last = std::move(thread)]() mutable { last.reset(); }))
        << "dropping the last reference did not stop and join the thread";
    EXPECT_TRUE(*ran);
}
