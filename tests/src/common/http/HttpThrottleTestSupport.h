#pragma once
// A virtual clock for bandwidth tests. Measurement seconds and wake-up times are class-wide and
// outlive a test, so each clock starts later than anything an earlier test in this process
// left behind, and the limit is lifted again when it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Thread.h"
#include "src/common/http/HttpRequest.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/VirtualClock.h"

namespace tvapp::test {

class ThrottleClock {
public:
    ThrottleClock() {
        double start = std::max(platform::Clock::now() + 60.0, nextStart());
        clock_.emplace(start);
        // A fresh measurement second with nothing used yet.
        common::http::HttpRequest::recordBandwidthUsage();
        common::http::HttpRequest::recordBandwidthUsage();
    }
    ~ThrottleClock() {
        common::http::HttpRequest::setShouldThrottleBandwidthForWWAN(false);
        common::http::HttpRequest::setMaxBandwidthPerSecond(0);
        nextStart() = clock_->now() + 60.0;
        clock_.reset();
        common::http::HttpRequest::recordBandwidthUsage();
    }
    ThrottleClock(const ThrottleClock&) = delete;
    ThrottleClock& operator=(const ThrottleClock&) = delete;

    void advance(double seconds) { clock_->advance(seconds); }
    double now() const { return clock_->now(); }

private:
    static double& nextStart() {
        static double next = 0;
        return next;
    }
    std::optional<VirtualClock> clock_;
};

// Lets the network thread finish a run-loop turn (its due timers included) after the clock moved.
inline void settleNetworkThread() {
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(runOnLoopWithin(common::http::HttpRequest::threadForRequest().runLoop(), [] {}))
            << "the network thread's loop did not answer";
}

}  // namespace tvapp::test
