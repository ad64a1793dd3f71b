#pragma once
// FacebookDialog: one of the platform's web dialogs (the feed dialog, the login page) in a
// framed overlay on the key window: a web view, a close button and a spinner, popping in with
// a bounce, turned with the status bar and following the keyboard.
//
// Navigation: an "fbconnect:" address is never loaded. "fbconnect://cancel" (known by host and
// path) with "error_code" dismisses the dialog with that error (domain "facebookErrDomain",
// {"error_msg": text}), without one it is a cancel; any other "fbconnect:" address is a success. The dialog's own
// pages load in place; a tapped link opens in the system browser (unless the delegate says no)
// and the dialog stays. A load error dismisses the dialog with it, except an interrupted frame
// (WebKitErrorDomain 102), which is what refusing a redirect gives.
// Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIOrientation.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWebView.h"

namespace platform::ui {
class UIActivityIndicatorView;
class UIButton;
}  // namespace platform::ui

namespace sns::clients::facebook {

class FacebookDialog;

inline constexpr const char* kFacebookRedirectURL = "fbconnect://success";
inline constexpr const char* kFacebookCancelURL = "fbconnect://cancel";

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class FacebookDialogDelegate {
public:
    virtual ~FacebookDialogDelegate() = default;
    virtual void dialogDidComplete(FacebookDialog&) {}
    virtual void dialogCompleteWithUrl(const std::string& /*url*/) {}
    virtual void dialogDidNotCompleteWithUrl(const std::string& /*url*/) {}
    virtual void dialogDidNotComplete(FacebookDialog&) {}
    virtual void dialogDidFailWithError(FacebookDialog&, const platform::ErrorRef&) {}
    virtual bool dialogShouldOpenURLInExternalBrowser(FacebookDialog&, const std::string& /*url*/) { return true; }
};

class FacebookDialog : public platform::ui::UIView, public platform::ui::UIWebViewDelegate {
public:
    // initWithURL:params:delegate:
    static std::shared_ptr<FacebookDialog> create(std::string serverURL, platform::DictRef params,
                                                  const platform::ObjectRef& delegate);
    void initWithFrame(const platform::ui::CGRect& frame) override;
    ~FacebookDialog() override;

    // "<base>?name=value&..." with the values escaped; the base alone without parameters.
    static std::string generateURL(const std::string& baseURL, const platform::DictRef& params);

    void show();
    void load();
    void loadURL(const std::string& url, const platform::DictRef& getParams);
    void dismissWithSuccess(bool success, bool animated);
    void dismissWithError(const platform::ErrorRef& error, bool animated);
    // The close button.
    void cancel();
    virtual void dialogDidSucceed(const std::string& url);
    virtual void dialogDidCancel(const std::string& url);
    virtual void dialogWillAppear() {}
    virtual void dialogWillDisappear() {}

    bool webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView, const platform::ui::WebRequest& request,
                                           platform::ui::UIWebViewNavigationType type) override;
    void webViewDidFinishLoad(platform::ui::UIWebView& webView) override;
    void webViewDidFailLoadWithError(platform::ui::UIWebView& webView, const platform::ErrorRef& error) override;

    void drawRect(const platform::ui::CGRect& rect) override;

    const platform::DictRef& params() const noexcept { return params_; }
    const std::string& serverURL() const noexcept { return serverURL_; }
    const std::string& loadingURL() const noexcept { return loadingURL_; }
    const std::shared_ptr<platform::ui::UIWebView>& webView() const noexcept { return webView_; }
    const std::shared_ptr<platform::ui::UIButton>& closeButton() const noexcept { return closeButton_; }
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& spinner() const noexcept { return spinner_; }
    bool isShowingKeyboard() const noexcept { return showingKeyboard_; }
    std::shared_ptr<platform::Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }

    std::string className() const override { return "FacebookDialog"; }

protected:
    // What initWithURL:params:delegate: sets, for the subclasses' own initialisers.
    void configure(std::string serverURL, platform::DictRef params, const platform::ObjectRef& delegate);
    FacebookDialogDelegate* role(std::shared_ptr<platform::Object>& holder) const;
    // Whether a load error is no failure of the dialog.
    virtual bool ignoresLoadError(const platform::ErrorRef& error) const;
    // A load error that counts, or the cancel address with an error code: the dialog goes with
    // the error.
    virtual void failWithError(const platform::ErrorRef& error);

private:
    void sizeToFitOrientation(bool transform);
    platform::ui::CGAffineTransform transformForOrientation() const;
    void bounce(size_t step);
    void deviceOrientationDidChange();
    void keyboardWillShow();
    void keyboardWillHide();
    void dismiss(bool animated);
    void postDismissCleanup();
    bool wasTappedLinkOpenedOutside(const std::string& url, platform::ui::UIWebViewNavigationType type);

    std::weak_ptr<platform::Object> delegate_;
    platform::DictRef params_;
    std::string serverURL_;
    std::string loadingURL_;
    std::shared_ptr<platform::ui::UIWebView> webView_;
    std::shared_ptr<platform::ui::UIButton> closeButton_;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> spinner_;
    platform::ui::UIInterfaceOrientation orientation_ = platform::ui::UIInterfaceOrientationPortrait;
    bool showingKeyboard_ = false;
    bool dismissed_ = false;
    platform::NotificationCenter::Token orientationToken_;
    platform::NotificationCenter::Token keyboardShowToken_;
    platform::NotificationCenter::Token keyboardHideToken_;
};

using FacebookDialogRef = std::shared_ptr<FacebookDialog>;

}  // namespace sns::clients::facebook
