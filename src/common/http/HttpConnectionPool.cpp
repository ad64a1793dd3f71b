/*
 * Hands persistent connection records to requests under one lock, and counts running streams.
 * claim keeps a request's current record if it still matches host, scheme and port, is not
 * expired, is not held by another request id and is still in pool_. Otherwise it reuses the last
 * idle matching record or appends a new one. release and drop clear the request mark, and release
 * also sets an idle deadline. expire later removes idle records past that deadline and returns
 * their streams for the caller to close. streamStarted and streamStopped move runningRequestCount_
 * and report the first start and the last stop while indicator updates are on.
 */
#include "src/common/http/HttpConnectionPool.h"

#include <algorithm>

namespace common::http {

using platform::MutexLock;

namespace {

// Port is compared as stored, so a claim with port 0 and a record with an explicit port count as
// different places.
bool samePlace(const HttpConnectionRecord& r, const HttpConnectionPool::Claim& c) {
    return r.host == c.host && r.scheme == c.scheme && r.port == c.port;
}

}  // namespace

bool HttpConnectionPool::pooled(const HttpConnectionRecordRef& record) const {
    lock_.assertHeld();
    return std::find(pool_.begin(), pool_.end(), record) != pool_.end();
}

bool HttpConnectionPool::stillFits(const HttpConnectionRecord& record, const Claim& claim) const {
    lock_.assertHeld();
    // A record whose expiry equals claim.now still fits here, while expire() removes it at that
    // same instant because it tests with <=.
    const bool expired = record.expires && *record.expires < claim.now;
    // A record with no request id is free, and one held by this same request id still fits, so a
    // request re-claiming its own record keeps it.
    const bool heldByOther = record.request && *record.request != claim.requestId;
    return samePlace(record, claim) && !expired && !heldByOther;
}

// The last idle record to the same place.
HttpConnectionRecordRef HttpConnectionPool::idleMatch(const Claim& claim) const {
    lock_.assertHeld();
    HttpConnectionRecordRef found;
    // The whole pool is scanned and found keeps being overwritten, so with several idle matches
    // the one latest in pool_ wins; expiry is not checked here.
    for (const auto& r : pool_)
        if (!r->request && samePlace(*r, claim)) found = r;
    return found;
}

HttpConnectionRecordRef HttpConnectionPool::makeRecord(const Claim& claim) {
    lock_.assertHeld();
    auto r = std::make_shared<HttpConnectionRecord>();
    // Ids start at 1 and only grow, so an id of 0 from idOf only ever means no record.
    r->id = nextConnectionId_++;
    r->host = claim.host;
    r->port = claim.port;
    r->scheme = claim.scheme;
    // The new record joins the pool at once, with no expiry, and claim marks it with the request
    // below.
    pool_.push_back(r);
    return r;
}

HttpConnectionPool::Grant HttpConnectionPool::claim(const Claim& claim,
                                                    const platform::net::HttpReadStreamRef& stream) {
    MutexLock l(lock_);
    Grant g;
    g.record = claim.current;
    // A record already taken out of the pool belongs to a connection not to be used again.
    if (g.record && !(stillFits(*g.record, claim) && pooled(g.record))) {
        if (g.record->expires && *g.record->expires < claim.now) std::erase(pool_, g.record);
        g.record.reset();
    }
    // previousStream is taken only from a reused record; a record made fresh has no stream yet.
    if (!g.record) g.record = idleMatch(claim);
    if (g.record) g.previousStream = g.record->stream;
    if (!g.record) g.record = makeRecord(claim);
    // An id of 0 gets a fresh one (the first such claim gets 1, the next 2); a nonzero id is kept
    // across claims so stillFits recognises the request's own record.
    g.requestId = claim.requestId != 0 ? claim.requestId : nextRequestId_++;
    g.record->request = g.requestId;
    g.record->stream = stream;
    return g;
}

void HttpConnectionPool::release(const HttpConnectionRecordRef& record, bool reusable, double idleSeconds, double now) {
    if (!record) return;
    MutexLock l(lock_);
    // Clearing the mark makes the record visible to idleMatch and expire; with now 100 and
    // idleSeconds 30 it expires at 130, and expire(130) removes it.
    record->request.reset();
    record->expires = now + idleSeconds;
    // The server did not allow another request on this connection: the next request to the
    // host opens a new one.
    if (!reusable) std::erase(pool_, record);
}

// Unlike release, no expiry is set and the record always leaves the pool, so a holder of the ref
// sees pooled() false and claim will not keep it.
void HttpConnectionPool::drop(const HttpConnectionRecordRef& record) {
    if (!record) return;
    MutexLock l(lock_);
    record->request.reset();
    std::erase(pool_, record);
}

void HttpConnectionPool::setExpiry(const HttpConnectionRecordRef& record, double expires) {
    if (!record) return;
    MutexLock l(lock_);
    record->expires = expires;
}

uint64_t HttpConnectionPool::idOf(const HttpConnectionRecordRef& record) const {
    if (!record) return 0;
    MutexLock l(lock_);
    return record->id;
}

std::vector<platform::net::HttpReadStreamRef> HttpConnectionPool::expire(double now) {
    std::vector<platform::net::HttpReadStreamRef> toClose;
    MutexLock l(lock_);
    // Only idle records with a deadline at or before now go; records in use or without a deadline
    // stay regardless of age.
    for (auto it = pool_.begin(); it != pool_.end();) {
        const auto& r = *it;
        if (!r->request && r->expires && *r->expires <= now) {
            // Streams are collected rather than closed, so they are closed only after the lock is
            // released.
            if (r->stream) toClose.push_back(r->stream);
            it = pool_.erase(it);
        } else {
            ++it;
        }
    }
    return toClose;
}

bool HttpConnectionPool::streamStarted() {
    MutexLock l(lock_);
    // Only the first running stream needs to show the indicator: it can only have been hidden
    // while the count was 0 (the delayed hide checks the count on the main thread).
    return runningRequestCount_++ == 0 && shouldUpdateNetworkActivityIndicator_;
}

bool HttpConnectionPool::streamStopped() {
    MutexLock l(lock_);
    // The pre-decrement compares the new count, so this is true only for the stop that brings it
    // back to 0.
    return --runningRequestCount_ == 0 && shouldUpdateNetworkActivityIndicator_;
}

bool HttpConnectionPool::isNetworkInUse() const {
    MutexLock l(lock_);
    return runningRequestCount_ > 0;
}

bool HttpConnectionPool::idle() const {
    MutexLock l(lock_);
    return runningRequestCount_ == 0;
}

void HttpConnectionPool::setShouldUpdateNetworkActivityIndicator(bool shouldUpdate) {
    MutexLock l(lock_);
    shouldUpdateNetworkActivityIndicator_ = shouldUpdate;
}

}  // namespace common::http
