#pragma once
// ShareOAuthView: the service's authorise page inside the application, between the first and
// the third leg of an OAuth 1.0 authorisation. Its view is the web view. It watches every
// navigation the page starts for the callback: an address whose scheme, host (in any letter
// case) and path equal the sharer's callback address's. The callback is never loaded: its
// query, split at "&" and "=" (pairs of exactly two parts, each decoded once), goes to the
// sharer as a success, and the page lets go of the sharer. Every other navigation loads.
//
// A page that fails with a real error ends the flow as a failure (a cancelled load, an
// interrupted frame and a missing file are not real errors); a page that shows a PIN instead
// of redirecting, on the host the configuration names ("twitterPinPageHost"), ends it with the
// framework's configuration error. Cancel ends it as cancelled. A small white spinner in the
// bar turns while a page loads. Addresses are logged as scheme, host and path only.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/network/Url.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"

namespace platform::ui {
class UIActivityIndicatorView;
}

namespace sns::sharing {

class ShareOAuthView;

// The page's delegate: who knows the callback address and hears the outcome (the OAuth sharer,
// and sharers with an authorise page of their own).
class ShareOAuthViewDelegate {
public:
    virtual ~ShareOAuthViewDelegate() = default;
    virtual const std::optional<platform::net::Url>& authorizeCallbackURL() const = 0;
    virtual void tokenAuthorizeViewDidFinish(ShareOAuthView& view, bool success, const platform::DictRef& queryParams,
                                             const platform::ErrorRef& error) = 0;
    virtual void tokenAuthorizeCancelledView(ShareOAuthView& view) = 0;
};

inline constexpr const char* kShareOAuthPinPageError =
    "Your ShareTwitter config is incorrect.  You must set your application type to Browser and define a callback "
    "url.  The callback address goes into the sharing configuration with the consumer key and secret.";

class ShareOAuthView : public platform::ui::UIViewController, public platform::ui::UIWebViewDelegate {
public:
    // initWithURL:delegate:
    static std::shared_ptr<ShareOAuthView> create(std::string pageURL,
                                                  std::shared_ptr<ShareOAuthViewDelegate> delegate);

    void loadView() override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }

    void cancel();
    void startSpinner();
    void stopSpinner();

    bool webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView, const platform::ui::WebRequest& request,
                                           platform::ui::UIWebViewNavigationType type) override;
    void webViewDidStartLoad(platform::ui::UIWebView& webView) override;
    void webViewDidFinishLoad(platform::ui::UIWebView& webView) override;
    void webViewDidFailLoadWithError(platform::ui::UIWebView& webView, const platform::ErrorRef& error) override;

    const std::shared_ptr<platform::ui::UIWebView>& webView() const noexcept { return webView_; }
    const std::shared_ptr<ShareOAuthViewDelegate>& delegate() const noexcept { return delegate_; }
    void setDelegate(std::shared_ptr<ShareOAuthViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& spinner() const noexcept { return spinner_; }
    const std::string& pageURL() const noexcept { return pageURL_; }

    std::string className() const override { return "ShareOAuthView"; }

protected:
    // The second phase of create: the Cancel button, the delegate, the page loading.
    void initWithURL(std::string pageURL, std::shared_ptr<ShareOAuthViewDelegate> delegate);
    // Whether the address is the end of the page's flow: by default the callback address.
    virtual bool isCallback(const std::string& address) const;
    // Hands the address's query to the sharer as a success and lets go of the sharer.
    void takeCallback(const std::string& address);

private:
    void fail(const platform::ErrorRef& error);

    std::string pageURL_;
    std::shared_ptr<platform::ui::UIWebView> webView_;
    std::shared_ptr<ShareOAuthViewDelegate> delegate_;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> spinner_;
};

}  // namespace sns::sharing
