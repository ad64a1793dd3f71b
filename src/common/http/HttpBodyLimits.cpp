#include "src/common/http/HttpBodyLimits.h"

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
double HttpBodyLimits::maxInflateRatio() { return maxInflateRatioSetting().load(); }
void HttpBodyLimits::setMaxInflateRatio(double ratio) { maxInflateRatioSetting().store(ratio); }

utils::InflateLimits HttpBodyLimits::inflateLimits(bool inMemory) {
    utils::InflateLimits limits;
    if (inMemory) limits.maxOutput = maxBodyInMemory();
    limits.maxRatio = maxInflateRatio();
    return limits;
}

}  // namespace common::http
