#pragma once
// The bandwidth limit shared by every request: bytes used in the current second, the
// averages of the last seconds, the wake-up time of a held-back stream, and the mobile-only
// mode. Internal to the request's sources; HttpRequest's class functions are its face.
//
// Its lock is a leaf: nothing else is taken while it is held.
#include <optional>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "src/common/http/HttpLockOrder.h"

namespace common::http {

class HttpBandwidthThrottle {
public:
    // A limit of 0 means none, also on the mobile network.
    bool isThrottled() const;
    unsigned long maxPerSecond() const;
    void setMaxPerSecond(unsigned long bytes);
    void addUsed(unsigned long bytes);
    unsigned long averagePerSecond() const;

    // Starts a new measurement second once the current one has ended; sets the wake-up time
    // when the second's allowance is overdrawn.
    void measure();
    void record();
    // How much one upload read may take now.
    unsigned long maxUploadReadLength();
    // How much one download read may take now: `bufferSize` cut to a quarter of what is left of
    // this second's allowance (at least 1) while throttled.
    size_t downloadReadLength(size_t bufferSize) const;

    // After a measurement: whether the stream must wait, and until when.
    struct Decision {
        bool throttled = false;
        std::optional<double> wakeUp;
    };
    Decision measureAndDecide();
    // A new stream is held back while an overdrawn second has not ended.
    bool shouldHoldBack(double now) const;

    // Mobile-only mode: the limit applies only while the device is on the mobile network.
    void limitOnMobileNetworkOnly(unsigned long limit);
    void lift();
    void setOnMobileNetwork(bool onMobileNetwork);

private:
    bool throttledLocked() const REQUIRES(lock_);
    void recordLocked() REQUIRES(lock_);
    void measureLocked() REQUIRES(lock_);

    mutable platform::Mutex lock_{lock_order::kLeaf};
    unsigned long maxBandwidthPerSecond_ GUARDED_BY(lock_) = 0;
    unsigned long bandwidthUsedInLastSecond_ GUARDED_BY(lock_) = 0;
    std::optional<double> bandwidthMeasurementDate_ GUARDED_BY(lock_);
    std::optional<double> throttleWakeUpTime_ GUARDED_BY(lock_);
    unsigned long averageBandwidthUsedPerSecond_ GUARDED_BY(lock_) = 0;
    std::vector<unsigned long> bandwidthUsageTracker_ GUARDED_BY(lock_);
    bool isThrottledForWWAN_ GUARDED_BY(lock_) = false;  // the device is on the mobile network
    bool throttleForWWANOnly_ GUARDED_BY(lock_) = false;
};

}  // namespace common::http
