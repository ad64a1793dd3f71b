#pragma once
// Internals shared by RunLoop, Timer, Clock and Thread. Not for use outside platform/foundation.
//
// Lock order (outer first): loop registry -> one loop's mutex -> one timer's mutex.
// No lock is held while a task, timer or source callback runs.
#include <poll.h>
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

// Modes are interned: work items carry a small number, not a string of their own.
using ModeId = uint32_t;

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
        ModeId mode;
    };
    struct Perform {
        RunLoop::PerformId id;
        uint64_t seq;
        double deadline;
        std::function<void()> fn;
        ModeId mode;
    };
    struct TimerEntry {
        TimerRef timer;
        std::vector<ModeId> modes;
    };
    struct Source {
        RunLoop::SourceId id;
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> callback;
        ModeId mode;
    };
    // The poll set of one mode, kept between turns while the sources stay as they are.
    struct PollSet {
        uint64_t generation = 0;
        ModeId mode = 0;
        bool valid = false;
        std::vector<pollfd> fds;  // [0] is the wake-up fd
        std::vector<RunLoop::SourceId> ids;
        std::vector<size_t> indexes;  // of each in sources, while the generation holds
    };

    std::mutex m;
    int efd = -1;
    pid_t tid = 0;
    // Set by whoever writes the wake-up fd, cleared by the loop once it has read it: while set,
    // further wake-ups need no write.
    std::atomic<bool> wakePending{false};
    // 1 from just before the loop last looks for work ahead of a blocking poll until the poll
    // returns. A loop that is not asleep looks again before it sleeps, so a wake-up needs no
    // write then. Every access is a read-modify-write (acq_rel): they form one chain, so a
    // poster either sees 1 or made its change visible to the loop's next look.
    std::atomic<uint32_t> sleeping{0};
    uint64_t nextSeq = 1;
    RunLoop::SourceId nextSourceId = 1;
    uint64_t sourcesGeneration = 1;  // changes with every source added, changed or removed
    std::deque<Task> tasks;
    std::vector<Perform> performs;
    std::vector<TimerEntry> timers;
    std::vector<Source> sources;
    std::vector<ModeId> commonModes;
    std::vector<ModeId> modeStack;
    bool stopRequested = false;
    PollSet pollCache;  // the loop's own thread only
    struct Observer {
        RunLoop::ObserverId id;
        std::shared_ptr<std::function<void(uint64_t)>> callback;
    };
    std::vector<Observer> beforeWaiting;     // the loop's own thread only
    RunLoop::ObserverId nextObserverId = 1;  // the loop's own thread only
    uint64_t itemsSinceWaiting = 0;          // the loop's own thread only

    LoopCore() = default;
    // The wake-up fd lives as long as anyone (a timer, the registry) may still write to it.
    ~LoopCore();
    LoopCore(const LoopCore&) = delete;
    LoopCore& operator=(const LoopCore&) = delete;

    // Makes a waiting loop look again. Call it after the change the loop must see is made.
    // Needs no write when a wake-up is already pending, when the loop is not going to sleep,
    // nor from the loop's own thread (it is not waiting, and looks before it waits again).
    void wake();
    // Like wake, but writes even when the loop is not going to sleep yet: for a run that ends
    // on a condition the loop's own state does not hold (stop, a thread's stopping flag), which
    // the loop checks only between runs.
    void interrupt();
    // Brackets a blocking poll. enterSleep comes before the loop's last look for work: a change
    // made after that look sees `sleeping` set and writes.
    void enterSleep() { sleeping.exchange(1, std::memory_order_acq_rel); }
    void leaveSleep() { sleeping.exchange(0, std::memory_order_acq_rel); }
    // Reads the wake-up fd after a poll saw it readable.
    void consumeWake();
    // True when work registered in `itemMode` may run while the loop runs in `runMode`.
    // Caller holds m.
    bool matches(ModeId itemMode, ModeId runMode) const {
        if (itemMode == runMode) return true;
        if (itemMode != kCommonModesId) return false;
        for (ModeId c : commonModes)
            if (c == runMode) return true;
        return false;
    }

    static constexpr ModeId kDefaultModeId = 0;
    static constexpr ModeId kCommonModesId = 1;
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

ModeId modeId(std::string_view mode);
std::string modeName(ModeId id);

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
