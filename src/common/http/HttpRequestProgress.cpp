// Progress reporting to the owning queue, the progress delegates and the blocks, and the
// bandwidth limit shared by every request (off unless a limit is set).
#include "platform/foundation/Clock.h"
#include "src/common/http/HttpProgressDelegate.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestShared.h"

namespace common::http {

using platform::Clock;
using platform::ObjectRef;

namespace {

using Receiver = ObjectRef (HttpRequest::*)() const;

}  // namespace

// One trip to the main thread per report, and none when nobody would receive it. There the
// receivers are read again, so one cleared in the meantime gets nothing. Order: the queue, the
// progress delegate (byte count, then its indicator), then the block.
void HttpRequest::deliverBytes(bool upload, long long amount, double progress, double total,
                               unsigned long long blockTotal) {
    Receiver receiver = upload ? &HttpRequest::uploadProgressDelegate : &HttpRequest::downloadProgressDelegate;
    SizeBlock Blocks::*field = upload ? &Blocks::bytesSent : &Blocks::bytesReceived;
    {
        std::lock_guard lock(cancelledLock_);
        bool anyone = dynamic_cast<HttpProgressDelegate*>(queue_.get()) || ((*this).*receiver)() ||
                      static_cast<bool>((*blocks_).*field);
        if (!anyone) return;
    }
    float value = total > 0 ? static_cast<float>(progress / total) : 0.0f;
    HttpRequestRef me = self();
    platform::RunLoop::main().perform([me, upload, amount, value, blockTotal, receiver, field] {
        if (amount != 0) {
            if (auto* q = dynamic_cast<HttpProgressDelegate*>(me->queue().get())) {
                if (upload)
                    q->requestDidSendBytes(*me, amount);
                else
                    q->requestDidReceiveBytes(*me, amount);
            }
        }
        ObjectRef target = ((*me).*receiver)();
        if (amount != 0) {
            if (auto* d = dynamic_cast<HttpProgressDelegate*>(target.get())) {
                if (upload)
                    d->requestDidSendBytes(*me, amount);
                else
                    d->requestDidReceiveBytes(*me, amount);
            }
        }
        if (auto* i = dynamic_cast<HttpProgressIndicator*>(target.get())) {
            std::lock_guard progress(shared().progressLock);
            i->setProgress(value);
        }
        if (amount == 0) return;
        SizeBlock b;
        {
            std::lock_guard lock(me->cancelledLock_);
            b = (*me->blocks_).*field;
        }
        if (b) b(static_cast<unsigned long long>(amount), blockTotal);
    });
}

// ---------------------------------------------------------------------------------------------
// Progress

void HttpRequest::updateProgressIndicators() {
    if (mainRequest()) return;
    if (showAccurateProgress_ || (complete_ && !updatedProgress_)) {
        updateUploadProgress();
        updateDownloadProgress();
    }
}

void HttpRequest::updateUploadProgress() {
    if (isCancelled() || totalBytesSent_ == 0) return;
    if (uploadBufferSize_ == 0 && totalBytesSent_ != postLength_) {
        // The first buffer is not reported as progress.
        uploadBufferSize_ = totalBytesSent_;
        incrementUploadSizeBy(-static_cast<long long>(uploadBufferSize_));
    }
    long long amount = 0;
    if (showAccurateProgress_) {
        if (lastBytesSent_ == 0 && totalBytesSent_ != postLength_) return;
        amount = static_cast<long long>(totalBytesSent_) - static_cast<long long>(lastBytesSent_);
    } else {
        amount = 1;
        updatedProgress_ = true;
    }
    if (amount == 0) return;
    deliverBytes(true, amount, static_cast<double>(totalBytesSent_ - uploadBufferSize_),
                 static_cast<double>(postLength_ - uploadBufferSize_), postLength_);
}

void HttpRequest::updateDownloadProgress() {
    if (!responseHeaders_ || needsRedirect_ || !(contentLength_ > 0 || complete_)) return;
    unsigned long long soFar = totalBytesRead_ + partialDownloadSize_;
    unsigned long long total = contentLength_ + partialDownloadSize_;
    long long amount = 0;
    double progress = static_cast<double>(soFar), of = static_cast<double>(total);
    if (showAccurateProgress_ && contentLength_ > 0) {
        amount = static_cast<long long>(soFar) - static_cast<long long>(lastBytesRead_);
    } else {
        amount = 1;
        updatedProgress_ = true;
        progress = of = 1;
    }
    if (amount == 0) return;
    deliverBytes(false, amount, progress, of, total);
    lastBytesRead_ = soFar;
}

void HttpRequest::incrementUploadSizeBy(long long amount) { deliverSizeIncrement(true, amount); }

void HttpRequest::incrementDownloadSizeBy(long long amount) { deliverSizeIncrement(false, amount); }

void HttpRequest::deliverSizeIncrement(bool upload, long long amount) {
    {
        std::lock_guard lock(cancelledLock_);
        bool anyone = dynamic_cast<HttpProgressDelegate*>(queue_.get()) ||
                      (upload ? uploadProgressDelegate_.lock() : downloadProgressDelegate_.lock()) ||
                      (upload ? static_cast<bool>(blocks_->uploadSizeIncremented)
                              : static_cast<bool>(blocks_->downloadSizeIncremented));
        if (!anyone) return;
    }
    HttpRequestRef me = self();
    platform::RunLoop::main().perform([me, upload, amount] {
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
            std::lock_guard lock(me->cancelledLock_);
            b = upload ? me->blocks_->uploadSizeIncremented : me->blocks_->downloadSizeIncremented;
        }
        if (b) b(amount);
    });
}

void HttpRequest::removeUploadProgressSoFar() {
    deliverBytes(true, -static_cast<long long>(totalBytesSent_.load()), 0, static_cast<double>(postLength_),
                 postLength_);
}

void HttpRequest::resetUploadProgress(unsigned long long value) {
    deliverBytes(true, 0, static_cast<double>(value), 1, 0);
}

void HttpRequest::resetDownloadProgress(unsigned long long value) {
    deliverBytes(false, 0, static_cast<double>(value), 1, 0);
}

// ---------------------------------------------------------------------------------------------
// Bandwidth

namespace {

// Under the bandwidth lock.
bool throttledLocked(const HttpRequest::Shared& s);

}  // namespace

bool HttpRequest::isBandwidthThrottled() {
    Shared& s = shared();
    std::lock_guard lock(s.bandwidthLock);
    if (s.isBandwidthThrottledForWWAN) return true;
    if (s.shouldThrottleBandwidthForWWANOnly) return false;
    return s.maxBandwidthPerSecond > 0;
}

unsigned long HttpRequest::maxBandwidthPerSecond() {
    std::lock_guard lock(shared().bandwidthLock);
    return shared().maxBandwidthPerSecond;
}

void HttpRequest::setMaxBandwidthPerSecond(unsigned long bytes) {
    std::lock_guard lock(shared().bandwidthLock);
    shared().maxBandwidthPerSecond = bytes;
}

void HttpRequest::incrementBandwidthUsedInLastSecond(unsigned long bytes) {
    std::lock_guard lock(shared().bandwidthLock);
    shared().bandwidthUsedInLastSecond += bytes;
}

unsigned long HttpRequest::averageBandwidthUsedPerSecond() {
    std::lock_guard lock(shared().bandwidthLock);
    return shared().averageBandwidthUsedPerSecond;
}

namespace {

void recordBandwidthUsageLocked(HttpRequest::Shared& s) {
    double now = Clock::now();
    if (s.bandwidthUsedInLastSecond == 0) {
        s.bandwidthUsageTracker.clear();
    } else {
        while (!s.bandwidthUsageTracker.empty() &&
               ((s.bandwidthMeasurementDate && *s.bandwidthMeasurementDate < now) || s.bandwidthUsageTracker.size() > 5)) {
            s.bandwidthUsageTracker.erase(s.bandwidthUsageTracker.begin());
            if (s.bandwidthMeasurementDate) *s.bandwidthMeasurementDate += 1.0;
        }
    }
    s.bandwidthUsageTracker.push_back(s.bandwidthUsedInLastSecond);
    s.bandwidthMeasurementDate = now + 1.0;
    s.bandwidthUsedInLastSecond = 0;
    unsigned long long sum = 0;
    for (auto v : s.bandwidthUsageTracker) sum += v;
    s.averageBandwidthUsedPerSecond = static_cast<unsigned long>(sum / s.bandwidthUsageTracker.size());
}

void measureBandwidthUsageLocked(HttpRequest::Shared& s) {
    if (!s.bandwidthMeasurementDate || *s.bandwidthMeasurementDate < Clock::now()) recordBandwidthUsageLocked(s);
    if (throttledLocked(s)) {
        long long remaining =
            static_cast<long long>(s.maxBandwidthPerSecond) - static_cast<long long>(s.bandwidthUsedInLastSecond);
        if (remaining < 0 && s.maxBandwidthPerSecond > 0)
            s.throttleWakeUpTime = *s.bandwidthMeasurementDate +
                                   static_cast<double>(-remaining) / static_cast<double>(s.maxBandwidthPerSecond);
    }
}

bool throttledLocked(const HttpRequest::Shared& s) {
    return s.isBandwidthThrottledForWWAN || (!s.shouldThrottleBandwidthForWWANOnly && s.maxBandwidthPerSecond > 0);
}

}  // namespace

unsigned long HttpRequest::maxUploadReadLength() {
    Shared& s = shared();
    std::lock_guard lock(s.bandwidthLock);
    long long toRead = static_cast<long long>(s.maxBandwidthPerSecond / 4);
    long long remaining =
        static_cast<long long>(s.maxBandwidthPerSecond) - static_cast<long long>(s.bandwidthUsedInLastSecond);
    if (remaining < toRead) toRead = remaining;
    if (toRead < 0) toRead = 0;
    if (toRead == 0 || !s.bandwidthMeasurementDate || *s.bandwidthMeasurementDate < Clock::now())
        s.throttleWakeUpTime = s.bandwidthMeasurementDate;
    return static_cast<unsigned long>(toRead);
}

void HttpRequest::performThrottling() {
    std::lock_guard lock(cancelledLock_);
    if (!readStream_) return;
    bool throttled = false;
    std::optional<double> wakeUp;
    {
        Shared& s = shared();
        std::lock_guard b(s.bandwidthLock);
        measureBandwidthUsageLocked(s);
        throttled = throttledLocked(s);
        wakeUp = s.throttleWakeUpTime;
    }
    if (throttled) {
        if (wakeUp) {
            if (*wakeUp > Clock::now())
                unscheduleReadStream();
            else
                scheduleReadStream();
        }
    } else {
        scheduleReadStream();
    }
}

}  // namespace common::http
