#pragma once
// A plain (non-recursive) mutex that says what it guards. Fields carry GUARDED_BY(lock_),
// functions that expect the lock carry REQUIRES(lock_), and a clang build with
// -Wthread-safety checks both. assertHeld() checks at run time, in debug builds, what a
// "caller holds the lock" comment used to say.
//
//   mutable platform::Mutex lock_;
//   int count_ GUARDED_BY(lock_) = 0;
//   void bump() { platform::MutexLock l(lock_); ++count_; }
//
// Waiting on a condition goes through MutexLock::wait, which keeps the owner record true.
//
// Lock order in the code: a mutex may carry a rank (Mutex(rank)). In debug builds each thread
// keeps the ranks it holds, and taking a ranked mutex while one of an equal or higher rank is
// held fails a check, so an order broken on any path a test runs is caught at once rather than
// as a rare deadlock. Unranked mutexes (rank 0) are not checked. ACQUIRED_BEFORE/AFTER state
// the same order to the static analysis where both locks can be named.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/Check.h"

#if defined(__clang__)
#define TVAPP_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TVAPP_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TVAPP_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TVAPP_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TVAPP_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) TVAPP_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) TVAPP_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) TVAPP_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) TVAPP_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) TVAPP_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TVAPP_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) TVAPP_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) TVAPP_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) TVAPP_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) TVAPP_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS TVAPP_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace platform {

namespace detail {
// The ranked mutexes the calling thread holds (debug builds).
void noteRankTaken(int rank);
void noteRankReleased(int rank);
}  // namespace detail

class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    // A ranked mutex: taken only while every ranked mutex the thread holds ranks lower.
    explicit Mutex(int rank) : rank_(rank) {}
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Locking it again on the thread that holds it, or unlocking it elsewhere, is a debug-check
    // failure rather than a hang or undefined behaviour.
    void lock() ACQUIRE() {
        assertNotHeld();
        m_.lock();
        noteOwner();
    }
    void unlock() RELEASE() {
        assertHeld();
        clearOwner();
        m_.unlock();
    }
    bool try_lock() TRY_ACQUIRE(true) {
        assertNotHeld();
        if (!m_.try_lock()) {
            return false;
        }
        noteOwner();
        return true;
    }
    // Debug check that the calling thread holds this mutex.
    void assertHeld() const ASSERT_CAPABILITY(this) {
#if TVAPP_DCHECK_ON
        TVAPP_DCHECK(owner_.load(std::memory_order_relaxed) == std::this_thread::get_id());
#endif
    }

private:
    friend class MutexLock;
    void assertNotHeld() const {
#if TVAPP_DCHECK_ON
        TVAPP_DCHECK(owner_.load(std::memory_order_relaxed) != std::this_thread::get_id());
#endif
    }
    // A wait takes the mutex back like any other lock: waiting on a lower-ranked mutex while a
    // higher one is held is an order fault too.
    void noteOwner() {
#if TVAPP_DCHECK_ON
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        if (rank_) detail::noteRankTaken(rank_);
#endif
    }
    void clearOwner() {
#if TVAPP_DCHECK_ON
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        if (rank_) detail::noteRankReleased(rank_);
#endif
    }

    std::mutex m_;
    [[maybe_unused]] const int rank_ = 0;  // read by the debug checks only
#if TVAPP_DCHECK_ON
    std::atomic<std::thread::id> owner_{};
#endif
};

// Holds a Mutex for a scope. unlock()/lock() let a scope step out around a callback.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& m) ACQUIRE(m) : m_(m) { m_.lock(); }
    ~MutexLock() RELEASE() {
        if (held_) {
            m_.unlock();
        }
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void unlock() RELEASE() {
        TVAPP_DCHECK(held_);
        held_ = false;
        m_.unlock();
    }
    void lock() ACQUIRE() {
        TVAPP_DCHECK(!held_);
        m_.lock();
        held_ = true;
    }

    // Waits on cv until pred() holds; the mutex is released while waiting.
    template <class Pred>
    void wait(std::condition_variable& cv, Pred pred) {
        TVAPP_DCHECK(held_);
        m_.clearOwner();
        std::unique_lock<std::mutex> ul(m_.m_, std::adopt_lock);
        cv.wait(ul, pred);
        ul.release();
        m_.noteOwner();
    }
    // As wait, giving up at the deadline; answers pred() at the end.
    template <class Clock, class Duration, class Pred>
    bool waitUntil(std::condition_variable& cv, const std::chrono::time_point<Clock, Duration>& deadline, Pred pred) {
        TVAPP_DCHECK(held_);
        m_.clearOwner();
        std::unique_lock<std::mutex> ul(m_.m_, std::adopt_lock);
        bool ok = cv.wait_until(ul, deadline, pred);
        ul.release();
        m_.noteOwner();
        return ok;
    }

private:
    Mutex& m_;
    bool held_ = true;
};

}  // namespace platform
