#include "platform/foundation/RunLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/VirtualClock.h"

using platform::RunLoop;
using platform::Timer;
using platform::TimerRef;
using tvapp::test::pumpPending;
using tvapp::test::pumpUntil;

namespace {

constexpr const char* kPrivateMode = "HttpRequestRunLoopMode";

// Posts kPerPoster tasks from each of 8 threads to `loop`; the tasks record (poster, index) on
// the loop's thread. Answers the record once all have run.
std::vector<std::pair<int, int>> postFromEightThreads(RunLoop& loop,
                                                      const std::function<bool(const std::function<bool()>&)>& wait) {
    constexpr int kPosters = 8, kPerPoster = 250;
    auto record = std::make_shared<std::vector<std::pair<int, int>>>();
    auto count = std::make_shared<std::atomic<int>>(0);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&loop, record, count, p] {
            for (int i = 0; i < kPerPoster; ++i)
                loop.post([record, count, p, i] {
                    record->emplace_back(p, i);
                    ++*count;
                });
        });
    }
    for (auto& t : posters) t.join();
    EXPECT_TRUE(wait([&] { return count->load() == kPosters * kPerPoster; }));
    return *record;
}

void expectFifoPerPoster(const std::vector<std::pair<int, int>>& record) {
    std::vector<int> next(8, 0);
    for (const auto& [poster, index] : record) {
        ASSERT_EQ(index, next[poster]) << "poster " << poster;
        ++next[poster];
    }
    for (int n : next) EXPECT_EQ(n, 250);
}

}  // namespace

TEST(RunLoopTest, TasksPostedFromEightThreadsRunInOrderPerPoster) {
    // The main loop, pumped by the test.
    expectFifoPerPoster(postFromEightThreads(RunLoop::main(), [](const auto& cond) { return pumpUntil(cond); }));
    // A thread's loop, running by itself.
    tvapp::test::TestThread thread("fifo-test");
    expectFifoPerPoster(postFromEightThreads(thread.runLoop(), [](const auto& cond) { return pumpUntil(cond); }));
}

TEST(RunLoopTest, PerformRunsInlineOnItsOwnThreadAndPostsFromElsewhere) {
    RunLoop& main = RunLoop::main();
    ASSERT_TRUE(main.isCurrent());
    ASSERT_TRUE(RunLoop::isMainThread());

    bool ran = false;
    main.perform([&] { ran = true; });
    EXPECT_TRUE(ran) << "perform on the loop's own thread runs inline";

    ran = false;
    main.post([&] { ran = true; });
    EXPECT_FALSE(ran) << "post always queues";
    pumpPending();
    EXPECT_TRUE(ran);

    // From another thread, perform onto the main loop only queues.
    std::atomic<bool> fromWorker{false};
    std::thread([&] {
        EXPECT_FALSE(RunLoop::isMainThread());
        EXPECT_FALSE(main.isCurrent());
        main.perform([&] { fromWorker = true; });
    }).join();
    EXPECT_FALSE(fromWorker);
    pumpPending();
    EXPECT_TRUE(fromWorker);

    // And a thread's loop runs perform inline there, posts from here.
    std::atomic<bool> onThread{false}, innerInline{false};
    tvapp::test::TestThread thread("perform-test");
    ASSERT_TRUE(thread.run([&] {
        onThread = thread.thread().isCurrent() && thread.runLoop().isCurrent() && !RunLoop::isMainThread();
        bool inner = false;
        thread.runLoop().perform([&] { inner = true; });
        innerInline = inner;
    })) << "the thread's loop did not answer";
    EXPECT_TRUE(onThread);
    EXPECT_TRUE(innerInline);
}

TEST(RunLoopTest, PerformAndWaitBlocksUntilRunAndPassesExceptionsBack) {
    RunLoop& main = RunLoop::main();
    std::atomic<int> value{0};
    std::atomic<bool> done{false};
    std::atomic<bool> threw{false};
    std::thread worker([&] {
        main.performAndWait([&] { value = 42; });
        EXPECT_EQ(value.load(), 42);
        try {
            main.performAndWait([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            threw = true;
        }
        done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(threw);
}

TEST(RunLoopTest, NestedRunInPrivateModeLeavesDefaultModeWorkForLater) {
    RunLoop& main = RunLoop::main();
    std::vector<std::string> log;
    std::vector<std::string> seenByNestedRun;
    std::string modeInPrivateTask;
    bool nestedReturned = false;

    main.post(
        [&] {
            bool privateDone = false;
            main.post([&] { log.push_back("default"); }, RunLoop::kDefaultMode);
            main.post([&] { log.push_back("common"); });  // the common set lacks the private mode
            main.performAfter(0, [&] { log.push_back("delayed"); });
            main.post(
                [&] {
                    modeInPrivateTask = main.currentMode();
                    log.push_back("private");
                    privateDone = true;
                },
                kPrivateMode);
            EXPECT_TRUE(main.runUntil([&] { return privateDone; }, 10, kPrivateMode));
            seenByNestedRun = log;
            nestedReturned = true;
        },
        RunLoop::kDefaultMode);

    EXPECT_TRUE(pumpUntil([&] { return log.size() == 4; }));
    ASSERT_TRUE(nestedReturned);
    EXPECT_EQ(seenByNestedRun, std::vector<std::string>({"private"}));
    EXPECT_EQ(log, std::vector<std::string>({"private", "default", "common", "delayed"}));
    EXPECT_EQ(modeInPrivateTask, kPrivateMode);
    EXPECT_EQ(main.currentMode(), "");
}

TEST(RunLoopTest, CommonModesCoverModesAddedToTheCommonSet) {
    RunLoop& main = RunLoop::main();
    const std::string joined = "RunLoopTestJoinedMode", other = "RunLoopTestOtherMode";
    main.addCommonMode(joined);
    std::vector<std::string> log;
    main.post([&] { log.push_back("common"); });
    main.post([&] { log.push_back("default"); }, RunLoop::kDefaultMode);
    main.post([&] { log.push_back("other"); }, other);

    main.drain(other);
    EXPECT_EQ(log, std::vector<std::string>({"other"}));
    main.drain(joined);
    EXPECT_EQ(log, std::vector<std::string>({"other", "common"}));
    main.drain();
    EXPECT_EQ(log, std::vector<std::string>({"other", "common", "default"}));
}

TEST(RunLoopTest, DelayedPerformRunsOnALaterTurnAndCanBeCancelled) {
    tvapp::test::VirtualClock clock;
    RunLoop& main = RunLoop::main();

    bool zero = false;
    main.performAfter(0, [&] { zero = true; });
    EXPECT_FALSE(zero) << "never inline";
    pumpPending();
    EXPECT_TRUE(zero);

    std::vector<std::pair<std::string, double>> log;
    double start = clock.now();
    auto a = main.performAfter(1.0, [&] { log.emplace_back("a", clock.now() - start); });
    auto b = main.performAfter(2.0, [&] { log.emplace_back("b", clock.now() - start); });
    auto c = main.performAfter(3.0, [&] { log.emplace_back("c", clock.now() - start); });
    EXPECT_TRUE(main.cancelPerform(b));
    EXPECT_FALSE(main.cancelPerform(b)) << "no longer pending";

    clock.advance(0.5);
    EXPECT_TRUE(log.empty());
    clock.advance(3.0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], std::make_pair(std::string("a"), 1.0));
    EXPECT_EQ(log[1], std::make_pair(std::string("c"), 3.0));
    EXPECT_FALSE(main.cancelPerform(a)) << "already ran";
    EXPECT_FALSE(main.cancelPerform(c));
}

TEST(RunLoopTest, DelayedPerformInAnotherModeWaitsForThatMode) {
    tvapp::test::VirtualClock clock;
    RunLoop& main = RunLoop::main();
    bool ran = false;
    main.performAfter(
        1.0, [&] { ran = true; }, kPrivateMode);
    clock.advance(2.0);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(main.runOnce(kPrivateMode, 0));
    EXPECT_TRUE(ran);
}

TEST(RunLoopTest, FdSourcesFireOnReadiness) {
    RunLoop& main = RunLoop::main();
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    std::string got;
    int calls = 0;
    auto id = main.addFdSource(fds[0], POLLIN, [&](short revents) {
        ++calls;
        EXPECT_TRUE(revents & POLLIN);
        char buf[64];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
    });
    pumpPending();
    EXPECT_EQ(calls, 0) << "nothing to read yet";

    ASSERT_EQ(::write(fds[1], "hello", 5), 5);
    EXPECT_TRUE(pumpUntil([&] { return got == "hello"; }));

    // Readiness from another thread wakes a waiting loop.
    std::thread([&] { ASSERT_EQ(::write(fds[1], "world", 5), 5); }).join();
    EXPECT_TRUE(pumpUntil([&] { return got == "helloworld"; }));

    // No events asked for: not called; asked again: called.
    main.updateFdSource(id, 0);
    ASSERT_EQ(::write(fds[1], "!", 1), 1);
    int before = calls;
    pumpPending();
    EXPECT_EQ(calls, before);
    main.updateFdSource(id, POLLIN);
    EXPECT_TRUE(pumpUntil([&] { return got == "helloworld!"; }));

    main.removeFdSource(id);
    ASSERT_EQ(::write(fds[1], "?", 1), 1);
    before = calls;
    pumpPending();
    EXPECT_EQ(calls, before);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RunLoopTest, FdSourceCanRemoveItselfAndKeepsToItsMode) {
    RunLoop& main = RunLoop::main();
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    int calls = 0;
    RunLoop::SourceId id = 0;
    id = main.addFdSource(
        fds[0], POLLIN,
        [&](short) {
            ++calls;
            main.removeFdSource(id);  // data left unread: it would fire again if still there
        },
        kPrivateMode);
    pumpPending();
    EXPECT_EQ(calls, 0) << "registered in another mode";
    EXPECT_TRUE(main.runOnce(kPrivateMode, 0));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(main.runOnce(kPrivateMode, 0)) << "nothing left in that mode";
    EXPECT_EQ(calls, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RunLoopTest, RunOnceAnswersFalseForAnEmptyModeAndCurrentModeTracksRuns) {
    RunLoop& main = RunLoop::main();
    EXPECT_FALSE(main.runOnce("RunLoopTestEmptyMode", 0));
    EXPECT_EQ(main.currentMode(), "");
    std::string inside;
    main.post([&] { inside = main.currentMode(); });
    pumpPending();
    EXPECT_EQ(inside, RunLoop::kDefaultMode);
}

TEST(RunLoopTest, RunReturnsWhenStoppedFromAnotherThread) {
    RunLoop& main = RunLoop::main();
    std::atomic<bool> ran{false};
    std::thread stopper([&] {
        main.post([&] { ran = true; });
        main.post([&] { main.stop(); });
    });
    main.run();
    stopper.join();
    EXPECT_TRUE(ran);
}

TEST(RunLoopTest, TasksMayPostAndRunNestedLoops) {
    RunLoop& main = RunLoop::main();
    std::vector<int> log;
    main.post([&] {
        log.push_back(1);
        main.post([&] { log.push_back(3); });
        log.push_back(2);
        // A nested run inside a task runs the task just posted.
        EXPECT_TRUE(main.runUntil([&] { return log.size() == 3; }, 10));
        log.push_back(4);
    });
    EXPECT_TRUE(pumpUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, std::vector<int>({1, 2, 3, 4}));
}

TEST(RunLoopTest, RunUntilTimesOutWhenTheConditionNeverHolds) {
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 0.003));
    EXPECT_TRUE(RunLoop::main().runUntil([] { return true; }, 0));
}

namespace {

// The tests below keep their log in shared ownership: work a faulty loop leaves behind must not
// write into a finished test's frame when a later test pumps the loop.
using Log = std::shared_ptr<std::vector<std::string>>;

std::function<void()> note(const Log& log, std::string what) {
    return [log, what = std::move(what)] { log->push_back(what); };
}

}  // namespace

// One pass runs, in this order, the tasks posted before it, the due delayed performs, the due
// timers and the ready sources. Work any of them posts waits for the next pass, so a task
// that keeps posting cannot starve timers and sockets.
TEST(RunLoopTest, WorkPostedDuringAPassRunsAfterTheTimersAndSourcesOfThatPass) {
    tvapp::test::VirtualClock clock;  // the zero delays are due at once and stay due
    RunLoop& main = RunLoop::main();
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    auto log = std::make_shared<std::vector<std::string>>();
    const int readEnd = fds[0];
    auto source = main.addFdSource(readEnd, POLLIN, [log, readEnd](short) {
        char c;
        while (::read(readEnd, &c, 1) == 1) {}
        log->push_back("socket");
    });
    auto timer = Timer::scheduled(0, false, [log](Timer&) { log->push_back("timer"); });
    main.performAfter(0, note(log, "perform"));
    main.post([log, &main] {
        log->push_back("task");
        main.post(note(log, "posted by the task"));
    });
    pumpPending();
    main.removeFdSource(source);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(*log, std::vector<std::string>({"task", "perform", "timer", "socket", "posted by the task"}));
}

// Due at the same moment, delayed performs run in the order they were asked for; timers due in
// the same pass fire by fire date, and in the order they were added when their dates are equal.
TEST(RunLoopTest, WorkDueInOnePassRunsByDeadlineThenInTheOrderAdded) {
    tvapp::test::VirtualClock clock;
    RunLoop& main = RunLoop::main();
    auto log = std::make_shared<std::vector<std::string>>();
    main.performAfter(1.0, note(log, "perform 1 first"));
    main.performAfter(0.5, note(log, "perform 0.5"));
    main.performAfter(1.0, note(log, "perform 1 second"));
    main.performAfter(1.0, note(log, "perform 1 third"));
    // In a mode the clock does not run, so all of them are due together when that mode runs.
    std::vector<TimerRef> timers;
    for (auto [delay, name] : {std::pair{2.0, "timer 2 first"}, std::pair{1.0, "timer 1"},
                               std::pair{2.0, "timer 2 second"}, std::pair{1.5, "timer 1.5"}})
        timers.push_back(Timer::scheduled(
            delay, false, [fire = note(log, name)](Timer&) { fire(); }, kPrivateMode));
    clock.advance(3.0);
    EXPECT_EQ(*log,
              std::vector<std::string>({"perform 0.5", "perform 1 first", "perform 1 second", "perform 1 third"}));
    log->clear();
    EXPECT_TRUE(main.runOnce(kPrivateMode, 0));
    EXPECT_EQ(*log, std::vector<std::string>({"timer 1", "timer 1.5", "timer 2 first", "timer 2 second"}));
    for (const auto& t : timers) t->invalidate();
}

// drain() runs until nothing is ready: work posted by drained work (tasks, timer callbacks,
// delayed performs with no delay) has run when it returns. The virtual clock's steps and the
// UI tests' turns rely on it.
TEST(RunLoopTest, DrainRunsWhatDrainedWorkPosts) {
    tvapp::test::VirtualClock clock;
    RunLoop& main = RunLoop::main();
    auto log = std::make_shared<std::vector<std::string>>();
    main.post([log, &main] {
        log->push_back("task");
        main.post([log, &main] {
            log->push_back("task's task");
            main.post(note(log, "task's task's task"));
        });
    });
    pumpPending();
    EXPECT_EQ(*log, std::vector<std::string>({"task", "task's task", "task's task's task"}));

    log->clear();
    auto timer = Timer::scheduled(1.0, false, [log, &main](Timer&) {
        log->push_back("timer");
        main.post(note(log, "timer's task"));
        main.performAfter(0, [log, &main] {
            log->push_back("timer's perform");
            main.post(note(log, "perform's task"));
        });
    });
    clock.advance(1.0);
    EXPECT_EQ(*log, std::vector<std::string>({"timer", "timer's task", "timer's perform", "perform's task"}));
}

// On a loop of its own thread, so that no other test's work is counted.
TEST(RunLoopTest, BeforeWaitingObserversHearEachBurstOfWorkOnceBeforeTheWait) {
    std::vector<uint64_t> heard;
    std::vector<uint64_t> heardAfterRemoval;
    std::thread([&] {
        RunLoop& loop = RunLoop::current();
        bool postedMore = false;
        auto id = loop.addBeforeWaitingObserver([&](uint64_t items) {
            heard.push_back(items);
            // Work an observer adds runs before the loop waits, and is heard as its own burst.
            if (!postedMore) loop.post([] {}), postedMore = true;
        });
        for (int i = 0; i < 3; ++i) loop.post([] {});
        EXPECT_TRUE(loop.runUntil([&] { return heard.size() == 2; }, 5));

        // A timer firing and a source callback count as work items too.
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        auto source = loop.addFdSource(fds[0], POLLIN, [&](short) {
            char buf[8];
            (void)::read(fds[0], buf, sizeof buf);
        });
        auto timer = Timer::scheduled(0.0, false, [](Timer&) {});
        ASSERT_EQ(::write(fds[1], "x", 1), 1);
        const auto heardSinceFirstTwo = [&] { return std::accumulate(heard.begin() + 2, heard.end(), uint64_t{0}); };
        EXPECT_TRUE(loop.runUntil([&] { return heardSinceFirstTwo() == 2; }, 5));

        // Removed: a later burst is not heard.
        loop.removeBeforeWaitingObserver(id);
        heardAfterRemoval = heard;
        loop.post([] {});
        loop.runOnce(RunLoop::kDefaultMode, 0);  // runs the task
        loop.runOnce(RunLoop::kDefaultMode, 0);  // finds nothing due: the observers' moment
        loop.removeFdSource(source);
        ::close(fds[0]);
        ::close(fds[1]);
    }).join();
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard[0], 3u) << "three tasks, one notice";
    EXPECT_EQ(heard[1], 1u) << "the observer's own task";
    EXPECT_EQ(heard, heardAfterRemoval);
}

// A loop writes its wake-up fd only while the other loop sleeps. Two threads' loops bounce a
// task back and forth, so every post lands while its target is finishing a task and heading
// for its poll: one lost wake-up leaves both asleep and the bounded wait fails.
TEST(RunLoopWakeTest, PostsRacingTheLoopGoingToSleepAreNeverLost) {
    constexpr int kRounds = 20000;
    tvapp::test::TestThread a("wake-a"), b("wake-b");
    struct Rally {
        std::atomic<int> hits{0};
        std::promise<void> done;
        std::function<void(RunLoop*, RunLoop*)> hit;
    };
    auto rally = std::make_shared<Rally>();
    std::weak_ptr<Rally> weak = rally;
    rally->hit = [weak](RunLoop* self, RunLoop* other) {
        auto r = weak.lock();
        if (!r) return;
        if (++r->hits == kRounds) {
            r->done.set_value();
            return;
        }
        other->post([weak, self, other] {
            if (auto rr = weak.lock()) rr->hit(other, self);
        });
    };
    auto finished = rally->done.get_future();
    RunLoop* la = &a.runLoop();
    RunLoop* lb = &b.runLoop();
    la->post([rally, la, lb] { rally->hit(la, lb); });
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "a wake-up was lost after " << rally->hits.load() << " of " << kRounds << " posts";
}

// Polls `cond` from this thread (whose loop is not involved) for up to the thread wait limit.
bool becomesTrue(const std::function<bool()>& cond) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(tvapp::test::kThreadWaitSeconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Changes the loop reads only in its last look before sleeping (a timer's fire date, a stop)
// must wake it too.
TEST(RunLoopWakeTest, TimerMovesAndStopsRacingTheLoopGoingToSleepAreNeverLost) {
    constexpr int kRounds = 300;
    tvapp::test::TestThread t("wake-timer");
    auto fired = std::make_shared<std::atomic<int>>(0);
    TimerRef timer;
    ASSERT_TRUE(t.run([&] { timer = Timer::scheduled(3600, true, [fired](Timer&) { ++*fired; }); }));
    for (int i = 0; i < kRounds; ++i) {
        timer->setFireDate(platform::Clock::now());
        ASSERT_TRUE(becomesTrue([&] { return fired->load() == i + 1; }))
            << "the moved timer did not wake its loop in round " << i;
    }
    timer->invalidate();

    for (int i = 0; i < kRounds; ++i) {
        auto thread = platform::Thread::start("wake-stop");
        ASSERT_TRUE(tvapp::test::stopAndJoinWithin(thread)) << "a thread's loop missed its stop in round " << i;
    }

    for (int i = 0; i < kRounds; ++i) {
        auto loop = std::make_shared<std::atomic<RunLoop*>>(nullptr);
        tvapp::test::Worker runner([loop] {
            RunLoop& mine = RunLoop::current();
            loop->store(&mine);
            mine.run();
        });
        ASSERT_TRUE(becomesTrue([&] { return loop->load() != nullptr; }));
        loop->load()->stop();
        ASSERT_TRUE(runner.joinWithin()) << "run() missed a stop from another thread in round " << i;
    }
}
