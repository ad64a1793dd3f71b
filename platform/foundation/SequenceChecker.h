#pragma once
// A debug check that an object is used from one thread only. The checker binds to the first
// thread that checks it; every later check on another thread fails (TVAPP_DCHECK). detach()
// lets the next check bind it again, for an object handed to another thread before anything
// ran there. In release builds it holds nothing and checks nothing.
//
//   platform::SequenceChecker sequence_;
//   void step() { sequence_.check(); ... }
#include <atomic>
#include <thread>

#include "platform/foundation/Check.h"

namespace platform {

class SequenceChecker {
public:
    void check() const {
#if TVAPP_DCHECK_ON
        const std::thread::id me = std::this_thread::get_id();
        std::thread::id bound{};
        // Bound by the first check; equal thereafter.
        if (owner_.compare_exchange_strong(bound, me, std::memory_order_relaxed)) return;
        TVAPP_DCHECK(bound == me);
#endif
    }
    // True when unbound or bound to the calling thread (always true in release builds).
    bool calledOnValidSequence() const {
#if TVAPP_DCHECK_ON
        const std::thread::id bound = owner_.load(std::memory_order_relaxed);
        return bound == std::thread::id() || bound == std::this_thread::get_id();
#else
        return true;
#endif
    }
    void detach() {
#if TVAPP_DCHECK_ON
        owner_.store(std::thread::id(), std::memory_order_relaxed);
#endif
    }

private:
#if TVAPP_DCHECK_ON
    mutable std::atomic<std::thread::id> owner_{};
#endif
};

}  // namespace platform
