/*
 * A NetworkReachability handle owns a shared State that holds the source, the target, the callback
 * and one schedule per loop and mode. Each schedule keeps the watch its source returned. That
 * watch calls State::changed through a weak reference, which rereads the flags and calls the
 * callback only when they differ from the last flags seen. Watches are destroyed outside the
 * state's mutex, whether they end by unscheduling, in the handle's destructor, or when the thread
 * whose own loop they were scheduled on ends.
 */
#include "platform/reachability/NetworkReachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/reachability/ReachabilitySource.h"

namespace platform::reachability {

std::string ReachabilityTarget::key() const {
    if (kind == Kind::HostName) return hostName;
    // Zeroed, so an address of any other family gives an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    return text;
}

struct NetworkReachability::State : std::enable_shared_from_this<State> {
    struct Schedule {
        uint64_t id;
        RunLoop* loop;
        std::string mode;
        std::unique_ptr<ReachabilityWatch> watch;
    };

    std::shared_ptr<ReachabilitySource> source;
    ReachabilityTarget target;
    platform::Mutex m;
    // Held as a shared pointer so changed() can copy it under the lock and call it after releasing
    // the lock, while setCallback may replace it meanwhile.
    std::shared_ptr<const Callback> callback GUARDED_BY(m);
    uint32_t lastFlags GUARDED_BY(m) = 0;
    std::vector<Schedule> schedules GUARDED_BY(m);
    uint64_t nextId GUARDED_BY(m) = 1;

    uint32_t readFlags() const {
        uint32_t f = 0;
        // A failed read counts as flags 0, so a source that becomes unreadable is reported as a
        // change to 0 when the flags were nonzero.
        if (!source->flags(target, f)) f = 0;
        return f;
    }

    // On the watching loop's thread.
    void changed() {
        // Read before locking, because the source may read files and system tables.
        const uint32_t f = readFlags();
        std::shared_ptr<const Callback> cb;
        {
            platform::MutexLock lock(m);
            if (f == lastFlags) return;
            lastFlags = f;
            cb = callback;
        }
        if (cb && *cb) (*cb)(f);
    }

    std::unique_ptr<ReachabilityWatch> takeSchedule(uint64_t id) {
        platform::MutexLock lock(m);
        for (auto it = schedules.begin(); it != schedules.end(); ++it) {
            if (it->id != id) continue;
            // The watch is handed back so the caller destroys it after the lock is released.
            auto watch = std::move(it->watch);
            schedules.erase(it);
            return watch;
        }
        return nullptr;
    }
};

namespace {

// Schedules on a thread's own loop end with the thread, before its loop goes.
struct ThreadSchedules {
    std::vector<std::pair<std::weak_ptr<NetworkReachability::State>, uint64_t>> entries;
    ~ThreadSchedules() {
        // Weak entries skip handles that are already destroyed, and an id that was already
        // unscheduled yields null.
        for (auto& [weak, id] : entries)
            if (auto s = weak.lock()) s->takeSchedule(id).reset();
    }
};

ThreadSchedules& threadSchedules() {
    thread_local ThreadSchedules schedules;
    return schedules;
}

}  // namespace

NetworkReachability::NetworkReachability(std::shared_ptr<ReachabilitySource> source, ReachabilityTarget target)
    : state_(std::make_shared<State>()) {
    state_->source = std::move(source);
    state_->target = std::move(target);
}

NetworkReachability::~NetworkReachability() {
    // Schedules are moved out under the lock and destroyed after it, so each watch detaches from
    // its loop without the mutex held.
    std::vector<State::Schedule> gone;
    {
        platform::MutexLock lock(state_->m);
        gone.swap(state_->schedules);
    }
    gone.clear();
}

NetworkReachabilityRef NetworkReachability::createWithName(std::string_view hostName) {
    if (hostName.empty()) return nullptr;
    ReachabilityTarget t;
    t.kind = ReachabilityTarget::Kind::HostName;
    t.hostName = std::string(hostName);
    return NetworkReachabilityRef(new NetworkReachability(ReachabilitySource::current(), std::move(t)));
}

NetworkReachabilityRef NetworkReachability::createWithAddress(const sockaddr* address) {
    if (!address) return nullptr;
    ReachabilityTarget t;
    t.kind = ReachabilityTarget::Kind::Address;
    if (address->sa_family == AF_INET) {
        // Only the family's own structure size is copied; the rest of the storage stays zeroed.
        std::memcpy(&t.address, address, sizeof(sockaddr_in));
    } else if (address->sa_family == AF_INET6) {
        std::memcpy(&t.address, address, sizeof(sockaddr_in6));
    } else {
        return nullptr;
    }
    return NetworkReachabilityRef(new NetworkReachability(ReachabilitySource::current(), std::move(t)));
}

const ReachabilityTarget& NetworkReachability::target() const { return state_->target; }

bool NetworkReachability::getFlags(uint32_t& flags) const {
    flags = 0;
    return state_->source->flags(state_->target, flags);
}

bool NetworkReachability::setCallback(Callback callback) {
    // Takes the one replaced, which goes after the lock: what it captures may use this handle.
    auto cb = callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr;
    platform::MutexLock lock(state_->m);
    std::swap(state_->callback, cb);
    return true;
}

bool NetworkReachability::scheduleWithRunLoop(RunLoop& loop, std::string_view mode) {
    {
        platform::MutexLock lock(state_->m);
        for (const auto& s : state_->schedules)
            if (s.loop == &loop && s.mode == mode) return true;
    }
    // Changes are measured from the flags at the moment watching starts.
    const uint32_t now = state_->readFlags();
    std::weak_ptr<State> weak = state_;
    // The watch captures a weak reference, so a watch still firing after the handle is gone does
    // nothing.
    auto watch = state_->source->watch(loop, mode, [weak] {
        if (auto s = weak.lock()) s->changed();
    });
    if (!watch) return false;
    uint64_t id;
    {
        platform::MutexLock lock(state_->m);
        // Only the first schedule sets the baseline. When schedules already exist, lastFlags keeps
        // what changed() last recorded.
        if (state_->schedules.empty()) state_->lastFlags = now;
        id = state_->nextId++;
        state_->schedules.push_back({id, &loop, std::string(mode), std::move(watch)});
    }
    if (loop.isCurrent()) {
        // Schedules on the calling thread's own loop are recorded so they end at thread exit.
        // Entries of destroyed handles are pruned first, so the list does not grow without bound.
        auto& entries = threadSchedules().entries;
        std::erase_if(entries, [](const auto& e) { return e.first.expired(); });
        entries.emplace_back(state_, id);
    }
    return true;
}

bool NetworkReachability::unscheduleFromRunLoop(RunLoop& loop, std::string_view mode) {
    std::unique_ptr<ReachabilityWatch> watch;
    {
        platform::MutexLock lock(state_->m);
        for (auto it = state_->schedules.begin(); it != state_->schedules.end(); ++it) {
            if (it->loop != &loop || it->mode != mode) continue;
            watch = std::move(it->watch);
            state_->schedules.erase(it);
            break;
        }
    }
    if (!watch) return false;
    // Runs after the lock scope has ended, so the watch detaches from its loop without the mutex
    // held.
    watch.reset();
    return true;
}

}  // namespace platform::reachability
