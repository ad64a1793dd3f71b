#pragma once
// ShareFoursquareV2OAuthView: the check-in service's authorise page. Its view is the web view.
// A navigation to the sharer's callback address (same scheme, host and path) is never loaded:
// the token in its fragment goes to the sharer as a success; a fragment without a token, or
// with "error", is the person going back (cancelled); a provider's "error_code" is a failure.
// The page then lets go of the sharer. Every other navigation loads. A page that fails with a
// real error ends the flow as a failure; Cancel ends it as cancelled. Addresses are logged as
// scheme, host and path only. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"
#include "src/sns/connectorkit/ImplicitGrantWatcher.h"

namespace sns::services::foursquare {

class ShareFoursquareV2;

class ShareFoursquareV2OAuthView : public platform::ui::UIViewController, public platform::ui::UIWebViewDelegate {
public:
    // initWithURL:delegate:
    static std::shared_ptr<ShareFoursquareV2OAuthView> create(std::string pageURL,
                                                              const std::shared_ptr<ShareFoursquareV2>& delegate);

    void loadView() override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }
    void cancel();

    bool webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView, const platform::ui::WebRequest& request,
                                           platform::ui::UIWebViewNavigationType type) override;
    void webViewDidFailLoadWithError(platform::ui::UIWebView& webView, const platform::ErrorRef& error) override;

    const std::shared_ptr<platform::ui::UIWebView>& webView() const noexcept { return webView_; }
    std::shared_ptr<ShareFoursquareV2> delegate() const { return delegate_; }
    const std::string& pageURL() const noexcept { return pageURL_; }

    std::string className() const override { return "ShareFoursquareV2OAuthView"; }

private:
    void takeCallback(const ImplicitGrant& grant);

    std::string pageURL_;
    std::optional<ImplicitGrantWatcher> watcher_;
    std::shared_ptr<platform::ui::UIWebView> webView_;
    std::shared_ptr<ShareFoursquareV2> delegate_;
};

}  // namespace sns::services::foursquare
