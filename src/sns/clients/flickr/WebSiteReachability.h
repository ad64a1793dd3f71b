#pragma once
// WebSiteReachability: watches the network's reachability of a site and confirms it with a HEAD
// request to the site, telling a delegate when the site becomes available (over Wi-Fi or the
// mobile network) or not. A check that neither confirms nor fails within the site request's
// time-out counts as not available. Reports come only on a change of status. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"
#include "platform/network/Url.h"
#include "platform/reachability/NetworkReachability.h"
#include "src/sns/clients/flickr/WebHTTPRequest.h"

namespace sns::clients::flickr {

class WebSiteReachability;

inline constexpr const char* kWebSiteReachabilityConnectionTypeWiFi = "WebSiteReachabilityConnectionTypeWiFi";
inline constexpr const char* kWebSiteReachabilityConnectionTypeWWAN = "WebSiteReachabilityConnectionTypeWWAN";
inline constexpr const char* kWebSiteReachabilityNotReachable = "WebSiteReachabilityNotReachable";
inline constexpr const char* kWebSiteReachabilityDefaultSite = "https://www.flickr.com/";

// The delegate's operations, each with an empty default.
class WebSiteReachabilityDelegate {
public:
    virtual ~WebSiteReachabilityDelegate() = default;
    virtual void reachabilitySiteIsAvailable(WebSiteReachability&, const std::string& /*site*/,
                                             const std::string& /*connectionType*/) {}
    virtual void reachabilitySiteIsNotAvailable(WebSiteReachability&, const std::string& /*site*/) {}
};

class WebSiteReachability : public platform::Object, public WebHTTPRequestDelegate {
public:
    static std::shared_ptr<WebSiteReachability> create();
    ~WebSiteReachability() override;

    void startChecking();
    void stopChecking();
    bool isChecking() const { return reachability_ != nullptr; }
    // Whether the any-address (0.0.0.0) is reachable.
    static bool networkConnectivityExists();

    void setDelegate(const std::shared_ptr<WebSiteReachabilityDelegate>& delegate) { delegate_ = delegate; }
    const std::string& siteURL() const noexcept { return siteURL_; }
    void setSiteURL(std::string url) { siteURL_ = std::move(url); }
    double timeoutInterval() const { return siteRequest_->timeoutInterval(); }
    void setTimeoutInterval(double seconds) { siteRequest_->setTimeoutInterval(seconds); }
    const std::string& lastStatus() const noexcept { return lastStatus_; }

    void httpRequestDidComplete(WebHTTPRequest& request) override;
    void httpRequestDidFailWithError(WebHTTPRequest& request, const platform::ErrorRef& error) override;

    std::string className() const override { return "WebSiteReachability"; }

private:
    WebSiteReachability() = default;
    void handleFlags(uint32_t flags);
    void report(const std::string& status);

    std::weak_ptr<WebSiteReachabilityDelegate> delegate_;
    std::string siteURL_ = kWebSiteReachabilityDefaultSite;
    WebHTTPRequestRef siteRequest_;
    platform::reachability::NetworkReachabilityRef reachability_;
    platform::TimerRef timeoutTimer_;
    std::string lastStatus_;
};

}  // namespace sns::clients::flickr
