/*
 * Implements a timer whose settings live in a shared State behind its own mutex, so the run loop
 * and other threads can read and change them. make() fills State, and scheduled() also adds the
 * timer to the calling thread's loop. fire() runs the callback outside the lock. invalidate()
 * clears validity and the callback, then removes the timer from its loop if that loop still
 * exists.
 */
#include "platform/foundation/Timer.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoopImpl.h"

namespace platform {

namespace {
// The platform's floor for a timer interval.
constexpr double kMinimumInterval = 0.0001;
}  // namespace

Timer::Timer() : state_(std::make_shared<State>()) {}

Timer::~Timer() = default;

TimerRef Timer::make(double interval, bool repeats, Callback callback) {
    TimerRef t(new Timer());
    // The interval is raised to the floor, but the first fire date only clamps negatives to zero,
    // so make(0, ...) is due at once yet repeats every 0.0001 s.
    t->state_->interval = std::max(interval, kMinimumInterval);
    t->state_->repeats = repeats;
    t->state_->fireDate = Clock::now() + std::max(interval, 0.0);
    t->state_->callback = std::make_shared<Callback>(std::move(callback));
    return t;
}

TimerRef Timer::scheduled(double interval, bool repeats, Callback callback, std::string_view mode) {
    TimerRef t = make(interval, repeats, std::move(callback));
    RunLoop::current().addTimer(t, mode);
    return t;
}

void Timer::invalidate() {
    // The loop may hold the last reference; keep this alive until done.
    std::shared_ptr<Object> keep = weak_from_this().lock();
    std::shared_ptr<Callback> callback;  // released outside the lock: it may own anything
    std::shared_ptr<LoopCore> loop;
    {
        std::lock_guard lock(state_->m);
        if (!state_->valid) return;
        state_->valid = false;
        callback = std::move(state_->callback);
        loop = state_->loop.lock();
    }
    if (loop) runloop_detail::removeTimer(*loop, this);
}

bool Timer::isValid() const {
    std::lock_guard lock(state_->m);
    return state_->valid;
}

void Timer::fire() {
    std::shared_ptr<Callback> callback;
    bool repeats;
    {
        std::lock_guard lock(state_->m);
        if (!state_->valid) return;
        // Copies the callback pointer so the call, made without the lock, survives an invalidate()
        // from inside the callback.
        callback = state_->callback;
        repeats = state_->repeats;
    }
    if (callback && *callback) (*callback)(*this);
    if (!repeats) invalidate();
}

double Timer::interval() const {
    std::lock_guard lock(state_->m);
    return state_->interval;
}

double Timer::fireDate() const {
    std::lock_guard lock(state_->m);
    return state_->fireDate;
}

void Timer::setFireDate(double secondsSince1970) {
    std::shared_ptr<LoopCore> loop;
    {
        std::lock_guard lock(state_->m);
        state_->fireDate = secondsSince1970;
        loop = state_->loop.lock();
    }
    if (loop) loop->wake();  // its wait may now be too long
}

bool Timer::repeats() const {
    std::lock_guard lock(state_->m);
    return state_->repeats;
}

}  // namespace platform
