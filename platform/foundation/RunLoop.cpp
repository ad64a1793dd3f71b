#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <time.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "platform/foundation/Check.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/RunLoopImpl.h"
#include "platform/foundation/Timer.h"

namespace platform {

namespace {

// Every live loop, for the virtual clock (deadline search, wake-ups). Outermost lock.
std::mutex g_registryMutex;
std::vector<LoopCore*> g_registry;

std::atomic<RunLoop::PerformId> g_nextPerformId{1};

// Interned mode names; they live as long as the process.
struct ModeTable {
    std::mutex m;
    std::deque<std::string> names;
    std::unordered_map<std::string_view, ModeId> ids;
    ModeTable() {
        for (std::string_view name : {RunLoop::kDefaultMode, RunLoop::kCommonModes}) {
            names.emplace_back(name);
            ids.emplace(names.back(), static_cast<ModeId>(names.size() - 1));
        }
    }
};

ModeTable& modeTable() {
    static NoDestructor<ModeTable> t;
    return *t;
}

// The kernel's thread id, asked once per thread, and the process id (both asked again in a
// forked child).
thread_local pid_t t_tid = 0;
std::atomic<pid_t> g_pid{0};

pid_t processId() {
    pid_t pid = g_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = static_cast<pid_t>(::getpid());
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// Real seconds for time-outs: immune to wall-clock changes and to the virtual clock.
double monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int toPollMillis(double seconds) {
    if (seconds <= 0) return 0;
    double ms = std::ceil(seconds * 1000.0);
    if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(ms);
}

// Keeps the mode stack right even when a task throws through a run.
class ModeScope {
public:
    ModeScope(LoopCore& core, ModeId mode) : core_(core) {
        std::lock_guard lock(core_.m);
        core_.modeStack.push_back(mode);
    }
    ~ModeScope() {
        std::lock_guard lock(core_.m);
        core_.modeStack.pop_back();
    }
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;

private:
    LoopCore& core_;
};

// Runs one due timer. Answers whether its callback ran.
bool fireTimer(const TimerRef& timer, double now) {
    Timer::State& st = TimerAccess::state(*timer);
    std::shared_ptr<Timer::Callback> cb;
    double firedAt;
    {
        std::lock_guard lock(st.m);
        if (!st.valid || st.firing || st.fireDate > now || !st.callback) return false;
        st.firing = true;
        cb = st.callback;
        firedAt = st.fireDate;
    }
    struct Done {
        Timer::State& st;
        const TimerRef& timer;
        double firedAt;
        ~Done() {
            bool invalidateNow = false;
            {
                std::lock_guard lock(st.m);
                st.firing = false;
                if (!st.valid) return;
                if (!st.repeats) {
                    invalidateNow = true;
                } else if (st.fireDate == firedAt) {
                    // Next fire counts from the previous one, not from when it ran. In real time
                    // missed intervals are skipped; virtual time fires every one of them.
                    double next = firedAt + st.interval;
                    if (!Clock::isVirtual()) {
                        double now = Clock::now();
                        if (next <= now) next = firedAt + st.interval * (std::floor((now - firedAt) / st.interval) + 1);
                    }
                    st.fireDate = next;
                }
            }
            if (invalidateNow) timer->invalidate();
        }
    } done{st, timer, firedAt};
    if (*cb) (*cb)(*timer);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// LoopCore

LoopCore::~LoopCore() {
    if (efd >= 0) ::close(efd);
}

void LoopCore::wake() {
    if (tid == runloop_detail::currentTid()) return;
    // A read-modify-write, not a load: either it comes after the loop's enterSleep and sees 1,
    // or the loop's enterSleep acquires it, and with it the change made before this call (also
    // one made outside the loop's lock, such as the virtual clock's).
    if (sleeping.fetch_or(0, std::memory_order_acq_rel) == 0) return;
    interrupt();
}

void LoopCore::interrupt() {
    if (tid == runloop_detail::currentTid()) return;
    if (wakePending.exchange(true, std::memory_order_acq_rel)) return;
    uint64_t one = 1;
    ssize_t n;
    do {
        n = ::write(efd, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
    // EAGAIN means the counter is already full: the loop is woken anyway.
}

void LoopCore::consumeWake() {
    uint64_t count;
    ssize_t r = ::read(efd, &count, sizeof count);
    (void)r;
    // Cleared after the read: a wake-up that found it still set is seen by the looks that
    // follow this one; one that finds it clear writes again.
    wakePending.exchange(false, std::memory_order_acq_rel);
}

namespace runloop_detail {

pid_t currentTid() {
    if (t_tid == 0) {
        static std::once_flag once;
        std::call_once(once, [] {
            pthread_atfork(nullptr, nullptr, [] {
                t_tid = 0;
                g_pid.store(0, std::memory_order_relaxed);
            });
        });
        t_tid = static_cast<pid_t>(::syscall(SYS_gettid));
    }
    return t_tid;
}

ModeId modeId(std::string_view mode) {
    if (mode == RunLoop::kDefaultMode) return LoopCore::kDefaultModeId;
    if (mode == RunLoop::kCommonModes) return LoopCore::kCommonModesId;
    ModeTable& t = modeTable();
    std::lock_guard lock(t.m);
    auto it = t.ids.find(mode);
    if (it != t.ids.end()) return it->second;
    t.names.emplace_back(mode);
    ModeId id = static_cast<ModeId>(t.names.size() - 1);
    t.ids.emplace(t.names.back(), id);
    return id;
}

std::string modeName(ModeId id) {
    ModeTable& t = modeTable();
    std::lock_guard lock(t.m);
    return id < t.names.size() ? t.names[id] : std::string();
}

std::optional<double> earliestDeadlineAfter(double after) {
    std::optional<double> best;
    auto consider = [&](double d) {
        if (d > after && (!best || d < *best)) best = d;
    };
    std::lock_guard reg(g_registryMutex);
    for (LoopCore* core : g_registry) {
        std::lock_guard lock(core->m);
        for (const auto& p : core->performs) consider(p.deadline);
        for (const auto& e : core->timers) {
            std::lock_guard tl(TimerAccess::state(*e.timer).m);
            if (TimerAccess::state(*e.timer).valid) consider(TimerAccess::state(*e.timer).fireDate);
        }
    }
    return best;
}

void wakeAllLoops() {
    std::lock_guard reg(g_registryMutex);
    for (LoopCore* core : g_registry) core->wake();
}

void removeTimer(LoopCore& core, const Timer* timer) {
    TimerRef dropped;  // released after the loop's lock
    {
        std::lock_guard lock(core.m);
        auto it = std::find_if(core.timers.begin(), core.timers.end(),
                               [&](const LoopCore::TimerEntry& e) { return e.timer.get() == timer; });
        if (it == core.timers.end()) return;
        dropped = std::move(it->timer);
        core.timers.erase(it);
    }
    core.wake();
}

}  // namespace runloop_detail

// ---------------------------------------------------------------------------------------------
// The loop's passes. Internal helpers on the core; run on the loop's own thread only.

namespace {

bool runTasksAndTimers(LoopCore& core, ModeId mode) {
    bool ran = false;
    uint64_t limit;
    {
        std::lock_guard lock(core.m);
        limit = core.nextSeq;  // work added during this pass waits for the next one
    }
    // Posted tasks, FIFO.
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(core.m);
            auto it = std::find_if(core.tasks.begin(), core.tasks.end(), [&](const LoopCore::Task& t) {
                return t.seq < limit && core.matches(t.mode, mode);
            });
            if (it == core.tasks.end()) break;
            fn = std::move(it->fn);
            core.tasks.erase(it);
        }
        fn();
        ran = true;
        ++core.itemsSinceWaiting;
    }
    // Delayed performs that are due, earliest first.
    double now = Clock::now();
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(core.m);
            auto best = core.performs.end();
            for (auto it = core.performs.begin(); it != core.performs.end(); ++it) {
                if (it->seq >= limit || it->deadline > now || !core.matches(it->mode, mode)) continue;
                if (best == core.performs.end() || it->deadline < best->deadline ||
                    (it->deadline == best->deadline && it->seq < best->seq))
                    best = it;
            }
            if (best == core.performs.end()) break;
            fn = std::move(best->fn);
            core.performs.erase(best);
        }
        fn();
        ran = true;
        ++core.itemsSinceWaiting;
    }
    // Timers that are due, earliest first.
    now = Clock::now();
    std::vector<std::pair<double, TimerRef>> due;
    {
        std::lock_guard lock(core.m);
        for (const auto& e : core.timers) {
            bool inMode = std::any_of(e.modes.begin(), e.modes.end(), [&](ModeId m) { return core.matches(m, mode); });
            if (!inMode) continue;
            std::lock_guard tl(TimerAccess::state(*e.timer).m);
            const Timer::State& st = TimerAccess::state(*e.timer);
            if (st.valid && !st.firing && st.fireDate <= now) due.emplace_back(st.fireDate, e.timer);
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& d : due) {
        if (!fireTimer(d.second, now)) continue;
        ran = true;
        ++core.itemsSinceWaiting;
    }
    return ran;
}

// Seconds until the earliest deadline in `mode`, in real time only (virtual time does not flow
// by itself). 0 when work is already waiting.
std::optional<double> secondsUntilWork(LoopCore& core, ModeId mode) {
    std::lock_guard lock(core.m);
    for (const auto& t : core.tasks)
        if (core.matches(t.mode, mode)) return 0.0;
    double now = Clock::now();
    bool isVirtual = Clock::isVirtual();
    std::optional<double> best;
    auto consider = [&](double deadline) {
        if (deadline <= now) {
            best = 0.0;
        } else if (!isVirtual) {
            double wait = deadline - now;
            if (!best || wait < *best) best = wait;
        }
    };
    for (const auto& p : core.performs)
        if (core.matches(p.mode, mode)) consider(p.deadline);
    for (const auto& e : core.timers) {
        bool inMode = std::any_of(e.modes.begin(), e.modes.end(), [&](ModeId m) { return core.matches(m, mode); });
        if (!inMode) continue;
        std::lock_guard tl(TimerAccess::state(*e.timer).m);
        const Timer::State& st = TimerAccess::state(*e.timer);
        if (st.valid && !st.firing) consider(st.fireDate);
    }
    return best;
}

// Waits up to `waitSeconds` for the wake-up fd or a source of `mode`, then calls the ready
// sources. Answers whether a source callback ran; `woken` tells whether the loop was woken.
bool pollSources(LoopCore& core, ModeId mode, double waitSeconds, bool* woken = nullptr) {
    // The poll set is kept while the sources stay as they are. A nested run inside a callback
    // finds none kept and builds its own.
    LoopCore::PollSet set = std::move(core.pollCache);
    core.pollCache.valid = false;
    {
        std::lock_guard lock(core.m);
        if (!set.valid || set.generation != core.sourcesGeneration || set.mode != mode) {
            set.fds.clear();
            set.ids.clear();
            set.indexes.clear();
            set.fds.push_back({core.efd, POLLIN, 0});
            for (size_t i = 0; i < core.sources.size(); ++i) {
                const auto& s = core.sources[i];
                if (s.events == 0 || !core.matches(s.mode, mode)) continue;
                set.fds.push_back({s.fd, s.events, 0});
                set.ids.push_back(s.id);
                set.indexes.push_back(i);
            }
            set.generation = core.sourcesGeneration;
            set.mode = mode;
            set.valid = true;
        }
    }
    struct PutBack {
        LoopCore& core;
        LoopCore::PollSet& set;
        ~PutBack() { core.pollCache = std::move(set); }
    } putBack{core, set};

    int n = ::poll(set.fds.data(), set.fds.size(), toPollMillis(waitSeconds));
    core.leaveSleep();
    if (n <= 0) return false;  // time-out, or EINTR: the caller looks again
    if (set.fds[0].revents & POLLIN) {
        if (woken) *woken = true;
        core.consumeWake();
    }
    bool ran = false;
    for (size_t i = 1; i < set.fds.size(); ++i) {
        if (set.fds[i].revents == 0) continue;
        std::shared_ptr<std::function<void(short)>> cb;
        {
            std::lock_guard lock(core.m);
            // An earlier callback may have removed or changed this source.
            if (set.generation == core.sourcesGeneration) {
                cb = core.sources[set.indexes[i - 1]].callback;
            } else {
                RunLoop::SourceId id = set.ids[i - 1];
                auto it = std::find_if(core.sources.begin(), core.sources.end(),
                                       [&](const LoopCore::Source& s) { return s.id == id; });
                if (it != core.sources.end() && it->events != 0) cb = it->callback;
            }
        }
        if (!cb) continue;
        (*cb)(set.fds[i].revents);
        ran = true;
        ++core.itemsSinceWaiting;
    }
    return ran;
}

// The before-waiting observers, once per burst of work. The list is copied first: an observer
// may add or remove observers.
void notifyBeforeWaiting(LoopCore& core) {
    if (core.itemsSinceWaiting == 0) return;
    const uint64_t items = core.itemsSinceWaiting;
    core.itemsSinceWaiting = 0;
    if (core.beforeWaiting.empty()) return;
    const auto observers = core.beforeWaiting;
    for (const auto& o : observers) (*o.callback)(items);
}

bool hasWorkInMode(LoopCore& core, ModeId mode) {
    std::lock_guard lock(core.m);
    for (const auto& t : core.tasks)
        if (core.matches(t.mode, mode)) return true;
    for (const auto& p : core.performs)
        if (core.matches(p.mode, mode)) return true;
    for (const auto& s : core.sources)
        if (core.matches(s.mode, mode)) return true;
    for (const auto& e : core.timers)
        for (ModeId m : e.modes)
            if (core.matches(m, mode)) return true;
    return false;
}

bool takeStop(LoopCore& core) {
    std::lock_guard lock(core.m);
    bool s = core.stopRequested;
    core.stopRequested = false;
    return s;
}

// One run: passes until something ran or `timeout` real seconds passed. `honourStop` ends it
// early on stop(); `returnOnWake` after any wake-up. Answers whether anything ran.
bool runPasses(LoopCore& core, ModeId mode, double timeout, bool honourStop, bool* stopped, bool returnOnWake = false) {
    double end = monotonicNow() + timeout;
    bool ran = false;
    for (;;) {
        ran = runTasksAndTimers(core, mode) || ran;
        double wait = 0;
        if (!ran) {
            notifyBeforeWaiting(core);
            // Before the last look: work added from here on wakes the poll below.
            core.enterSleep();
            wait = std::max(0.0, end - monotonicNow());
            if (auto work = secondsUntilWork(core, mode)) wait = std::min(wait, *work);
        }
        if (honourStop) {
            std::lock_guard lock(core.m);
            if (core.stopRequested) wait = 0;
        }
        if (wait == 0) core.leaveSleep();
        bool woken = false;
        ran = pollSources(core, mode, wait, &woken) || ran;
        if (honourStop && takeStop(core)) {
            if (stopped) *stopped = true;
            break;
        }
        if (ran || (woken && returnOnWake) || monotonicNow() >= end) break;
    }
    return ran;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RunLoop

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {
    auto core = std::make_shared<LoopCore>();
    core->efd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (core->efd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    core->tid = runloop_detail::currentTid();
    core->commonModes.push_back(LoopCore::kDefaultModeId);
    impl_->core = core;
    std::lock_guard reg(g_registryMutex);
    g_registry.push_back(core.get());
}

RunLoop::~RunLoop() {
    LoopCore& core = *impl_->core;
    {
        std::lock_guard reg(g_registryMutex);
        g_registry.erase(std::remove(g_registry.begin(), g_registry.end(), &core), g_registry.end());
    }
    // Pending work is dropped; its captures are released outside the lock.
    std::deque<LoopCore::Task> tasks;
    std::vector<LoopCore::Perform> performs;
    std::vector<LoopCore::TimerEntry> timers;
    std::vector<LoopCore::Source> sources;
    {
        std::lock_guard lock(core.m);
        tasks.swap(core.tasks);
        performs.swap(core.performs);
        timers.swap(core.timers);
        sources.swap(core.sources);
        core.sourcesGeneration++;
    }
}

// bugprone-exception-escape takes every function named main for the program's entry point.
// NOLINTNEXTLINE(bugprone-exception-escape): a getter named like the entry point, not the entry point
RunLoop& RunLoop::main() {
    static RunLoop& loop = []() -> RunLoop& {
        static NoDestructor<RunLoop> made(std::in_place, [] { return RunLoop(); });  // lives as long as the process
        made->impl_->core->tid = static_cast<pid_t>(::getpid());
        return *made;
    }();
    return loop;
}

RunLoop& RunLoop::current() {
    if (isMainThread()) return main();
    thread_local std::unique_ptr<RunLoop> loop;
    if (!loop) loop.reset(new RunLoop());
    return *loop;
}

bool RunLoop::isMainThread() {
    pid_t tid = runloop_detail::currentTid();  // registers the fork handler first
    return tid == processId();
}

bool RunLoop::isCurrent() const { return runloop_detail::currentTid() == impl_->core->tid; }

void RunLoop::post(std::function<void()> task, std::string_view mode) {
    LoopCore& core = *impl_->core;
    ModeId id = runloop_detail::modeId(mode);
    {
        std::lock_guard lock(core.m);
        core.tasks.push_back({core.nextSeq++, std::move(task), id});
    }
    core.wake();
}

void RunLoop::perform(std::function<void()> task) {
    if (isCurrent()) {
        task();
    } else {
        post(std::move(task), kCommonModes);
    }
}

void RunLoop::performAndWait(std::function<void()> task) {
    if (isCurrent()) {
        task();
        return;
    }
    struct Wait {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
    };
    auto w = std::make_shared<Wait>();
    post(
        [w, task = std::move(task)] {
            try {
                task();
            } catch (...) {
                w->error = std::current_exception();
            }
            std::lock_guard lock(w->m);
            w->done = true;
            w->cv.notify_all();
        },
        kCommonModes);
    std::unique_lock lock(w->m);
    w->cv.wait(lock, [&] { return w->done; });
    if (w->error) std::rethrow_exception(w->error);
}

RunLoop::PerformId RunLoop::performAfter(double delay, std::function<void()> task, std::string_view mode) {
    LoopCore& core = *impl_->core;
    PerformId id = g_nextPerformId++;
    double deadline = Clock::now() + std::max(0.0, delay);
    ModeId modeId = runloop_detail::modeId(mode);
    {
        std::lock_guard lock(core.m);
        core.performs.push_back({id, core.nextSeq++, deadline, std::move(task), modeId});
    }
    core.wake();
    return id;
}

bool RunLoop::cancelPerform(PerformId id) {
    LoopCore& core = *impl_->core;
    std::function<void()> dropped;  // released outside the lock
    {
        std::lock_guard lock(core.m);
        auto it = std::find_if(core.performs.begin(), core.performs.end(),
                               [&](const LoopCore::Perform& p) { return p.id == id; });
        if (it == core.performs.end()) return false;
        dropped = std::move(it->fn);
        core.performs.erase(it);
    }
    return true;
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, std::string_view mode) {
    if (!timer) return;
    LoopCore& core = *impl_->core;
    {
        std::lock_guard tl(TimerAccess::state(*timer).m);
        if (!TimerAccess::state(*timer).valid) return;
        auto owner = TimerAccess::state(*timer).loop.lock();
        if (owner && owner.get() != &core) return;  // a timer belongs to one loop
        TimerAccess::state(*timer).loop = impl_->core;
    }
    ModeId modeId = runloop_detail::modeId(mode);
    {
        std::lock_guard lock(core.m);
        auto it = std::find_if(core.timers.begin(), core.timers.end(),
                               [&](const LoopCore::TimerEntry& e) { return e.timer == timer; });
        if (it == core.timers.end()) {
            core.timers.push_back({timer, {modeId}});
        } else if (std::find(it->modes.begin(), it->modes.end(), modeId) == it->modes.end()) {
            it->modes.push_back(modeId);
        }
    }
    // An invalidate that raced with the add must still take it off.
    bool valid;
    {
        std::lock_guard tl(TimerAccess::state(*timer).m);
        valid = TimerAccess::state(*timer).valid;
    }
    if (!valid) runloop_detail::removeTimer(core, timer.get());
    core.wake();
}

RunLoop::SourceId RunLoop::addFdSource(int fd, short events, std::function<void(short revents)> callback,
                                       std::string_view mode) {
    LoopCore& core = *impl_->core;
    SourceId id;
    ModeId modeId = runloop_detail::modeId(mode);
    auto cb = std::make_shared<std::function<void(short)>>(std::move(callback));
    {
        std::lock_guard lock(core.m);
        id = core.nextSourceId++;
        core.sources.push_back({id, fd, events, std::move(cb), modeId});
        core.sourcesGeneration++;
    }
    core.wake();
    return id;
}

void RunLoop::updateFdSource(SourceId id, short events) {
    LoopCore& core = *impl_->core;
    {
        std::lock_guard lock(core.m);
        for (auto& s : core.sources) {
            if (s.id != id || s.events == events) continue;
            s.events = events;
            core.sourcesGeneration++;
        }
    }
    core.wake();
}

void RunLoop::removeFdSource(SourceId id) {
    LoopCore& core = *impl_->core;
    std::shared_ptr<std::function<void(short)>> dropped;
    {
        std::lock_guard lock(core.m);
        auto it = std::find_if(core.sources.begin(), core.sources.end(),
                               [&](const LoopCore::Source& s) { return s.id == id; });
        if (it == core.sources.end()) return;
        dropped = std::move(it->callback);
        core.sources.erase(it);
        core.sourcesGeneration++;
    }
    core.wake();
}

void RunLoop::addCommonMode(std::string_view mode) {
    LoopCore& core = *impl_->core;
    ModeId id = runloop_detail::modeId(mode);
    {
        std::lock_guard lock(core.m);
        if (std::find(core.commonModes.begin(), core.commonModes.end(), id) == core.commonModes.end()) {
            core.commonModes.push_back(id);
            core.sourcesGeneration++;  // sources in the common modes may now count
        }
    }
    core.wake();
}

RunLoop::ObserverId RunLoop::addBeforeWaitingObserver(std::function<void(uint64_t itemsRun)> observer) {
    LoopCore& core = *impl_->core;
    TVAPP_DCHECK(isCurrent());
    const ObserverId id = core.nextObserverId++;
    core.beforeWaiting.push_back({id, std::make_shared<std::function<void(uint64_t)>>(std::move(observer))});
    return id;
}

void RunLoop::removeBeforeWaitingObserver(ObserverId id) {
    LoopCore& core = *impl_->core;
    TVAPP_DCHECK(isCurrent());
    std::erase_if(core.beforeWaiting, [id](const LoopCore::Observer& o) { return o.id == id; });
}

bool RunLoop::runOnce(std::string_view modeName, double timeout) {
    LoopCore& core = *impl_->core;
    ModeId mode = runloop_detail::modeId(modeName);
    if (!hasWorkInMode(core, mode)) return false;
    ModeScope scope(core, mode);
    runPasses(core, mode, timeout, true, nullptr);
    return true;
}

void RunLoop::run(std::string_view modeName) {
    LoopCore& core = *impl_->core;
    ModeId mode = runloop_detail::modeId(modeName);
    ModeScope scope(core, mode);
    bool stopped = false;
    while (!stopped) runPasses(core, mode, 3600.0, true, &stopped);
}

void RunLoop::stop() {
    // Held for the whole call: the loop may see the stop, return and let its thread end (which
    // destroys a thread's loop) before the wake-up below is written.
    const std::shared_ptr<LoopCore> core = impl_->core;
    {
        std::lock_guard lock(core->m);
        core->stopRequested = true;
    }
    core->interrupt();
}

bool RunLoop::runUntil(const std::function<bool()>& cond, double timeout, std::string_view modeName) {
    LoopCore& core = *impl_->core;
    ModeId mode = runloop_detail::modeId(modeName);
    ModeScope scope(core, mode);
    double end = monotonicNow() + timeout;
    for (;;) {
        if (cond()) return true;
        double left = end - monotonicNow();
        if (left <= 0) return cond();
        // Short slices: the condition may turn true on another thread without waking this loop.
        runPasses(core, mode, std::min(left, 0.002), false, nullptr, true);
    }
}

void RunLoop::drain(std::string_view modeName) {
    LoopCore& core = *impl_->core;
    ModeId mode = runloop_detail::modeId(modeName);
    ModeScope scope(core, mode);
    // Bounded, so work that keeps re-posting itself cannot hold the caller for ever.
    for (int pass = 0; pass < 1000; ++pass) {
        bool ran = runTasksAndTimers(core, mode);
        ran = pollSources(core, mode, 0) || ran;
        if (!ran) break;
    }
}

std::string RunLoop::currentMode() const {
    LoopCore& core = *impl_->core;
    ModeId mode;
    {
        std::lock_guard lock(core.m);
        if (core.modeStack.empty()) return std::string();
        mode = core.modeStack.back();
    }
    return runloop_detail::modeName(mode);
}

namespace runloop_detail {

void runWhile(RunLoop& loop, const std::function<bool()>& keepGoing) {
    LoopCore& core = *RunLoopAccess::core(loop);
    ModeScope scope(core, LoopCore::kDefaultModeId);
    while (keepGoing()) runPasses(core, LoopCore::kDefaultModeId, 3600.0, false, nullptr, true);
}

}  // namespace runloop_detail

}  // namespace platform
