#pragma once
// A monotonic timer as a file descriptor; internal to platform/network.
#include <chrono>

#include "platform/foundation/Handle.h"

namespace platform::net {

// A monotonic timer as a file descriptor, so the run loop wakes for it in real time whatever
// clock the loop's own timers follow (libcurl's deadlines are real time).
class MonotonicTimerFd {
public:
    MonotonicTimerFd();
    MonotonicTimerFd(const MonotonicTimerFd&) = delete;
    MonotonicTimerFd& operator=(const MonotonicTimerFd&) = delete;

    int fd() const { return fd_.get(); }
    // Fires at `at` on the steady clock.
    void armAt(std::chrono::steady_clock::time_point at);
    // Fires after `seconds` (at least a nanosecond).
    void arm(double seconds);
    void disarm();
    // Reads the expirations so the descriptor stops being readable.
    void clear();

private:
    platform::UniqueFd fd_;
};

}  // namespace platform::net
