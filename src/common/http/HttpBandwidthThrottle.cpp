/*
 * Every public member takes the one leaf mutex; the Locked helpers expect it held, so
 * measureAndDecide can measure and decide under a single lock. Usage builds up in
 * bandwidthUsedInLastSecond_ until a measurement finds the second over. recordLocked then moves
 * that count into the tracker of recent seconds and restarts it. The read-length functions and
 * shouldHoldBack consult that count and the wake-up time.
 */
#include "src/common/http/HttpBandwidthThrottle.h"

#include <algorithm>

#include "platform/foundation/Clock.h"

namespace common::http {

using platform::Clock;
using platform::MutexLock;

bool HttpBandwidthThrottle::throttledLocked() const {
    lock_.assertHeld();
    // A zero limit turns throttling off whatever the mobile flags say. Otherwise it applies while
    // on the mobile network, or always when not in mobile-only mode.
    if (maxBandwidthPerSecond_ == 0) return false;
    return isThrottledForWWAN_ || !throttleForWWANOnly_;
}

bool HttpBandwidthThrottle::isThrottled() const {
    MutexLock l(lock_);
    return throttledLocked();
}

unsigned long HttpBandwidthThrottle::maxPerSecond() const {
    MutexLock l(lock_);
    return maxBandwidthPerSecond_;
}

void HttpBandwidthThrottle::setMaxPerSecond(unsigned long bytes) {
    MutexLock l(lock_);
    maxBandwidthPerSecond_ = bytes;
}

void HttpBandwidthThrottle::addUsed(unsigned long bytes) {
    MutexLock l(lock_);
    bandwidthUsedInLastSecond_ += bytes;
}

unsigned long HttpBandwidthThrottle::averagePerSecond() const {
    MutexLock l(lock_);
    return averageBandwidthUsedPerSecond_;
}

void HttpBandwidthThrottle::recordLocked() {
    lock_.assertHeld();
    const double now = Clock::now();
    // An idle second drops all history, so the average restarts from 0.
    if (bandwidthUsedInLastSecond_ == 0) {
        bandwidthUsageTracker_.clear();
    } else {
        // Drops the oldest seconds while the last measured second ended before now, moving that
        // end on by one second each time. It also trims to five entries, so at most six remain
        // after the push below.
        while (!bandwidthUsageTracker_.empty() &&
               ((bandwidthMeasurementDate_ && *bandwidthMeasurementDate_ < now) || bandwidthUsageTracker_.size() > 5)) {
            bandwidthUsageTracker_.erase(bandwidthUsageTracker_.begin());
            if (bandwidthMeasurementDate_) *bandwidthMeasurementDate_ += 1.0;
        }
    }
    bandwidthUsageTracker_.push_back(bandwidthUsedInLastSecond_);
    bandwidthMeasurementDate_ = now + 1.0;
    bandwidthUsedInLastSecond_ = 0;
    unsigned long long sum = 0;
    for (auto v : bandwidthUsageTracker_) sum += v;
    // The tracker is never empty here because of the push_back above. Example: {1000, 3000}
    // averages to 2000.
    averageBandwidthUsedPerSecond_ = static_cast<unsigned long>(sum / bandwidthUsageTracker_.size());
}

void HttpBandwidthThrottle::measureLocked() {
    lock_.assertHeld();
    if (!bandwidthMeasurementDate_ || *bandwidthMeasurementDate_ < Clock::now()) recordLocked();
    if (!throttledLocked()) return;
    const long long remaining =
        static_cast<long long>(maxBandwidthPerSecond_) - static_cast<long long>(bandwidthUsedInLastSecond_);
    // Overdrawn: wait past the end of the second for as long as the excess takes.
    if (remaining < 0)
        throttleWakeUpTime_ =
            *bandwidthMeasurementDate_ + static_cast<double>(-remaining) / static_cast<double>(maxBandwidthPerSecond_);
}

void HttpBandwidthThrottle::measure() {
    MutexLock l(lock_);
    measureLocked();
}

void HttpBandwidthThrottle::record() {
    MutexLock l(lock_);
    recordLocked();
}

unsigned long HttpBandwidthThrottle::maxUploadReadLength() {
    MutexLock l(lock_);
    // A quarter of the limit, cut to what is left of this second and floored at 0. Example: limit
    // 4000 with 3500 used gives min(1000, 500) = 500.
    long long toRead = static_cast<long long>(maxBandwidthPerSecond_ / 4);
    const long long remaining =
        static_cast<long long>(maxBandwidthPerSecond_) - static_cast<long long>(bandwidthUsedInLastSecond_);
    if (remaining < toRead) toRead = remaining;
    if (toRead < 0) toRead = 0;
    // With nothing left to read, or the second already over, the wake-up becomes the second's end;
    // before the first measurement that is empty.
    if (toRead == 0 || !bandwidthMeasurementDate_ || *bandwidthMeasurementDate_ < Clock::now())
        throttleWakeUpTime_ = bandwidthMeasurementDate_;
    return static_cast<unsigned long>(toRead);
}

size_t HttpBandwidthThrottle::downloadReadLength(size_t bufferSize) const {
    MutexLock l(lock_);
    if (!throttledLocked()) return bufferSize;
    // Returns 1 rather than 0, so a throttled read still moves one byte at a time.
    if (maxBandwidthPerSecond_ <= bandwidthUsedInLastSecond_) return 1;
    const size_t allowance = (maxBandwidthPerSecond_ - bandwidthUsedInLastSecond_) / 4;
    return std::max<size_t>(std::min(bufferSize, allowance), 1);
}

HttpBandwidthThrottle::Decision HttpBandwidthThrottle::measureAndDecide() {
    MutexLock l(lock_);
    measureLocked();
    return Decision{throttledLocked(), throttleWakeUpTime_};
}

bool HttpBandwidthThrottle::shouldHoldBack(double now) const {
    MutexLock l(lock_);
    return throttleWakeUpTime_ && *throttleWakeUpTime_ > now && throttledLocked();
}

void HttpBandwidthThrottle::limitOnMobileNetworkOnly(unsigned long limit) {
    MutexLock l(lock_);
    throttleForWWANOnly_ = true;
    maxBandwidthPerSecond_ = limit;
}

void HttpBandwidthThrottle::lift() {
    MutexLock l(lock_);
    maxBandwidthPerSecond_ = 0;
    isThrottledForWWAN_ = false;
    throttleForWWANOnly_ = false;
}

void HttpBandwidthThrottle::setOnMobileNetwork(bool onMobileNetwork) {
    MutexLock l(lock_);
    isThrottledForWWAN_ = onMobileNetwork;
}

}  // namespace common::http
