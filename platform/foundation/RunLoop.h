#pragma once
// One run loop per thread: tasks posted from any thread (FIFO per poster, eventfd wake-up),
// timers, cancellable delayed performs, file-descriptor sources, named modes and the common
// set. A nested run in a private mode does not run default-mode work.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Timer;
struct RunLoopAccess;

class RunLoop {
public:
    static constexpr std::string_view kDefaultMode = "kCFRunLoopDefaultMode";
    // Work added "in the common modes" runs in every mode of the common set (default mode and
    // any mode added with addCommonMode).
    static constexpr std::string_view kCommonModes = "kCFRunLoopCommonModes";

    // The main thread's loop (the process's first thread).
    // NOLINTNEXTLINE(bugprone-exception-escape): a getter named like the entry point, not the entry point
    static RunLoop& main();
    // The calling thread's loop, created on first use.
    static RunLoop& current();
    static bool isMainThread();
    bool isCurrent() const;

    // Queue a task (from any thread). Tasks from one poster run in the order posted.
    void post(std::function<void()> task, std::string_view mode = kCommonModes);
    // "Perform on this loop's thread": inline when already on it, else post in the common modes.
    void perform(std::function<void()> task);
    // Perform and wait until it has run (inline on the loop's own thread).
    void performAndWait(std::function<void()> task);

    // performSelector:afterDelay: — runs after `delay` seconds on the clock (0 = next turn).
    using PerformId = uint64_t;
    PerformId performAfter(double delay, std::function<void()> task, std::string_view mode = kDefaultMode);
    // Answers whether the perform was still pending.
    bool cancelPerform(PerformId id);

    // Timers are added through Timer (Timer.h); the loop keeps a scheduled timer until it is
    // invalidated.
    void addTimer(const std::shared_ptr<Timer>& timer, std::string_view mode = kDefaultMode);

    // File-descriptor sources (poll events: POLLIN / POLLOUT), called on this loop's thread.
    using SourceId = uint64_t;
    SourceId addFdSource(int fd, short events, std::function<void(short revents)> callback,
                         std::string_view mode = kCommonModes);
    void updateFdSource(SourceId id, short events);
    void removeFdSource(SourceId id);

    void addCommonMode(std::string_view mode);

    // The before-waiting activity: called on this loop's thread when a run has done work and
    // finds nothing more due, just before it waits, with the number of work items (tasks,
    // performs, timer firings, source callbacks) run since the last call. Work an observer
    // adds is seen before the wait. Lets a display draw once after a burst of changes and never
    // while the loop sleeps. Add and remove on the loop's own thread.
    using ObserverId = uint64_t;
    ObserverId addBeforeWaitingObserver(std::function<void(uint64_t itemsRun)> observer);
    void removeBeforeWaitingObserver(ObserverId id);

    // runMode:beforeDate: — one pass in `mode`: runs what is due, or waits up to `timeout`
    // seconds (real time; virtual-clock deadlines count as due once reached) for work.
    // Answers false when the mode has nothing that could ever run (no sources, timers, tasks).
    bool runOnce(std::string_view mode = kDefaultMode, double timeout = 0.0);
    // Runs until stop() is called (from any thread).
    void run(std::string_view mode = kDefaultMode);
    void stop();
    // Runs until cond() is true; false when `timeout` seconds of real time pass first.
    bool runUntil(const std::function<bool()>& cond, double timeout = 10.0, std::string_view mode = kDefaultMode);
    // Runs what is ready now (tasks, due timers) without waiting.
    void drain(std::string_view mode = kDefaultMode);

    // The mode of the innermost run in progress on this loop, or empty when not running.
    std::string currentMode() const;

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    struct Impl;

private:
    RunLoop();
    std::unique_ptr<Impl> impl_;
    friend class Clock;
    friend class Timer;
    friend struct RunLoopAccess;
};

}  // namespace platform
