#pragma once
// Internal to the request's sources: the class-wide state, the connection records and the
// block holder. Not for other callers.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Thread.h"
#include "src/common/http/HttpRequest.h"

namespace common::http {

// A persistent connection shared by requests to one host, scheme and port.
struct HttpRequest::ConnectionRecord {
    uint64_t id = 0;
    std::string host;
    int port = 0;  // the URL's explicit port, 0 without one
    std::string scheme;
    std::optional<uint64_t> request;  // the requestID using it; empty while idle
    platform::net::HttpReadStreamRef stream;  // the last stream opened on it
    std::optional<double> expires;
};

struct HttpRequest::Blocks {
    BasicBlock started, completion, failure, authenticationNeeded, proxyAuthenticationNeeded, requestRedirected;
    HeadersBlock headersReceived;
    SizeBlock bytesReceived, bytesSent;
    SizeIncrementBlock downloadSizeIncremented, uploadSizeIncremented;
    DataBlock dataReceived;
};

// Created once, the first time the class is used, and never torn down.
struct HttpRequest::Shared {
    Shared();

    // Connections: the pool, both counters, the running count and the indicator flag.
    std::recursive_mutex connectionsLock;
    std::vector<std::shared_ptr<ConnectionRecord>> pool;
    uint64_t nextConnectionId = 1;
    uint64_t nextRequestId = 1;
    int runningRequestCount = 0;
    bool shouldUpdateNetworkActivityIndicator = true;

    std::recursive_mutex progressLock;

    // Throttling.
    std::mutex bandwidthLock;
    unsigned long maxBandwidthPerSecond = 0;
    unsigned long bandwidthUsedInLastSecond = 0;
    std::optional<double> bandwidthMeasurementDate;
    std::optional<double> throttleWakeUpTime;
    unsigned long averageBandwidthUsedPerSecond = 0;
    std::vector<unsigned long> bandwidthUsageTracker;
    bool isBandwidthThrottledForWWAN = false;  // the device is on the mobile network
    bool shouldThrottleBandwidthForWWANOnly = false;

    std::recursive_mutex sessionCookiesLock;
    std::optional<std::vector<CookieRef>> sessionCookies;
    std::recursive_mutex sessionCredentialsLock;
    std::recursive_mutex delegateAuthenticationLock;

    platform::OperationQueueRef sharedQueue;

    // The class's own monitor: defaults and the User-Agent.
    std::mutex classMonitor;
    double defaultTimeOutSeconds = 10.0;
    std::shared_ptr<HttpCacheDelegate> defaultCache;
    std::optional<std::string> defaultUserAgent;

    std::once_flag threadOnce;
    platform::ThreadRef networkThread;
};

}  // namespace common::http
