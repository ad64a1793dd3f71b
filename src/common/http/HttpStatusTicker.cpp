/*
 * Keeps one repeating timer for each run loop and mode pair, and on each tick calls `updateStatus`
 * on every request registered under that pair. `add` registers a request and creates and schedules
 * the timer when the pair has none yet. `remove` drops the request and, once the pair's list is
 * empty, erases the entry and invalidates its timer. A process-wide table guarded by one mutex
 * holds the lists, and requests are held weakly, so the ticker never keeps a request alive.
 */
#include "src/common/http/HttpStatusTicker.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/RunLoop.h"
#include "src/common/http/HttpRequest.h"

namespace common::http {

namespace {

struct Ticker {
    platform::TimerRef timer;
    // The raw pointer is the identity used for lookups, since `remove` receives only a pointer.
    // The weak pointer is what `tick` calls through.
    std::vector<std::pair<const HttpRequest*, std::weak_ptr<HttpRequest>>> requests;
};

using Key = std::pair<platform::RunLoop*, std::string>;

struct Tickers {
    platform::Mutex m;
    std::map<Key, Ticker> byLoop GUARDED_BY(m);
};

Tickers& tickers() {
    static platform::NoDestructor<Tickers> t;
    return *t;
}

void tick(const Key& key) {
    // The weak pointers are copied out under the lock, and `updateStatus` runs after it is
    // released, so a callback may call `add` or `remove`, which take the same mutex.
    std::vector<std::weak_ptr<HttpRequest>> due;
    {
        platform::MutexLock lock(tickers().m);
        auto it = tickers().byLoop.find(key);
        if (it == tickers().byLoop.end()) return;
        for (auto& r : it->second.requests) due.push_back(r.second);
    }
    for (auto& w : due) {
        // A request already destroyed but not yet removed is silently skipped.
        if (auto r = w.lock()) r->updateStatus();
    }
}

}  // namespace

platform::TimerRef HttpStatusTicker::add(const std::shared_ptr<HttpRequest>& request, platform::RunLoop& loop,
                                         const std::string& mode) {
    Key key{&loop, mode};
    platform::TimerRef start;
    platform::TimerRef result;
    {
        platform::MutexLock lock(tickers().m);
        Ticker& t = tickers().byLoop[key];
        for (auto& r : t.requests)
            if (r.first == request.get()) return t.timer;
        t.requests.emplace_back(request.get(), request);
        if (!t.timer) {
            t.timer = platform::Timer::make(kInterval, true, [key](platform::Timer&) { tick(key); });
            start = t.timer;
        }
        result = t.timer;
    }
    // The new timer is scheduled only after the lock is released, and only by the call that
    // created it.
    if (start) loop.addTimer(start, mode);
    return result;
}

void HttpStatusTicker::remove(const HttpRequest* request) {
    platform::TimerRef stop;
    {
        platform::MutexLock lock(tickers().m);
        auto& all = tickers().byLoop;
        for (auto it = all.begin(); it != all.end(); ++it) {
            auto& list = it->second.requests;
            auto found =
                std::find_if(list.begin(), list.end(), [request](const auto& r) { return r.first == request; });
            if (found == list.end()) continue;
            // Only the first matching entry found is erased.
            list.erase(found);
            if (list.empty()) {
                stop = it->second.timer;
                all.erase(it);
            }
            break;
        }
    }
    // The map entry is already gone, so a later `add` for this key builds and schedules a fresh
    // timer.
    if (stop) stop->invalidate();
}

}  // namespace common::http
