/*
 * Wraps a nonblocking CLOCK_MONOTONIC timerfd as a one-shot timer: arm or armAt sets it, the
 * descriptor turns readable when it expires, and clear drains it before it is armed again.
 */
#include "platform/network/MonotonicTimerFd.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform::net {

MonotonicTimerFd::MonotonicTimerFd() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

void MonotonicTimerFd::armAt(std::chrono::steady_clock::time_point at) {
    itimerspec spec{};
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    // A zero it_value disarms a timerfd, so a past or zero deadline becomes 1 ns, which fires at
    // once.
    if (ns <= 0) ns = 1;
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    timerfd_settime(fd_.get(), TFD_TIMER_ABSTIME, &spec, nullptr);
}

void MonotonicTimerFd::arm(double seconds) {
    itimerspec spec{};
    if (seconds <= 0) seconds = 1e-9;
    auto whole = static_cast<time_t>(seconds);
    spec.it_value.tv_sec = whole;
    spec.it_value.tv_nsec = static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
    // For example, 1e-10 s truncates to 0 ns and is raised to 1 ns so that the timer still fires
    // instead of being disarmed.
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    timerfd_settime(fd_.get(), 0, &spec, nullptr);
}

void MonotonicTimerFd::disarm() {
    itimerspec spec{};
    timerfd_settime(fd_.get(), 0, &spec, nullptr);
}

void MonotonicTimerFd::clear() {
    uint64_t n;
    while (::read(fd_.get(), &n, sizeof n) > 0) {}
}

}  // namespace platform::net
