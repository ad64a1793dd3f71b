#pragma once
// Process-wide bounds on response bodies, against hostile or broken servers: how large a body
// kept in memory may grow, and how far a compressed body may inflate (in memory or into a
// file). A request may bound its own body lower (what its service can really send); the lower
// bound applies. Over either the request fails with an error that says which. Safe from any
// thread.
#include <cstdint>

#include "src/common/utils/GzipDecompressor.h"

namespace common::http {

class HttpBodyLimits {
public:
    // The application's largest real replies (channel lists, programme guides) are a few
    // megabytes; pictures and videos go to files.
    static constexpr uint64_t kDefaultMaxBodyInMemory = 64ull << 20;
    // Real replies inflate tens of times at most; a stream of zeros, about a thousand.
    static constexpr double kDefaultMaxInflateRatio = 200;

    static uint64_t maxBodyInMemory();
    static void setMaxBodyInMemory(uint64_t bytes);
    // The bound for a request whose own bound is `requestBound` (0: none of its own).
    static uint64_t maxBodyInMemory(uint64_t requestBound);
    static double maxInflateRatio();
    // 0: no bound on the ratio.
    static void setMaxInflateRatio(double ratio);

    // The bounds for inflating one body: kept in memory (within the request's own bound, 0:
    // none), or written to a file.
    static utils::InflateLimits inflateLimits(bool inMemory, uint64_t requestBound = 0);
};

}  // namespace common::http
