#pragma once
// Internal to the request's sources: the class-wide state and the block holder. Not for other
// callers.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Thread.h"
#include "src/common/http/HttpBandwidthThrottle.h"
#include "src/common/http/HttpConnectionPool.h"
#include "src/common/http/HttpCredentials.h"
#include "src/common/http/HttpRequest.h"

namespace common::http {

struct HttpRequest::Blocks {
    BasicBlock started, completion, failure, authenticationNeeded, proxyAuthenticationNeeded, requestRedirected;
    HeadersBlock headersReceived;
    SizeBlock bytesReceived, bytesSent;
    SizeIncrementBlock downloadSizeIncremented, uploadSizeIncremented;
    DataBlock dataReceived;
};

// Created once, the first time the class is used, and never torn down. Each part keeps its
// own lock; none is held while another part's is taken, except where the lock order in
// docs/ARCHITECTURE.md says.
struct HttpRequest::Shared {
    Shared();

    HttpConnectionPool connections;
    HttpBandwidthThrottle bandwidth;

    // Cookies received while session persistence is on. The cookie storage's lock is taken
    // inside this one.
    platform::Mutex sessionCookiesLock{lock_order::kSessionCookies};
    std::optional<std::vector<CookieRef>> sessionCookies GUARDED_BY(sessionCookiesLock);

    // Set in the constructor, then only read.
    platform::OperationQueueRef sharedQueue;

    // The class's own monitor: defaults and the User-Agent.
    platform::Mutex classMonitor{lock_order::kClassMonitor};
    double defaultTimeOutSeconds GUARDED_BY(classMonitor) = 10.0;
    std::shared_ptr<HttpCacheDelegate> defaultCache GUARDED_BY(classMonitor);
    std::optional<std::string> defaultUserAgent GUARDED_BY(classMonitor);

    // Credentials that worked this session, for servers and for proxies (each its own leaf
    // lock).
    HttpSessionCredentialStore serverCredentials;
    HttpSessionCredentialStore proxyCredentials;
    // One request at a time applies and stores credentials after a challenge. Inside it only
    // the session stores', the credential storage's and the applying request's own lock are
    // taken. Never held while a delegate or dialog is asked.
    platform::Mutex delegateAuthenticationLock{lock_order::kDelegateAuthentication};

    std::once_flag threadOnce;
    platform::ThreadRef networkThread;
};

}  // namespace common::http
