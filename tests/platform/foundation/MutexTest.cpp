#include "platform/foundation/Mutex.h"

#include <chrono>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/Check.h"
#include "platform/foundation/Sanitizers.h"
#include "platform/foundation/SequenceChecker.h"

namespace {

using namespace std::chrono_literals;

class MutexDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
#if !TVAPP_DCHECK_ON
        GTEST_SKIP() << "debug checks are off in this build";
#endif
        // The checks below run beside other threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(MutexDeathTest, AssertHeldPassesOnlyOnTheThreadHoldingTheLock) {
    platform::Mutex m;
    {
        platform::MutexLock lock(m);
        m.assertHeld();
        lock.unlock();  // stepping out around a callback
        EXPECT_DEATH(m.assertHeld(), "DCHECK failed");
        lock.lock();
        m.assertHeld();
    }
    EXPECT_DEATH(m.assertHeld(), "DCHECK failed");

    // Held by another thread is not held by this one.
    std::mutex gate;
    std::condition_variable cv;
    bool holding = false, release = false;
    std::thread other([&] {
        platform::MutexLock lock(m);
        std::unique_lock g(gate);
        holding = true;
        cv.notify_all();
        cv.wait_for(g, 30s, [&] { return release; });
    });
    {
        std::unique_lock g(gate);
        ASSERT_TRUE(cv.wait_for(g, 30s, [&] { return holding; })) << "the other thread never took the lock";
    }
    EXPECT_DEATH(m.assertHeld(), "DCHECK failed");
    {
        std::lock_guard g(gate);
        release = true;
    }
    cv.notify_all();
    other.join();
}

// The misuse the run-time checks catch, out of reach of the compile-time analysis, which would
// refuse it.
void unlockUnchecked(platform::Mutex& m) NO_THREAD_SAFETY_ANALYSIS { m.unlock(); }
void lockUnchecked(platform::Mutex& m) NO_THREAD_SAFETY_ANALYSIS { m.lock(); }
bool tryLockUnchecked(platform::Mutex& m) NO_THREAD_SAFETY_ANALYSIS { return m.try_lock(); }

TEST_F(MutexDeathTest, MisuseOnOneThreadFailsACheckInsteadOfHanging) {
    platform::Mutex m;
    EXPECT_DEATH(unlockUnchecked(m), "DCHECK failed");  // not held
    platform::MutexLock lock(m);
    EXPECT_DEATH(lockUnchecked(m), "DCHECK failed");
    EXPECT_DEATH(static_cast<void>(tryLockUnchecked(m)), "DCHECK failed");
}

// Under ThreadSanitizer its own lock-order detector reports the inversions these provoke first.
#if TVAPP_THREAD_SANITIZER
#define TVAPP_SKIP_UNDER_TSAN() GTEST_SKIP() << "ThreadSanitizer checks lock order itself"
#else
#define TVAPP_SKIP_UNDER_TSAN() static_cast<void>(0)
#endif

TEST_F(MutexDeathTest, RankedLocksAreTakenLowestFirstOnEveryThread) {
    TVAPP_SKIP_UNDER_TSAN();
    platform::Mutex outer(10), inner(20), unranked;
    {
        // In order, with an unranked lock anywhere between, and let go in any order.
        platform::MutexLock a(outer);
        platform::MutexLock u(unranked);
        platform::MutexLock b(inner);
        a.unlock();
        b.unlock();
    }
    {
        platform::MutexLock b(inner);
        EXPECT_DEATH({ platform::MutexLock a(outer); }, "lock order: rank 10 taken while rank 20 is held");
        platform::Mutex sameRank(20);
        EXPECT_DEATH({ platform::MutexLock c(sameRank); }, "lock order");
    }
    // Once the higher one is let go the lower one is free again; another thread keeps its own.
    platform::MutexLock a(outer);
    std::thread other([&] { platform::MutexLock b(inner); });
    other.join();
}

TEST_F(MutexDeathTest, AWaitTakesARankedLockBackInOrder) {
    TVAPP_SKIP_UNDER_TSAN();
    platform::Mutex low(10), high(20);
    std::condition_variable cv;
    {
        // Waiting on the only lock held takes it back without a fault.
        platform::MutexLock l(low);
        EXPECT_FALSE(l.waitUntil(cv, std::chrono::steady_clock::now(), [] { return false; }));
        platform::MutexLock h(high);
    }
    // Waiting on the lower one while the higher is held would take it back out of order.
    platform::MutexLock l(low);
    platform::MutexLock h(high);
    EXPECT_DEATH(l.waitUntil(cv, std::chrono::steady_clock::now(), [] { return false; }), "lock order");
}

TEST_F(MutexDeathTest, ASequenceCheckerBindsToTheFirstThreadThatChecks) {
    platform::SequenceChecker checker;
    EXPECT_TRUE(checker.calledOnValidSequence());
    std::thread first([&] { checker.check(); });
    first.join();
    EXPECT_FALSE(checker.calledOnValidSequence());
    EXPECT_DEATH(checker.check(), "DCHECK failed");
    // Handed on before anything runs on the new thread.
    checker.detach();
    checker.check();
    EXPECT_TRUE(checker.calledOnValidSequence());
}

// Takes ranked locks, in order and out of it, when it is destroyed.
struct LocksWhenDestroyed {
    ~LocksWhenDestroyed() {
        static platform::Mutex low(10), high(20);
        platform::MutexLock l(low);
        platform::MutexLock h(high);
    }
};

TEST_F(MutexDeathTest, ThreadLocalAndStaticDestructorsTakeRankedLocksOnTheWayOut) {
    TVAPP_SKIP_UNDER_TSAN();
    platform::Mutex other(5);
    // A thread's locals are destroyed in the reverse order of their making: this one goes after
    // whatever the checker keeps for the thread, made by the first ranked lock below.
    std::thread thread([&] {
        thread_local LocksWhenDestroyed early;
        static_cast<void>(&early);
        platform::MutexLock l(other);
    });
    thread.join();
    // At exit the main thread's locals go before the static objects, which take locks too.
    EXPECT_EXIT(
        {
            static LocksWhenDestroyed atExit;
            static_cast<void>(&atExit);
            { platform::MutexLock l(other); }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MutexTest, WaitingReleasesTheLockAndTakesItBackWithItsOwnerRecord) {
    platform::Mutex m;
    std::condition_variable cv;
    bool ready = false;
    std::thread setter([&] {
        platform::MutexLock lock(m);  // only possible while the waiter has let go
        m.assertHeld();
        ready = true;
        cv.notify_all();
    });
    {
        platform::MutexLock lock(m);
        ASSERT_TRUE(lock.waitUntil(cv, std::chrono::steady_clock::now() + 30s, [&] { return ready; }))
            << "the other thread never got the lock";
        m.assertHeld();
    }
    setter.join();

    // A deadline that passes answers the predicate, still holding the lock.
    platform::MutexLock lock(m);
    EXPECT_FALSE(lock.waitUntil(cv, std::chrono::steady_clock::now(), [] { return false; }));
    m.assertHeld();
}

TEST(CheckTest, ADebugCheckEvaluatesItsConditionOnceAndNamesItWhenItFails) {
#if !TVAPP_DCHECK_ON
    GTEST_SKIP() << "debug checks are off in this build";
#else
    int evaluations = 0;
    TVAPP_DCHECK(++evaluations == 1);
    EXPECT_EQ(evaluations, 1);
    EXPECT_DEATH(TVAPP_DCHECK(evaluations == 2), "DCHECK failed: evaluations == 2 at .*MutexTest.cpp:[0-9]+");
#endif
}

[[gnu::noinline]] void failADebugCheckFromANamedFrame(int held) { TVAPP_DCHECK(held == 0); }

TEST(CheckTest, AFailedDebugCheckPrintsWhereItWasCalledFrom) {
#if !TVAPP_DCHECK_ON
    GTEST_SKIP() << "debug checks are off in this build";
#elif TVAPP_ADDRESS_SANITIZER || TVAPP_THREAD_SANITIZER
    // A failure seen once on a busy machine must say which path reached it.
    EXPECT_DEATH(failADebugCheckFromANamedFrame(1), "DCHECK failed: held == 0(.|\n)*failADebugCheckFromANamedFrame");
#else
    EXPECT_DEATH(failADebugCheckFromANamedFrame(1), "DCHECK failed: held == 0(.|\n)*\\[0x");
#endif
}

}  // namespace
