#include "platform/foundation/Thread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoopImpl.h"

namespace platform {

// What the thread's body shares with the Thread object; it outlives either.
struct ThreadShared {
    platform::Mutex m;                      // taken before the loop's own lock
    RunLoop* loop GUARDED_BY(m) = nullptr;  // null once the body has left its run loop
    pid_t tid = 0;
    std::atomic<bool> stopping{false};
};

struct Thread::Impl {
    std::string name;
    std::shared_ptr<ThreadShared> shared;
    std::thread thread;
    RunLoop* loop = nullptr;  // valid while the thread runs
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}

Thread::~Thread() {
    if (!impl_->thread.joinable()) return;
    if (isCurrent()) {
        // Dropped from a task on its own thread: it cannot join itself.
        impl_->shared->stopping = true;
        impl_->thread.detach();
    } else {
        stopAndJoin();
    }
}

ThreadRef Thread::start(std::string name) {
    ThreadRef t(new Thread());
    t->impl_->name = std::move(name);
    t->impl_->shared = std::make_shared<ThreadShared>();
    std::promise<void> ready;
    auto readyFuture = ready.get_future();
    std::string threadName = t->impl_->name.substr(0, 15);  // the kernel keeps 15 bytes
    t->impl_->thread = std::thread([shared = t->impl_->shared, threadName, &ready] {
        if (!threadName.empty()) pthread_setname_np(pthread_self(), threadName.c_str());
        RunLoop& loop = RunLoop::current();
        {
            platform::MutexLock lock(shared->m);
            shared->loop = &loop;
            shared->tid = runloop_detail::currentTid();
        }
        ready.set_value();
        runloop_detail::runWhile(loop, [&] { return !shared->stopping.load(); });
        platform::MutexLock lock(shared->m);
        shared->loop = nullptr;  // the loop itself goes with the thread's exit
    });
    readyFuture.wait();
    platform::MutexLock lock(t->impl_->shared->m);
    t->impl_->loop = t->impl_->shared->loop;
    return t;
}

RunLoop& Thread::runLoop() { return *impl_->loop; }

bool Thread::isCurrent() const {
    platform::MutexLock lock(impl_->shared->m);
    return impl_->shared->tid == runloop_detail::currentTid();
}

const std::string& Thread::name() const { return impl_->name; }

void Thread::perform(std::function<void()> task) {
    if (isCurrent()) {
        task();
        return;
    }
    platform::MutexLock lock(impl_->shared->m);
    if (!impl_->shared->loop) return;  // stopped: nothing will run it
    impl_->shared->loop->post(std::move(task), RunLoop::kCommonModes);
}

void Thread::stopAndJoin() {
    {
        platform::MutexLock lock(impl_->shared->m);
        impl_->shared->stopping = true;
        if (impl_->shared->loop) impl_->shared->loop->stop();  // wakes it
    }
    if (impl_->thread.joinable() && !isCurrent()) impl_->thread.join();
}

void Thread::sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string Thread::currentName() {
    char buf[64] = {0};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
    return buf;
}

}  // namespace platform
