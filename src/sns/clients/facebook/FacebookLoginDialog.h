#pragma once
// FacebookLoginDialog: the platform's login page ("oauth") in a dialog. It sends a random
// "state" with the page and takes the redirect to "fbconnect://success" only with that state:
// a token (with its expiry: now plus "expires_in", never for 0, none when absent) logs in; a
// redirect without a token, or "fbconnect://cancel" without an error code, is a cancel; a
// provider error, a redirect whose state does not match, the cancel address with an error
// code, or a page that fails to load (a cancelled load is no failure) is a failed login. Both
// addresses are known by scheme, host and path, and neither is loaded.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Secret.h"
#include "src/sns/clients/facebook/FacebookDialog.h"
#include "src/sns/connectorkit/ImplicitGrantWatcher.h"

namespace sns::clients::facebook {

// The login delegate's operations (the Facebook client).
class FacebookLoginDialogDelegate {
public:
    virtual ~FacebookLoginDialogDelegate() = default;
    // The token and its expiry (seconds since 1970; absent when the page gave none).
    virtual void fbDialogLogin(const platform::Secret& token, std::optional<double> expirationDate) = 0;
    virtual void fbDialogNotLogin(bool cancelled) = 0;
};

class FacebookLoginDialog : public FacebookDialog {
public:
    // initWithURL:loginParams:delegate: (the parameters gain "state").
    static std::shared_ptr<FacebookLoginDialog> create(
        std::string loginURL, const platform::DictRef& loginParams,
        const std::shared_ptr<FacebookLoginDialogDelegate>& loginDelegate);

    bool webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView, const platform::ui::WebRequest& request,
                                           platform::ui::UIWebViewNavigationType type) override;
    void dialogDidSucceed(const std::string& url) override;
    void dialogDidCancel(const std::string& url) override;

    const services::ImplicitGrantWatcher& watcher() const noexcept { return *watcher_; }
    std::string className() const override { return "FacebookLoginDialog"; }

protected:
    bool ignoresLoadError(const platform::ErrorRef& error) const override;
    void failWithError(const platform::ErrorRef& error) override;

private:
    void notLogin(bool cancelled);

    std::weak_ptr<FacebookLoginDialogDelegate> loginDelegate_;
    std::optional<services::ImplicitGrantWatcher> watcher_;
};

}  // namespace sns::clients::facebook
