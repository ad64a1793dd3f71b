/*
 * Bounds every wait on another thread, so a thread or run loop that never finishes fails a test
 * instead of hanging it. A Worker runs work on a std::thread and sets a flag when it returns; the
 * flag sits in a shared_ptr the thread also holds, so a worker detached after a timeout keeps it
 * alive. runOnLoopWithin posts to a run loop and tracks the task's state, and TestThread builds on
 * both.
 */
#include "tests/support/BoundedWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace tvapp::test {

namespace {

std::chrono::duration<double> seconds(double s) { return std::chrono::duration<double>(s); }

}  // namespace

struct Worker::Shared {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;  // guarded by m
};

Worker::Worker(std::function<void()> work) : shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([shared = shared_, work = std::move(work)] {
        work();
        std::lock_guard lock(shared->m);
        shared->done = true;
        shared->cv.notify_all();
    });
}

Worker::~Worker() {
    if (thread_.joinable()) thread_.detach();  // still blocked; it owns everything it touches
}

bool Worker::joinWithin(double timeoutSeconds) {
    if (!thread_.joinable()) return true;
    {
        std::unique_lock lock(shared_->m);
        if (!shared_->cv.wait_for(lock, seconds(timeoutSeconds), [&] { return shared_->done; })) return false;
    }
    // Done is set as the thread's last step, so this join only waits for it to return.
    thread_.join();
    return true;
}

bool finishesWithin(std::function<void()> work, double timeoutSeconds) {
    Worker worker(std::move(work));
    return worker.joinWithin(timeoutSeconds);
}

bool runOnLoopWithin(platform::RunLoop& loop, std::function<void()> task, double timeoutSeconds) {
    enum class Step { Pending, Running, Done, Dropped };
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        Step step = Step::Pending;  // guarded by m
        std::exception_ptr error;   // guarded by m
    };
    auto shared = std::make_shared<Shared>();
    loop.post([shared, task = std::move(task)] {
        {
            std::lock_guard lock(shared->m);
            // Dropped means the caller stopped waiting and its frame may be gone, so the task must
            // not run.
            if (shared->step == Step::Dropped) return;
            shared->step = Step::Running;
        }
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(shared->m);
        shared->step = Step::Done;
        shared->error = error;
        shared->cv.notify_all();
    });
    std::unique_lock lock(shared->m);
    // Either Running or Done ends the limited wait; only a task that never started times out.
    if (!shared->cv.wait_for(lock, seconds(timeoutSeconds), [&] { return shared->step != Step::Pending; })) {
        shared->step = Step::Dropped;
        return false;
    }
    // A task that has started is waited for without a limit, so it never outlives what it borrows.
    shared->cv.wait(lock, [&] { return shared->step == Step::Done; });
    // An exception thrown by the task is carried over and rethrown on the calling thread.
    if (shared->error) std::rethrow_exception(shared->error);
    return true;
}

bool stopAndJoinWithin(platform::ThreadRef& thread, double timeoutSeconds) {
    if (!thread) return true;
    if (finishesWithin([thread] { thread->stopAndJoin(); }, timeoutSeconds)) return true;
    // The helper still holds its own copy of the reference and is left behind with it.
    thread.reset();
    return false;
}

TestThread::TestThread(std::string name, double timeoutSeconds)
    : thread_(platform::Thread::start(name)), name_(std::move(name)), timeoutSeconds_(timeoutSeconds) {}

TestThread::~TestThread() {
    if (thread_ && !stop())
        ADD_FAILURE() << "thread \"" << name_ << "\" did not stop within " << timeoutSeconds_
                      << " s: its run loop no longer wakes";
}

bool TestThread::run(std::function<void()> task) {
    return runOnLoopWithin(thread_->runLoop(), std::move(task), timeoutSeconds_);
}

bool TestThread::stop() {
    bool stopped = stopAndJoinWithin(thread_, timeoutSeconds_);
    // Reset even on success, so a later stop() or the destructor sees no thread and returns true.
    thread_.reset();
    return stopped;
}

}  // namespace tvapp::test
