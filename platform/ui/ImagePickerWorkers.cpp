#include "platform/ui/ImagePickerWorkers.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <thread>
#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"

namespace platform::ui {

struct ImagePickerWorkers::State {
    Mutex lock;
    std::condition_variable changed;                          // a job added, or the workers gone
    std::deque<std::function<void()>> jobs GUARDED_BY(lock);  // not started yet, in the order added
    bool gone GUARDED_BY(lock) = false;
};

namespace {

constexpr int kNicest = 19;

// The calling thread made kNiceIncrement nicer than the thread that started it, whose nice value
// it inherited.
void lowerThisThreadsPriority() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return;
    const int lower = std::min(nice + ImagePickerWorkers::kNiceIncrement, kNicest);
    if (::setpriority(PRIO_PROCESS, tid, lower) != 0)
        platform::log("ImagePickerWorkers: the workers' priority could not be lowered");
}

void work(const std::shared_ptr<ImagePickerWorkers::State>& state) {
    ::pthread_setname_np(::pthread_self(), ImagePickerWorkers::kThreadName);
    lowerThisThreadsPriority();
    ImagePickerWorkers::State& s = *state;
    MutexLock l(s.lock);
    for (;;) {
        l.wait(s.changed, [&]() REQUIRES(s.lock) { return s.gone || !s.jobs.empty(); });
        if (s.gone) return;
        std::function<void()> job = std::move(s.jobs.front());
        s.jobs.pop_front();
        l.unlock();
        job();
        job = nullptr;  // what it holds goes here, outside the lock
        l.lock();
    }
}

}  // namespace

ImagePickerWorkers::ImagePickerWorkers(int threads) : state_(std::make_shared<State>()) {
    TVAPP_DCHECK(threads > 0);
    for (int i = 0; i < threads; ++i) std::thread([state = state_] { work(state); }).detach();
}

ImagePickerWorkers::~ImagePickerWorkers() {
    std::deque<std::function<void()>> dropped;  // destroyed outside the lock
    MutexLock l(state_->lock);
    state_->gone = true;
    dropped.swap(state_->jobs);
    state_->changed.notify_all();
}

void ImagePickerWorkers::add(std::function<void()> job) {
    MutexLock l(state_->lock);
    TVAPP_DCHECK(!state_->gone);
    state_->jobs.push_back(std::move(job));
    state_->changed.notify_one();
}

}  // namespace platform::ui
