/*
 * Keeps the flag in one process-wide State that is never destroyed. setVisible and setObserver
 * change it under the mutex but call the observer only after releasing it, so an observer may call
 * back in without deadlocking.
 */
#include "src/common/http/HttpActivityIndicator.h"

#include <atomic>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"

namespace common::http {

namespace {

struct State {
    // Orders changes of the flag with the observer they are reported to.
    platform::Mutex m;
    std::atomic<bool> visible{false};
    HttpActivityIndicator::Observer observer GUARDED_BY(m);
};

State& state() {
    static platform::NoDestructor<State> s;
    return *s;
}

}  // namespace

bool HttpActivityIndicator::isVisible() { return state().visible.load(); }

void HttpActivityIndicator::setVisible(bool visible) {
    Observer observer;
    {
        platform::MutexLock lock(state().m);
        // exchange stores the new value and returns the old one, so a repeated value returns here
        // before the observer is even read.
        if (state().visible.exchange(visible) == visible) return;
        observer = state().observer;
    }
    if (observer) observer(visible);
}

void HttpActivityIndicator::setObserver(const Observer& observer) {
    bool visible;
    {
        platform::MutexLock lock(state().m);
        state().observer = observer;
        visible = state().visible.load();
    }
    if (observer) observer(visible);
}

}  // namespace common::http
