#include "platform/foundation/Clock.h"

#include <atomic>
#include <ctime>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopImpl.h"

namespace platform {

namespace {
std::atomic<bool> g_virtual{false};
std::atomic<double> g_virtualNow{0.0};

// Fires what is due on the calling thread's loop, in the mode it is running or the default one.
void fireDueHere() {
    RunLoop& loop = RunLoop::current();
    std::string mode = loop.currentMode();
    loop.drain(mode.empty() ? std::string(RunLoop::kDefaultMode) : mode);
}
}  // namespace

double Clock::now() {
    if (g_virtual.load(std::memory_order_acquire)) return g_virtualNow.load(std::memory_order_acquire);
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool Clock::isVirtual() { return g_virtual.load(std::memory_order_acquire); }

void Clock::setVirtual(double start) {
    g_virtualNow.store(start, std::memory_order_release);
    g_virtual.store(true, std::memory_order_release);
    runloop_detail::wakeAllLoops();  // waits computed from real deadlines no longer hold
}

void Clock::setReal() {
    g_virtual.store(false, std::memory_order_release);
    runloop_detail::wakeAllLoops();
}

void Clock::advance(double seconds) {
    if (!isVirtual() || !(seconds >= 0)) return;
    double target = g_virtualNow.load(std::memory_order_acquire) + seconds;
    fireDueHere();
    // Step from deadline to deadline so each timer sees the time it was due at. A repeating
    // timer fired at one step is rescheduled before the search for the next.
    for (;;) {
        auto next = runloop_detail::earliestDeadlineAfter(g_virtualNow.load(std::memory_order_acquire));
        if (!next || *next > target) break;
        g_virtualNow.store(*next, std::memory_order_release);
        runloop_detail::wakeAllLoops();
        fireDueHere();
    }
    if (g_virtualNow.load(std::memory_order_acquire) < target) {
        g_virtualNow.store(target, std::memory_order_release);
        runloop_detail::wakeAllLoops();
        fireDueHere();
    }
}

}  // namespace platform
