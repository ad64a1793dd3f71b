#include "platform/foundation/Mutex.h"

#include <chrono>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/Check.h"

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

}  // namespace
