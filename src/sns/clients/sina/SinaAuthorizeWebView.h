#pragma once
// SinaAuthorizeWebView: the provider's authorize page inside the application. It watches every
// navigation the page starts for the callback: the address whose scheme, host and path equal
// the redirect address's. The callback is never loaded. Its decoded "code", when its "state"
// is the one the grant sent, goes to the delegate; an "error" or "error_code" is the person's
// refusal; anything else at the callback address is a callback the grant did not ask for.
// Every other navigation loads as usual.
//
// A 320 x 480 view, clear, resizing with its superview: a panel holding a container holding
// the web view, each as large as the view, and a grey spinner at (160, 240) while a page
// loads. A page that fails shows its error for 3 s; the page stays. Addresses are logged as
// scheme, host and path only.
//
// Shown as a floating panel (show) instead, it goes into the key window (SinaPanelPresentation)
// laid out for the status bar: in portrait the panel at (10, 30) 300 x 440 holding the
// container at (10, 10) 280 x 420 and the page, the spinner at (160, 240); in landscape the
// view 480 x 320, the panel 460 x 280, the container and page 440 x 260, the spinner at
// (240, 160); it turns with the status bar while shown. hide removes it at once. Main thread
// only.
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIOrientation.h"
#include "platform/ui/UIWebView.h"

namespace platform::ui {
class UIActivityIndicatorView;
}

namespace sns::clients::sina {

class SinaAuthorizeWebView;

// The delegate's operations (held weakly, asked by dynamic_cast).
class SinaAuthorizeWebViewDelegate {
public:
    virtual ~SinaAuthorizeWebViewDelegate() = default;
    virtual void authorizeWebViewDidReceiveAuthorizeCode(SinaAuthorizeWebView& view, const std::string& code) = 0;
    // The person refused on the provider's page.
    virtual void authorizeWebViewDidReceiveRefusal(SinaAuthorizeWebView& /*view*/) {}
    // The callback without a code, or with a state the grant did not send.
    virtual void authorizeWebViewDidReceiveUnaskedCallback(SinaAuthorizeWebView& /*view*/) {}
};

class SinaAuthorizeWebView : public platform::ui::UIView, public platform::ui::UIWebViewDelegate {
public:
    static std::shared_ptr<SinaAuthorizeWebView> create();
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // The callback address and the state the grant sent.
    void setCallback(std::string redirectURI, std::string state);
    // Loads the page afresh (never from a cache), waiting up to 60 s.
    void loadRequestWithURL(const std::string& url);

    // The floating panel.
    void show(bool animated);
    void hide(bool animated);
    void onCloseButtonTouched();

    platform::ObjectRef delegate() const { return delegate_.lock(); }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }
    const std::shared_ptr<platform::ui::UIView>& panelView() const noexcept { return panelView_; }
    const std::shared_ptr<platform::ui::UIView>& containerView() const noexcept { return containerView_; }
    const std::shared_ptr<platform::ui::UIWebView>& webView() const noexcept { return webView_; }
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& indicatorView() const noexcept {
        return indicatorView_;
    }

    bool webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView, const platform::ui::WebRequest& request,
                                           platform::ui::UIWebViewNavigationType type) override;
    void webViewDidStartLoad(platform::ui::UIWebView& webView) override;
    void webViewDidFinishLoad(platform::ui::UIWebView& webView) override;
    void webViewDidFailLoadWithError(platform::ui::UIWebView& webView, const platform::ErrorRef& error) override;

    std::string className() const override { return "SinaAuthorizeWebView"; }

private:
    bool isCallback(const std::string& address) const;
    void layoutFloating(platform::ui::UIInterfaceOrientation orientation);
    void takeCallback(const std::string& address);

    std::weak_ptr<platform::Object> delegate_;
    std::shared_ptr<platform::ui::UIView> panelView_, containerView_;
    std::shared_ptr<platform::ui::UIWebView> webView_;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> indicatorView_;
    std::string redirectURI_, state_;
    // Once the callback came, the page's own ending (the refused load) is not shown.
    bool callbackTaken_ = false;
    platform::NotificationCenter::Token orientationToken_;
    platform::ui::UIInterfaceOrientation previousOrientation_ = platform::ui::UIInterfaceOrientationPortrait;
};

}  // namespace sns::clients::sina
