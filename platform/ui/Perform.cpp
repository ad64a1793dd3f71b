/*
 * Tracks delayed performs in a map keyed by an increasing id, and timers as weak references, so
 * that pending work can be listed and cancelled by target. performAfterDelay schedules a closure
 * on the current run loop and records it. The closure drops its own entry before sending the
 * action, so a perform that has fired is neither listed nor cancelled. Timers are held weakly, so
 * the list never keeps one alive; dead or invalid ones are pruned whenever a new timer is
 * scheduled.
 */
#include "platform/ui/Perform.h"

#include <algorithm>
#include <map>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

namespace {
// The loop is kept so that a cancel reaches the run loop that scheduled the perform, whichever
// loop is current then; fireTime is only for listing.
struct Pending {
    TargetAction action;
    double fireTime;
    RunLoop::PerformId loopId;
    RunLoop* loop;
};

std::map<uint64_t, Pending>& pending() {
    static std::map<uint64_t, Pending> p;
    return p;
}

std::vector<std::weak_ptr<Timer>>& timers() {
    static std::vector<std::weak_ptr<Timer>> t;
    return t;
}

std::string targetName(const TargetAction& a) {
    auto t = a.target();
    return t ? t->className() : (a.hasTarget() ? "(gone)" : "(function)");
}
}  // namespace

uint64_t performAfterDelay(const TargetAction& action, const ObjectRef& argument, double delay) {
    static uint64_t counter = 0;
    const uint64_t id = ++counter;
    // A negative delay runs as 0: a delay of -2 fires on the next turn and is listed at
    // Clock::now().
    if (delay < 0) delay = 0;
    RunLoop& loop = RunLoop::current();
    auto loopId = loop.performAfter(delay, [id, action, argument] {
        // Erased before the send, so while the action runs this perform is no longer listed, and a
        // cancel made from inside it does not reach the loop for it.
        pending().erase(id);
        action.send(argument.get());
    });
    pending()[id] = {action, Clock::now() + delay, loopId, &loop};
    return id;
}

void cancelPreviousPerformRequests(const Object* target) {
    auto& p = pending();
    for (auto it = p.begin(); it != p.end();) {
        if (it->second.action.targets(target)) {
            it->second.loop->cancelPerform(it->second.loopId);
            it = p.erase(it);
        } else {
            ++it;
        }
    }
}

TimerRef scheduledTimer(double interval, const TargetAction& action, bool repeats) {
    auto timer = Timer::scheduled(interval, repeats, [action](Timer& t) {
        // A send that fails ends the timer, whether it repeats or not.
        if (!action.send(&t)) t.invalidate();
    });
    auto& list = timers();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::weak_ptr<Timer>& w) {
                                  auto t = w.lock();
                                  return !t || !t->isValid();
                              }),
               list.end());
    list.push_back(timer);
    return timer;
}

std::vector<PendingPerform> pendingPerforms() {
    std::vector<PendingPerform> out;
    for (const auto& [id, p] : pending()) out.push_back({id, p.fireTime, targetName(p.action)});
    return out;
}

std::vector<TimerRef> liveTimers() {
    std::vector<TimerRef> out;
    for (auto& w : timers())
        if (auto t = w.lock(); t && t->isValid()) out.push_back(t);
    return out;
}

std::string dumpPendingWork() {
    std::string out;
    for (const auto& p : pendingPerforms())
        out += "perform #" + std::to_string(p.id) + " " + p.target + " at " + formatCGFloat(p.fireTime) + "\n";
    for (const auto& t : liveTimers())
        out += std::string("timer every ") + formatCGFloat(t->interval()) + (t->repeats() ? " repeating" : " once") +
               " next " + formatCGFloat(t->fireDate()) + "\n";
    return out;
}

}  // namespace platform::ui
