// Progress reporting to the owning queue, the progress delegates and the blocks; the bandwidth
// limit shared by every request (off unless a limit is set, optionally only on the mobile
// network); and the network activity indicator driven by the number of running streams.
#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "src/common/http/HttpActivityIndicator.h"
#include "src/common/http/HttpProgressDelegate.h"
#include "src/common/http/HttpRequestEngine.h"
#include "src/common/http/HttpRequestShared.h"
#include "src/common/utils/Reachability.h"

namespace common::http {

using platform::Clock;
using platform::ObjectRef;

namespace {

using Receiver = ObjectRef (HttpRequest::*)() const;

// Main thread. Called without any lock held, so an indicator that reads the request cannot
// deadlock with the network thread.
void setIndicator(const ObjectRef& target, float value) {
    // Any target that is not an HttpProgressIndicator, null included, is ignored, so callers can
    // pass a progress delegate without checking its type first.
    if (auto* i = dynamic_cast<HttpProgressIndicator*>(target.get())) i->setProgress(value);
}

float fraction(double progress, double total) {
    // A zero or negative total reports 0 rather than dividing by it.
    if (total <= 0) return 0.0f;
    // Progress is clamped into [0, total] first, so the result stays within 0..1. For example, 150
    // of 100 gives 1.0, and -20 of 100 gives 0.0.
    return static_cast<float>(std::clamp(progress, 0.0, total) / total);
}

}  // namespace

void HttpRequest::updateProgressIndicator(const ObjectRef& indicator, unsigned long long progress,
                                          unsigned long long total) {
    // Returns before any trip to the main thread when there is nothing to set or no total to
    // divide by.
    if (!dynamic_cast<HttpProgressIndicator*>(indicator.get()) || total == 0) return;
    float value = fraction(static_cast<double>(progress), static_cast<double>(total));
    // Held weakly until delivered: one that went away in the meantime gets nothing.
    std::weak_ptr<platform::Object> weak = indicator;
    performOnMainThread([weak, value] {
        if (ObjectRef target = weak.lock()) setIndicator(target, value);
    });
}

// One trip to the main thread per report, and none when nobody would receive it. There the
// receivers are read again, so one cleared in the meantime gets nothing. Order: the queue, the
// progress delegate (byte count, then its indicator), then the block.
void HttpRequest::deliverBytes(bool upload, long long amount, double progress, double total,
                               unsigned long long blockTotal) {
    // Pointers to member pick the getter and the Blocks field once, so a single lambda serves both
    // uploads and downloads.
    Receiver receiver = upload ? &HttpRequest::uploadProgressDelegate : &HttpRequest::downloadProgressDelegate;
    SizeBlock Blocks::*field = upload ? &Blocks::bytesSent : &Blocks::bytesReceived;
    {
        // The queue, the delegates and the blocks are read under cancelledLock_, the same lock the
        // main-thread step takes to read the block again.
        platform::MutexLock lock(cancelledLock_);
        const std::weak_ptr<platform::Object>& progressDelegate =
            upload ? uploadProgressDelegate_ : downloadProgressDelegate_;
        // Someone is listening if the queue is a progress delegate, the weak progress delegate is
        // still alive, or a block is set for this direction.
        bool anyone = dynamic_cast<HttpProgressDelegate*>(queue_.get()) || !progressDelegate.expired() ||
                      static_cast<bool>((*blocks_).*field);
        if (!anyone) return;
    }
    float value = fraction(progress, total);
    // The strong reference keeps the request alive until the posted step has run.
    HttpRequestRef me = self();
    performOnMainThread([me, upload, amount, value, blockTotal, receiver, field] {
        // A zero amount skips every byte callback but still sets the indicator below. For example,
        // removeUploadProgressSoFar with nothing sent yet passes 0 and only resets the indicator
        // to 0.
        if (amount != 0) {
            if (auto* q = dynamic_cast<HttpProgressDelegate*>(me->queue().get())) {
                if (upload) q->requestDidSendBytes(*me, amount);
                else q->requestDidReceiveBytes(*me, amount);
            }
        }
        ObjectRef target = ((*me).*receiver)();
        if (amount != 0) {
            if (auto* d = dynamic_cast<HttpProgressDelegate*>(target.get())) {
                if (upload) d->requestDidSendBytes(*me, amount);
                else d->requestDidReceiveBytes(*me, amount);
            }
        }
        // The indicator is set whatever the delegate's type, so one object may act as both a
        // delegate and an indicator.
        setIndicator(target, value);
        if (amount == 0) return;
        // The block is copied under the lock and called after it is released, so the block runs
        // with no lock held.
        SizeBlock b;
        {
            platform::MutexLock lock(me->cancelledLock_);
            b = (*me->blocks_).*field;
        }
        // blockTotal is the unadjusted total, for example postLength, even when the fraction above
        // excluded the first upload buffer.
        if (b) b(amount, blockTotal);
    });
}

// ---------------------------------------------------------------------------------------------
// Progress (the engine's counters)

void HttpRequestEngine::publishProgressCounters() {
    // Relaxed stores let other threads read the latest counts without a lock, with no ordering
    // against the request's other fields.
    face_.lastBytesSent_.store(lastBytesSent_, std::memory_order_relaxed);
    face_.lastBytesRead_.store(lastBytesRead_, std::memory_order_relaxed);
}

void HttpRequestEngine::updateProgressIndicators() {
    sequence_.check();
    HttpRequest& r = face_;
    // A request that has a main request reports no progress here.
    if (r.mainRequest()) return;
    // With accurate progress, every call reports. Otherwise only the first call after completion
    // reports, because each else branch below sets updatedProgress_.
    if (r.showAccurateProgress_ || (r.complete_ && !updatedProgress_)) {
        updateUploadProgress();
        updateDownloadProgress();
    }
}

void HttpRequestEngine::updateUploadProgress() {
    HttpRequest& r = face_;
    const unsigned long long sent = r.totalBytesSent_;
    const unsigned long long postLength = r.postLength_;
    if (r.isCancelled() || sent == 0) return;
    // The first buffer handed to the stream is taken as its size and removed from the upload size.
    // For example, with postLength 100000 and 32768 sent, later progress reads as (sent - 32768) /
    // (100000 - 32768).
    if (r.uploadBufferSize_ == 0 && sent != postLength) {
        // The first buffer is not reported as progress.
        r.uploadBufferSize_ = sent;
        r.incrementUploadSizeBy(-static_cast<long long>(sent));
    }
    long long amount = 0;
    if (r.showAccurateProgress_) {
        // Nothing is reported while lastBytesSent_ is still zero, unless the whole body has
        // already gone.
        if (lastBytesSent_ == 0 && sent != postLength) return;
        amount = static_cast<long long>(sent) - static_cast<long long>(lastBytesSent_);
    } else {
        // Without accurate progress, each report counts as a single unit.
        amount = 1;
        updatedProgress_ = true;
    }
    if (amount == 0) return;
    const unsigned long long buffer = r.uploadBufferSize_;
    r.deliverBytes(true, amount, static_cast<double>(sent - buffer), static_cast<double>(postLength - buffer),
                   postLength);
}

void HttpRequestEngine::updateDownloadProgress() {
    HttpRequest& r = face_;
    // Waits for response headers, skips reports while a redirect is pending, and skips unknown
    // lengths until the request completes.
    if (!r.responseHeaders() || r.needsRedirect_ || !(r.contentLength_ > 0 || r.complete_)) return;
    // A resumed download counts the part already on disk in both values. For example, 500 partial
    // bytes, a content length of 1000 and 200 bytes read give 700 of 1500.
    unsigned long long soFar = r.totalBytesRead_ + r.partialDownloadSize_;
    unsigned long long total = r.contentLength_ + r.partialDownloadSize_;
    long long amount = 0;
    double progress = static_cast<double>(soFar), of = static_cast<double>(total);
    if (r.showAccurateProgress_ && r.contentLength_ > 0) {
        amount = static_cast<long long>(soFar) - static_cast<long long>(lastBytesRead_);
    } else {
        amount = 1;
        updatedProgress_ = true;
        // With no length, or without accurate progress, the indicator is filled (1 of 1) and the
        // count moves by one unit.
        progress = of = 1;
    }
    if (amount == 0) return;
    r.deliverBytes(false, amount, progress, of, total);
    // The count of bytes read is stored only after delivery, so the next call's amount is the
    // difference from this one.
    lastBytesRead_ = soFar;
    publishProgressCounters();
}

// Follows the same steps as deliverBytes, but sets no indicator and delivers even a zero amount.
void HttpRequest::deliverSizeIncrement(bool upload, long long amount) {
    {
        platform::MutexLock lock(cancelledLock_);
        bool anyone = dynamic_cast<HttpProgressDelegate*>(queue_.get()) ||
                      !(upload ? uploadProgressDelegate_ : downloadProgressDelegate_).expired() ||
                      (upload ? static_cast<bool>(blocks_->uploadSizeIncremented)
                              : static_cast<bool>(blocks_->downloadSizeIncremented));
        if (!anyone) return;
    }
    HttpRequestRef me = self();
    performOnMainThread([me, upload, amount] {
        auto* q = dynamic_cast<HttpProgressDelegate*>(me->queue().get());
        ObjectRef target = upload ? me->uploadProgressDelegate() : me->downloadProgressDelegate();
        auto* d = dynamic_cast<HttpProgressDelegate*>(target.get());
        if (upload) {
            if (q) q->requestIncrementUploadSizeBy(*me, amount);
            if (d) d->requestIncrementUploadSizeBy(*me, amount);
        } else {
            if (q) q->requestIncrementDownloadSizeBy(*me, amount);
            if (d) d->requestIncrementDownloadSizeBy(*me, amount);
        }
        SizeIncrementBlock b;
        {
            platform::MutexLock lock(me->cancelledLock_);
            b = upload ? me->blocks_->uploadSizeIncremented : me->blocks_->downloadSizeIncremented;
        }
        if (b) b(amount);
    });
}

void HttpRequestEngine::removeUploadProgressSoFar() {
    const unsigned long long postLength = face_.postLength_;
    // A negative amount takes back everything sent so far, and a progress of 0 resets the
    // indicator.
    face_.deliverBytes(true, -static_cast<long long>(face_.totalBytesSent_.load()), 0, static_cast<double>(postLength),
                       postLength);
}

// ---------------------------------------------------------------------------------------------
// Bandwidth

namespace {

// Watching reachability for the mobile-only mode. The notifier lives as long as the object.
struct ReachabilityWatch {
    platform::Mutex m;
    utils::ReachabilityRef internet GUARDED_BY(m);
    platform::NotificationCenter::Token token GUARDED_BY(m);
};

// NoDestructor keeps the watch alive for the whole program, so the notifier and the token are
// never torn down at exit.
ReachabilityWatch& reachabilityWatch() {
    static platform::NoDestructor<ReachabilityWatch> w;
    return *w;
}

// The limit applied when setShouldThrottleBandwidthForWWAN(true) is called.
constexpr unsigned long kWWANBandwidthLimit = 14800;

}  // namespace

// Each of these static calls forwards to the single throttle in shared(), so the limit and the
// measured usage cover every request together.
bool HttpRequest::isBandwidthThrottled() { return shared().bandwidth.isThrottled(); }

unsigned long HttpRequest::maxBandwidthPerSecond() { return shared().bandwidth.maxPerSecond(); }

void HttpRequest::setMaxBandwidthPerSecond(unsigned long bytes) { shared().bandwidth.setMaxPerSecond(bytes); }

void HttpRequest::incrementBandwidthUsedInLastSecond(unsigned long bytes) { shared().bandwidth.addUsed(bytes); }

unsigned long HttpRequest::averageBandwidthUsedPerSecond() { return shared().bandwidth.averagePerSecond(); }

void HttpRequest::measureBandwidthUsage() { shared().bandwidth.measure(); }

void HttpRequest::recordBandwidthUsage() { shared().bandwidth.record(); }

unsigned long HttpRequest::maxUploadReadLength() { return shared().bandwidth.maxUploadReadLength(); }

void HttpRequestEngine::performThrottling() {
    sequence_.check();
    // Without a read stream there is nothing to schedule or unschedule.
    if (!readStream_) return;
    const HttpBandwidthThrottle::Decision d = HttpRequest::shared().bandwidth.measureAndDecide();
    // Throttled with no wake-up time: the stream's scheduling is left as it is.
    if (d.throttled && !d.wakeUp) return;
    // The stream is unscheduled only while a future wake-up time is pending. When the request is
    // not throttled, or the wake-up time has passed, the stream is scheduled again.
    if (d.throttled && *d.wakeUp > Clock::now()) unscheduleReadStream();
    else scheduleReadStream();
}

bool HttpRequestEngine::throttleUpload(HttpRequest& request) {
    HttpRequestEngine& engine = *request.engine_;
    engine.performThrottling();
    // True means the upload should hold back: a stream exists but throttling left it unscheduled.
    return engine.readStream_ && !engine.readStreamIsScheduled_;
}

void HttpRequest::setShouldThrottleBandwidthForWWAN(bool throttle) {
    if (throttle) {
        throttleBandwidthForWWANUsingLimit(kWWANBandwidthLimit);
        return;
    }
    // Notifications are stopped before the limit is lifted, so a late reachability change cannot
    // set the mobile state again.
    unsubscribeFromNetworkReachabilityNotifications();
    shared().bandwidth.lift();
}

void HttpRequest::throttleBandwidthForWWANUsingLimit(unsigned long limit) {
    shared().bandwidth.limitOnMobileNetworkOnly(limit);
    // The limit is set first, then the watch is registered, then the current network is read at
    // once rather than waiting for the first change.
    registerForNetworkReachabilityNotifications();
    reachabilityChanged();
}

void HttpRequest::registerForNetworkReachabilityNotifications() {
    // Changes arrive on the calling thread's run loop.
    utils::ReachabilityRef internet = utils::Reachability::reachabilityForInternetConnection();
    // A null reachability object is tolerated: the observer is still added, and
    // isNetworkReachableViaWWAN later reports false.
    if (internet) internet->startNotifier();
    platform::NotificationCenter::Token token = platform::NotificationCenter::defaultCenter().addObserver(
        utils::kNetworkReachabilityChangedNotification, nullptr,
        [](const platform::Notification&) { reachabilityChanged(); });
    ReachabilityWatch& w = reachabilityWatch();
    // Calling this again replaces the earlier watch instead of adding a second observer.
    platform::MutexLock lock(w.m);
    // The previous watch (if any) ends as these go out of scope, after the lock.
    std::swap(w.internet, internet);
    std::swap(w.token, token);
}

void HttpRequest::unsubscribeFromNetworkReachabilityNotifications() {
    utils::ReachabilityRef internet;
    platform::NotificationCenter::Token token;
    ReachabilityWatch& w = reachabilityWatch();
    {
        platform::MutexLock lock(w.m);
        std::swap(w.internet, internet);
        std::swap(w.token, token);
    }
    // The token is removed outside the lock, and the reachability reference is released as the
    // locals go out of scope.
    token.remove();
}

bool HttpRequest::isNetworkReachableViaWWAN() {
    utils::ReachabilityRef internet = utils::Reachability::reachabilityForInternetConnection();
    // A missing reachability object counts as not on the mobile network, so the mobile-only limit
    // does not apply.
    return internet && internet->currentReachabilityStatus() == utils::NetworkViaWWAN;
}

void HttpRequest::reachabilityChanged() { shared().bandwidth.setOnMobileNetwork(isNetworkReachableViaWWAN()); }

// ---------------------------------------------------------------------------------------------
// Network activity indicator

namespace {

// The pending delayed hide (main thread).
struct PendingHide {
    platform::Mutex m;
    std::optional<platform::RunLoop::PerformId> id GUARDED_BY(m);
};

PendingHide& pendingHide() {
    static platform::NoDestructor<PendingHide> p;
    return *p;
}

}  // namespace

void HttpRequest::setShouldUpdateNetworkActivityIndicator(bool shouldUpdate) {
    shared().connections.setShouldUpdateNetworkActivityIndicator(shouldUpdate);
}

void HttpRequest::showNetworkActivityIndicator() {
    // Showing and hiding are both posted to the main thread, so they take effect in the order they
    // were requested.
    performOnMainThread([] { HttpActivityIndicator::setVisible(true); });
}

void HttpRequest::hideNetworkActivityIndicator() {
    performOnMainThread([] { HttpActivityIndicator::setVisible(false); });
}

void HttpRequest::hideNetworkActivityIndicatorAfterDelay() {
    performOnMainThread([] {
        platform::RunLoop& main = platform::RunLoop::main();
        PendingHide& p = pendingHide();
        platform::MutexLock lock(p.m);
        // A later stop moves the hide on, so it comes 0.5 s after the last stream stopped.
        if (p.id) main.cancelPerform(*p.id);
        // The callback clears the id before hiding, so a later call never cancels a perform that
        // has already fired.
        p.id = main.performAfter(0.5, [] {
            {
                platform::MutexLock l(pendingHide().m);
                pendingHide().id.reset();
            }
            hideNetworkActivityIndicatorIfNeeeded();
        });
    });
}

void HttpRequest::hideNetworkActivityIndicatorIfNeeeded() {
    // A stream scheduled meanwhile posts its show after this.
    if (shared().connections.idle()) hideNetworkActivityIndicator();
}

}  // namespace common::http
