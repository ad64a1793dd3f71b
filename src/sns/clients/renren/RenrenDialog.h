#pragma once
// RenrenDialog: the Renren login page (or a widget dialog) in a web view, presented in its own
// navigation controller over the screen it started from. It takes a result only from the
// widget address's "/callback.html" (scheme, host and path): with "error" it is a cancel (also
// when a token came along); reached by a submitted form with "access_token" (or "flag"
// "success") it is the login, whose token and expiry go to the receiver as the response root
// {"token", "expirationDate"}, or, for a widget dialog with "flag" "success", the callback's
// pairs. A tapped link opens outside the application. A load failure other than the dialog's
// own interruption (WebKitErrorDomain 102) is a failure. One outcome per dialog: 0 success,
// 1 failure, 2 cancel, told as authDialog (the graph's "/oauth/authorize") or widgetDialog.
// While shown it follows the interface orientation (the page told of landscape, the dialog
// turned), except while the keyboard is up. No address with a token is logged. Main thread
// only.
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIOrientation.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWebView.h"
#include "src/sns/clients/renren/RenrenResponse.h"

namespace platform::ui {
class UIActivityIndicatorView;
class UIButton;
class UINavigationController;
}  // namespace platform::ui

namespace sns::clients::renren {

class RenrenDialog;

// The receiver of the outcome (held weakly, asked by dynamic_cast).
class RenrenDialogDelegate {
public:
    virtual ~RenrenDialogDelegate() = default;
    virtual void authDialogWithOperateType(RenrenDialog& dialog, int operateType) = 0;
    virtual void widgetDialogWithOperateType(RenrenDialog& dialog, int operateType) = 0;
};

class RenrenDialog : public platform::ui::UIView, public platform::ui::UIWebViewDelegate {
public:
    // The parameters get "ua", the client's key ("renrenUaKey").
    static std::shared_ptr<RenrenDialog> create(std::string serverURL, platform::DictRef params,
                                                const platform::ObjectRef& delegate);
    void initWithFrame(const platform::ui::CGRect& frame) override;

    void show();
    // The dialog's own address with its parameters.
    void load();
    // `url` with `getParams` as its query (generateURL), kept as the address being loaded.
    void loadURL(const std::string& url, const platform::DictRef& getParams);
    void dismiss(bool animated);
    void dismissWithError(const platform::ErrorRef& error, bool animated);
    void dialogDidSucceed(const std::string& url);
    void dialogDidCancel();
    void cancel();
    void goback();
    bool isAuthDialog() const;

    // The interface orientation changed: unless the keyboard is up, a new one is told to the
    // page and the dialog turned to it within the status bar's rotation.
    void deviceOrientationDidChange();
    void keyboardWillShow();
    void keyboardWillHide();

    bool webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView, const platform::ui::WebRequest& request,
                                           platform::ui::UIWebViewNavigationType type) override;
    void webViewDidFinishLoad(platform::ui::UIWebView& webView) override;
    void webViewDidFailLoadWithError(platform::ui::UIWebView& webView, const platform::ErrorRef& error) override;

    const RenrenResponseRef& response() const noexcept { return response_; }
    const platform::DictRef& params() const noexcept { return params_; }
    const std::string& serverURL() const noexcept { return serverURL_; }
    const std::string& loadingURL() const noexcept { return loadingURL_; }
    const std::shared_ptr<platform::ui::UIWebView>& webView() const noexcept { return webView_; }
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& spinner() const noexcept { return spinner_; }
    const std::shared_ptr<platform::ui::UIButton>& cancelButton() const noexcept { return cancelButton_; }
    platform::ui::UIInterfaceOrientation orientation() const noexcept { return orientation_; }
    bool showingKeyboard() const noexcept { return showingKeyboard_; }
    bool webScaleEnlarge() const noexcept { return webScaleEnlarge_; }
    // The navigation controller presenting the dialog, while it does.
    std::shared_ptr<platform::ui::UINavigationController> controller() const { return controller_.lock(); }

    std::string className() const override { return "RenrenDialog"; }

private:
    bool isCallback(const std::string& address) const;
    void widgetDialogDidSucceed(const std::string& url);
    void report(int operateType);
    void dialogWillAppear();
    void cleanUp();
    // Sizes the dialog to the application frame for the status bar's orientation (turned when
    // `turn`) and lays the web view out inside it.
    void sizeToFitOrientation(bool turn);
    void tellPageOrientation();
    void observe();

    std::weak_ptr<platform::Object> delegate_;
    platform::DictRef params_;
    std::string serverURL_, loadingURL_;
    std::shared_ptr<platform::ui::UIWebView> webView_;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> spinner_;
    std::shared_ptr<platform::ui::UIButton> cancelButton_;
    std::shared_ptr<platform::ui::UIView> modalBackgroundView_;
    // The presenting screen owns it (and through it this dialog).
    std::weak_ptr<platform::ui::UINavigationController> controller_;
    RenrenResponseRef response_;
    // An outcome went out: later loads and failures of the page change nothing.
    bool reported_ = false;
    platform::ui::UIInterfaceOrientation orientation_ = platform::ui::UIInterfaceOrientationPortrait;
    bool showingKeyboard_ = false;
    bool webScaleEnlarge_ = false;
    platform::NotificationCenter::Token orientationToken_, keyboardShowToken_, keyboardHideToken_;
};

}  // namespace sns::clients::renren
