/*
 * Checks whether a site can be reached. startChecking watches reachability of the site's host,
 * arms a one-shot timer that reports not reachable, handles the current flags, then handles each
 * later change. Flags that say reachable do not report at once: they start a HEAD request to the
 * site and put the connection type in its session info. The request's completion reports that
 * type, and its failure reports not reachable. report ends the timer on every call, but tells the
 * delegate only when the status differs from the last one. stopChecking undoes the timer, the
 * monitor and any running request, without a delegate message.
 */
#include "src/sns/clients/flickr/WebSiteReachability.h"

#include <netinet/in.h>

#include "platform/foundation/RunLoop.h"

namespace sns::clients::flickr {

using platform::reachability::kFlagIsWWAN;
using platform::reachability::kFlagReachable;

namespace {
// Seconds, used both as the site request's time-out and as the length of the whole check's timer.
constexpr double kWebSiteReachabilityTimeout = 15;
}

std::shared_ptr<WebSiteReachability> WebSiteReachability::create() {
    auto reachability = std::shared_ptr<WebSiteReachability>(new WebSiteReachability);
    reachability->siteRequest_ = WebHTTPRequest::create();
    reachability->siteRequest_->setTimeoutInterval(kWebSiteReachabilityTimeout);
    // The request keeps its delegate as a weak_ptr, so this does not make the two objects own each
    // other.
    reachability->siteRequest_->setDelegate(reachability);
    return reachability;
}

WebSiteReachability::~WebSiteReachability() { stopChecking(); }

void WebSiteReachability::startChecking() {
    // A second start first drops the earlier timer and monitor, and any HEAD request still
    // running.
    stopChecking();
    const auto site = platform::net::Url::parse(siteURL_);
    reachability_ = platform::reachability::NetworkReachability::createWithName(site && site->host() ? *site->host()
                                                                                                     : std::string());
    // An unparsable address or one without a host gives an empty name. When no monitor comes back,
    // nothing is armed and isChecking stays false.
    if (!reachability_) return;
    std::weak_ptr<WebSiteReachability> weak = selfAs<WebSiteReachability>();
    // Running before the first flags are handled, so that a report they give at once ends it.
    timeoutTimer_ = platform::Timer::scheduled(siteRequest_->timeoutInterval(), false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->report(kWebSiteReachabilityNotReachable);
    });
    uint32_t flags = 0;
    // When the flags cannot be read now, only the callback set below reports later.
    if (reachability_->getFlags(flags)) handleFlags(flags);
    reachability_->setCallback([weak](uint32_t changed) {
        if (auto self = weak.lock()) self->handleFlags(changed);
    });
    (void)reachability_->scheduleWithRunLoop(platform::RunLoop::current(), platform::RunLoop::kCommonModes);
}

void WebSiteReachability::stopChecking() {
    if (timeoutTimer_) timeoutTimer_->invalidate();
    timeoutTimer_ = nullptr;
    if (reachability_) {
        reachability_->setCallback({});
        reachability_->unscheduleFromRunLoop(platform::RunLoop::current(), platform::RunLoop::kCommonModes);
    }
    reachability_ = nullptr;
    // The silent cancel keeps a stopped check from reaching httpRequestDidFailWithError and
    // reporting not reachable.
    if (siteRequest_) siteRequest_->cancelWithoutDelegateMessage();
}

bool WebSiteReachability::networkConnectivityExists() {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    auto reachability =
        platform::reachability::NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&any));
    uint32_t flags = 0;
    return reachability && reachability->getFlags(flags) && (flags & kFlagReachable) != 0;
}

void WebSiteReachability::handleFlags(uint32_t flags) {
    // Not reachable is final for these flags: no HEAD request is tried.
    if ((flags & kFlagReachable) == 0) {
        report(kWebSiteReachabilityNotReachable);
        return;
    }
    const char* type =
        (flags & kFlagIsWWAN) ? kWebSiteReachabilityConnectionTypeWWAN : kWebSiteReachabilityConnectionTypeWiFi;
    // A change of flags while a HEAD request runs restarts it quietly, so the earlier request
    // cannot report a stale type.
    siteRequest_->cancelWithoutDelegateMessage();
    siteRequest_->setSessionInfo(platform::Value(type));
    // No site address, or a request that refuses to start, makes the flags' connection type the
    // report without confirming it.
    if (siteURL_.empty() || !siteRequest_->performMethod("HEAD", platform::net::Url::parse(siteURL_), std::nullopt))
        report(type);
}

void WebSiteReachability::httpRequestDidComplete(WebHTTPRequest& request) {
    const platform::Value& type = request.sessionInfo();
    // Falls back to Wi-Fi when the session info holds no string.
    report(type.isString() ? type.str() : std::string(kWebSiteReachabilityConnectionTypeWiFi));
}

void WebSiteReachability::httpRequestDidFailWithError(WebHTTPRequest&, const platform::ErrorRef&) {
    report(kWebSiteReachabilityNotReachable);
}

void WebSiteReachability::report(const std::string& status) {
    if (timeoutTimer_) timeoutTimer_->invalidate();
    timeoutTimer_ = nullptr;
    if (status == lastStatus_) return;
    lastStatus_ = status;
    // Holds this object while the delegate runs, since the delegate may drop the last other
    // reference.
    const auto keep = selfAs<WebSiteReachability>();
    auto delegate = delegate_.lock();
    if (!delegate) return;
    if (status == kWebSiteReachabilityNotReachable) delegate->reachabilitySiteIsNotAvailable(*this, siteURL_);
    else delegate->reachabilitySiteIsAvailable(*this, siteURL_, status);
}

}  // namespace sns::clients::flickr
