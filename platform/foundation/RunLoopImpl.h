#pragma once
// Internals shared by RunLoop, Timer, Clock and Thread. Not for use outside platform/foundation.
//
// Lock order (outer first): loop registry -> one loop's mutex -> one timer's mutex.
// No lock is held while a task, timer or source callback runs.
#include <sys/types.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace platform {

struct LoopCore;

struct Timer::State {
    std::mutex m;
    double interval = 0;
    bool repeats = false;
    double fireDate = 0;
    bool valid = true;
    // Set while the loop runs the callback, so a nested run does not fire it again.
    bool firing = false;
    std::shared_ptr<Timer::Callback> callback;
    std::weak_ptr<LoopCore> loop;
};

struct LoopCore {
    struct Task {
        uint64_t seq;
        std::function<void()> fn;
        std::string mode;
    };
    struct Perform {
        RunLoop::PerformId id;
        uint64_t seq;
        double deadline;
        std::function<void()> fn;
        std::string mode;
    };
    struct TimerEntry {
        TimerRef timer;
        std::vector<std::string> modes;
    };
    struct Source {
        RunLoop::SourceId id;
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> callback;
        std::string mode;
    };

    std::mutex m;
    int efd = -1;
    pid_t tid = 0;
    uint64_t nextSeq = 1;
    RunLoop::SourceId nextSourceId = 1;
    std::deque<Task> tasks;
    std::vector<Perform> performs;
    std::vector<TimerEntry> timers;
    std::vector<Source> sources;
    std::vector<std::string> commonModes;
    std::vector<std::string> modeStack;
    bool stopRequested = false;

    LoopCore() = default;
    // The wake-up fd lives as long as anyone (a timer, the registry) may still write to it.
    ~LoopCore();
    LoopCore(const LoopCore&) = delete;
    LoopCore& operator=(const LoopCore&) = delete;

    void wake();
    // True when work registered in `itemMode` may run while the loop runs in `runMode`.
    // Caller holds m.
    bool matches(const std::string& itemMode, std::string_view runMode) const;
};

struct RunLoop::Impl {
    std::shared_ptr<LoopCore> core;
};

struct TimerAccess {
    static Timer::State& state(const Timer& t) { return *t.state_; }
};

struct RunLoopAccess {
    static const std::shared_ptr<LoopCore>& core(const RunLoop& loop) { return loop.impl_->core; }
};

namespace runloop_detail {

// The earliest pending timer or perform deadline later than `after`, over every loop.
std::optional<double> earliestDeadlineAfter(double after);
void wakeAllLoops();
// Takes `timer` off its loop (after invalidation).
void removeTimer(LoopCore& core, const Timer* timer);
// Runs the loop until keepGoing() answers false; keepGoing is checked after every wake-up.
void runWhile(RunLoop& loop, const std::function<bool()>& keepGoing);
pid_t currentTid();

}  // namespace runloop_detail

}  // namespace platform
