#pragma once
// Waiting on other threads with a limit. A loop that no longer wakes (a lost wake-up) then
// fails the test with a message saying what did not happen, instead of hanging the test
// program until the test runner's own time-out ends it.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/foundation/Thread.h"

namespace tvapp::test {

inline constexpr double kThreadWaitSeconds = 10.0;

// A worker thread whose join is bounded. `work` should own what it touches (shared
// references, values), not borrow from the caller's frame: a worker that does not return in
// time is left behind, detached, still running it.
class Worker {
public:
    explicit Worker(std::function<void()> work);
    ~Worker();  // detaches a worker that was not joined
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Waits for `work` to return and joins; false when it has not returned in time.
    [[nodiscard]] bool joinWithin(double timeoutSeconds = kThreadWaitSeconds);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// Runs `work` on a helper thread and waits for it to return. False when it has not returned
// within `timeoutSeconds`: the helper is then left behind, still owning `work` (keep what it
// touches owned by it, not borrowed from the caller's frame).
[[nodiscard]] bool finishesWithin(std::function<void()> work, double timeoutSeconds = kThreadWaitSeconds);

// Runs `task` on `loop`'s thread (posted in the common modes) and waits until it has run.
// False when it has not started within `timeoutSeconds`; it is then dropped unrun, so it may
// borrow from the caller's frame. A task that has started is waited for to its end.
[[nodiscard]] bool runOnLoopWithin(platform::RunLoop& loop, std::function<void()> task,
                                   double timeoutSeconds = kThreadWaitSeconds);

// Stops and joins `thread` within the limit. When it has not stopped in time, `thread` is
// reset: the helper left waiting keeps the only reference, so nothing joins it again.
[[nodiscard]] bool stopAndJoinWithin(platform::ThreadRef& thread, double timeoutSeconds = kThreadWaitSeconds);

// A platform::Thread whose every wait is bounded. The destructor stops and joins it within
// the limit; a thread that does not stop fails the test and is left running (it is not joined,
// so nothing hangs).
class TestThread {
public:
    explicit TestThread(std::string name, double timeoutSeconds = kThreadWaitSeconds);
    ~TestThread();
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    platform::Thread& thread() { return *thread_; }
    platform::RunLoop& runLoop() { return thread_->runLoop(); }
    // runOnLoopWithin on this thread's loop.
    [[nodiscard]] bool run(std::function<void()> task);
    // Stops and joins within the limit; false when the thread did not stop in time.
    [[nodiscard]] bool stop();

private:
    platform::ThreadRef thread_;
    std::string name_;
    double timeoutSeconds_;
};

}  // namespace tvapp::test
