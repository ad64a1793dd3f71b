#pragma once
// The persistent connections shared by requests, one record per connection to a host, scheme
// and port, and the count of running streams that drives the network activity indicator.
// Internal to the request's sources.
//
// Its lock is a leaf: nothing else is taken while it is held, and the streams it hands back
// for closing are closed after it is released.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/network/HttpReadStream.h"
#include "src/common/http/HttpLockOrder.h"

namespace common::http {

// A persistent connection shared by requests to one host, scheme and port. Every field is
// guarded by the pool's lock.
struct HttpConnectionRecord {
    uint64_t id = 0;
    std::string host;
    int port = 0;  // the URL's explicit port, 0 without one
    std::string scheme;
    std::optional<uint64_t> request;          // the request id using it; empty while idle
    platform::net::HttpReadStreamRef stream;  // the last stream opened on it
    std::optional<double> expires;
};
using HttpConnectionRecordRef = std::shared_ptr<HttpConnectionRecord>;

class HttpConnectionPool {
public:
    // What a request asks for: its current record (if any), its id (0: none yet) and where it
    // goes.
    struct Claim {
        HttpConnectionRecordRef current;
        uint64_t requestId = 0;
        std::string host;
        std::string scheme;
        int port = 0;
        double now = 0;
    };
    struct Grant {
        HttpConnectionRecordRef record;
        uint64_t requestId = 0;
        // The stream last opened on the record, to be closed once the new one is open.
        platform::net::HttpReadStreamRef previousStream;
    };
    // Keeps the request's record when it still fits (same place, not expired, not held by
    // another request, still pooled), else takes an idle matching one, else makes a new one;
    // marks it used by the request and records `stream` as its last.
    Grant claim(const Claim& claim, const platform::net::HttpReadStreamRef& stream);

    // The request is done with the record: idle from now, expiring after `idleSeconds`; out of
    // the pool when the server allows no further request on it.
    void release(const HttpConnectionRecordRef& record, bool reusable, double idleSeconds, double now);
    // The record's connection is not to be used again.
    void drop(const HttpConnectionRecordRef& record);
    // Sets when an idle record expires.
    void setExpiry(const HttpConnectionRecordRef& record, double expires);
    uint64_t idOf(const HttpConnectionRecordRef& record) const;
    // Takes idle records whose time has passed out of the pool; answers their streams, which
    // the caller closes on the network thread.
    std::vector<platform::net::HttpReadStreamRef> expire(double now);

    // Running streams. started() answers whether the indicator is to be shown (the first
    // running stream), stopped() whether its delayed hide is due (the last one stopped).
    bool streamStarted();
    bool streamStopped();
    bool isNetworkInUse() const;
    bool idle() const;
    void setShouldUpdateNetworkActivityIndicator(bool shouldUpdate);

private:
    bool stillFits(const HttpConnectionRecord& record, const Claim& claim) const REQUIRES(lock_);
    HttpConnectionRecordRef idleMatch(const Claim& claim) const REQUIRES(lock_);
    HttpConnectionRecordRef makeRecord(const Claim& claim) REQUIRES(lock_);
    bool pooled(const HttpConnectionRecordRef& record) const REQUIRES(lock_);

    mutable platform::Mutex lock_{lock_order::kLeaf};
    std::vector<HttpConnectionRecordRef> pool_ GUARDED_BY(lock_);
    uint64_t nextConnectionId_ GUARDED_BY(lock_) = 1;
    uint64_t nextRequestId_ GUARDED_BY(lock_) = 1;
    int runningRequestCount_ GUARDED_BY(lock_) = 0;
    bool shouldUpdateNetworkActivityIndicator_ GUARDED_BY(lock_) = true;
};

}  // namespace common::http
