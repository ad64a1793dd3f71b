#pragma once
// The 0.25 s status timer of running requests. Requests whose stream work runs on the same
// run loop in the same mode share one repeating timer, which exists only while one of them
// runs: starting and ending thousands of short requests then costs no timer changes.
#include <memory>
#include <string>

#include "platform/foundation/Timer.h"

namespace platform {
class RunLoop;
}

namespace common::http {

class HttpRequest;

class HttpStatusTicker {
public:
    static constexpr double kInterval = 0.25;

    // Calls `updateStatus` on the request every interval, on `loop`, in `mode`, until removed.
    // Answers the timer that drives it.
    static platform::TimerRef add(const std::shared_ptr<HttpRequest>& request, platform::RunLoop& loop,
                                  const std::string& mode);
    // From any thread; nothing when the request is not there.
    static void remove(const HttpRequest* request);
};

}  // namespace common::http
