/*
 * Keeps both process-wide bounds in function-local atomics that any thread may read or replace.
 * The overloads taking a request bound combine them with that request's own bound.
 */
#include "src/common/http/HttpBodyLimits.h"

#include <algorithm>
#include <atomic>

namespace common::http {

namespace {

std::atomic<uint64_t>& maxBodyInMemorySetting() {
    static std::atomic<uint64_t> bytes{HttpBodyLimits::kDefaultMaxBodyInMemory};
    return bytes;
}

std::atomic<double>& maxInflateRatioSetting() {
    static std::atomic<double> ratio{HttpBodyLimits::kDefaultMaxInflateRatio};
    return ratio;
}

}  // namespace

uint64_t HttpBodyLimits::maxBodyInMemory() { return maxBodyInMemorySetting().load(); }
void HttpBodyLimits::setMaxBodyInMemory(uint64_t bytes) { maxBodyInMemorySetting().store(bytes); }

uint64_t HttpBodyLimits::maxBodyInMemory(uint64_t requestBound) {
    const uint64_t processBound = maxBodyInMemory();
    // Example: a request bound of 1 MB with the default 64 MB gives 1 MB; a request bound of 0
    // gives 64 MB.
    return requestBound == 0 ? processBound : std::min(requestBound, processBound);
}

double HttpBodyLimits::maxInflateRatio() { return maxInflateRatioSetting().load(); }
void HttpBodyLimits::setMaxInflateRatio(double ratio) { maxInflateRatioSetting().store(ratio); }

utils::InflateLimits HttpBodyLimits::inflateLimits(bool inMemory, uint64_t requestBound) {
    utils::InflateLimits limits;
    // For a body written to a file, maxOutput is left as InflateLimits constructs it; only the
    // ratio bound is set.
    if (inMemory) limits.maxOutput = maxBodyInMemory(requestBound);
    limits.maxRatio = maxInflateRatio();
    return limits;
}

}  // namespace common::http
