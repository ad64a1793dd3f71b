#pragma once
// ShareVkontakteOAuthView: the service's authorise page for the implicit grant, inside the
// sharer. Its web view loads "<vkontakteURL>/oauth/authorize" with the application id, the
// scope, the blank page as redirect and a random "state". The redirect to the blank page is
// taken, never loaded: a token with a user id and the same state is stored and the login
// completes; a denial or another error closes the page without a report; a redirect whose
// state does not match, or that names no user, closes it and fails the login. A page that
// fails to load closes it (a cancelled load and an interrupted frame are no failures). No page
// address is logged: the redirect carries the token.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"
#include "src/sns/connectorkit/ImplicitGrantWatcher.h"

namespace sns::services::vkontakte {

class ShareVkontakte;

class ShareVkontakteOAuthView : public platform::ui::UIViewController, public platform::ui::UIWebViewDelegate {
public:
    static std::shared_ptr<ShareVkontakteOAuthView> create(std::string appID, std::shared_ptr<ShareVkontakte> delegate);

    // Makes the web view once and loads the authorise page; without an application id the
    // screen closes instead.
    void viewDidLoad() override;
    // Stops loading and lets go of the web view's delegate.
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }

    bool webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView, const platform::ui::WebRequest& request,
                                           platform::ui::UIWebViewNavigationType type) override;
    void webViewDidFailLoadWithError(platform::ui::UIWebView& webView, const platform::ErrorRef& error) override;

    const std::shared_ptr<ShareVkontakte>& delegate() const noexcept { return delegate_; }
    const std::shared_ptr<platform::ui::UIWebView>& vkWebView() const noexcept { return vkWebView_; }
    const std::string& appID() const noexcept { return appID_; }

    std::string className() const override { return "ShareVkontakteOAuthView"; }

private:
    void takeRedirect(const std::string& address);
    // Closes the presented screen once; the sharer is let go.
    void close();

    std::string appID_;
    std::shared_ptr<ShareVkontakte> delegate_;
    std::shared_ptr<platform::ui::UIWebView> vkWebView_;
    std::optional<ImplicitGrantWatcher> watcher_;
    bool closed_ = false;
};

}  // namespace sns::services::vkontakte
