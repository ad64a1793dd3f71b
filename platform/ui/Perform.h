#pragma once
// The run-loop side of NSObject and NSTimer as screens use them, with weak targets: a delayed
// perform or a timer whose target is gone does nothing (the timer invalidates itself).
// Both are listed for inspection while pending.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/TargetAction.h"

namespace platform::ui {

// performSelector:withObject:afterDelay: on the current run loop (default mode); a delay of 0
// runs on the next turn. `argument` is passed as the action's sender.
uint64_t performAfterDelay(const TargetAction& action, const ObjectRef& argument, double delay);
// cancelPreviousPerformRequestsWithTarget: — drops the target's pending performs.
void cancelPreviousPerformRequests(const Object* target);

// scheduledTimerWithTimeInterval:target:selector:userInfo:repeats: on the current run loop;
// the action gets the timer as its sender.
TimerRef scheduledTimer(double interval, const TargetAction& action, bool repeats);

struct PendingPerform {
    uint64_t id = 0;
    double fireTime = 0;
    std::string target;  // the target's class name
};
std::vector<PendingPerform> pendingPerforms();
// Timers made by scheduledTimer that are still valid.
std::vector<TimerRef> liveTimers();
// One line per pending perform and live timer.
std::string dumpPendingWork();

}  // namespace platform::ui
