/*
 * Shows a Renren web page, either the OAuth login or a widget dialog, inside a navigation screen,
 * and turns its navigation into one outcome for its delegate. create stores the address and
 * parameters; show loads the page, lays out the view, presents it and subscribes to orientation
 * and keyboard notifications. Each navigation is checked against the callback page: an error there
 * cancels, a submitted form carrying success or a token finishes, and clicked links go to the
 * system. report delivers at most one outcome, after which dialogDidSucceed and dismissWithError
 * return at once.
 */
#include "src/sns/clients/renren/RenrenDialog.h"

#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "platform/security/CredentialText.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/sns/clients/renren/Renren.h"
#include "src/sns/clients/renren/RenrenError.h"
#include "src/sns/clients/renren/RenrenGlobalStyle.h"
#include "src/sns/clients/renren/RenrenUtility.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"

namespace sns::clients::renren {

using namespace platform::ui;
using platform::Value;

namespace {

constexpr CGFloat kRenrenDialogWebSize = 480;

constexpr const char* kRenrenLandscapeScript = "document.body.setAttribute('orientation', 90);";
constexpr const char* kRenrenPortraitScript = "document.body.removeAttribute('orientation');";

// Only portrait and landscape orientations count; anything else, such as an unknown orientation,
// leaves the dialog as it is.
bool renrenDialogFollows(UIInterfaceOrientation orientation) {
    return UIInterfaceOrientationIsPortrait(orientation) || UIInterfaceOrientationIsLandscape(orientation);
}

// Scheme and host in lower case, the path as written.
std::string renrenDialogIdentity(const std::string& address) {
    const auto url = platform::net::Url::parse(address);
    if (!url || !url->isAbsolute()) return {};
    return url->schemeLower() + "://" + platform::utf::asciiLower(url->host().value_or("")) + url->path();
}

// The fragment's pairs, or the query's when there is no fragment.
platform::DictRef renrenDialogParameters(const std::string& address) {
    const auto url = platform::net::Url::parse(address);
    if (!url) return platform::Dictionary::make();
    // The implicit grant returns its token in the fragment, so the fragment wins even when a query
    // is present; an empty fragment still hides the query.
    if (url->fragment()) return RenrenUtility::parseURLParams(*url->fragment());
    return RenrenUtility::parseURLParams(url->query().value_or(""));
}

// The screen the root screen presents (or the root itself): of the key window when it has a
// root screen, else of the first window.
std::shared_ptr<UIViewController> renrenDialogPresenter() {
    auto application = UIApplication::sharedApplication();
    std::shared_ptr<UIViewController> root;
    // dynamic_pointer_cast leaves root null when the key window's root is not a view controller,
    // so the first-window fallback applies then too.
    if (auto key = application->keyWindow())
        root = std::dynamic_pointer_cast<UIViewController>(key->rootViewController());
    const auto windows = application->windows();
    if (!root && !windows.empty())
        root = std::dynamic_pointer_cast<UIViewController>(windows.front()->rootViewController());
    if (!root) return nullptr;
    auto presented = root->presentedViewController();
    // Only one level is followed: the screen the root presents, not any screen that one presents
    // in turn.
    return presented ? presented : root;
}

}  // namespace

std::shared_ptr<RenrenDialog> RenrenDialog::create(std::string serverURL, platform::DictRef params,
                                                   const platform::ObjectRef& delegate) {
    auto dialog = make<RenrenDialog>(CGRectZero);
    dialog->serverURL_ = std::move(serverURL);
    // A null dictionary is replaced so params_ can always take keys afterwards.
    dialog->params_ = params ? std::move(params) : platform::Dictionary::make();
    const Value ua = sharing::setting("renrenUaKey");
    // "ua" is always set: empty when the configuration has no "renrenUaKey", otherwise the value's
    // description, so a non-string setting is sent in its text form.
    dialog->params_->set("ua", ua.isNil() ? std::string() : ua.description());
    dialog->delegate_ = delegate;
    return dialog;
}

void RenrenDialog::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    // The web view starts as a fixed 480-point square; show and sizeToFitOrientation later fit it
    // to the view's bounds.
    webView_ = UIWebView::create(CGRectMake(0, 0, kRenrenDialogWebSize, kRenrenDialogWebSize));
    webView_->setBackgroundColor(RenrenGlobalStyle::renrenPageColor());
    webView_->setDelegate(selfAs<RenrenDialog>());
    addSubview(webView_);
    spinner_ = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhiteLarge);
    addSubview(spinner_);
    cancelButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    cancelButton_->setTitle("取消", UIControlStateNormal);
    cancelButton_->setBackgroundColor(UIColor::colorWithWhite(0, 0.7));
    cancelButton_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(24));
    cancelButton_->addTarget(TargetAction(selfAs<RenrenDialog>(), &RenrenDialog::cancel), UIControlEventTouchUpInside);
    addSubview(cancelButton_);
    modalBackgroundView_ = UIView::create(CGRectZero);
}

// The dialog counts as the login dialog only when serverURL_ equals the OAuth authorize address
// character for character; any other address reports through widgetDialogWithOperateType.
bool RenrenDialog::isAuthDialog() const { return serverURL_ == Renren::graphURL() + "/oauth/authorize"; }

bool RenrenDialog::isCallback(const std::string& address) const {
    const std::string callback = renrenDialogIdentity(Renren::widgetURL() + "/callback.html");
    // Both identities are empty for unparseable addresses, so an empty callback identity must
    // never match.
    return !callback.empty() && renrenDialogIdentity(address) == callback;
}

// ---- showing ----

void RenrenDialog::show() {
    // Loading starts before layout. The fixed 320 by 480 frame set below then replaces the size
    // sizeToFitOrientation just gave, and the web view is fitted to it again.
    load();
    sizeToFitOrientation(false);
    spinner_->setCenter(webView_->center());
    spinner_->startAnimating();
    cancelButton_->setHidden(false);
    cancelButton_->setFrame(CGRectMake(0, 0, 320, 44));
    setFrame(CGRectMake(0, 0, 320, 480));
    webView_->setFrame(bounds());
    // The screen is presented first and the notifications are subscribed to after, so nothing from
    // before presentation is seen.
    dialogWillAppear();
    observe();
}

void RenrenDialog::sizeToFitOrientation(bool turn) {
    // The rotation is cleared first so bounds and centre are set unrotated; the transform for the
    // new orientation goes on afterwards.
    if (turn) setTransform(CGAffineTransformIdentity);
    orientation_ = UIApplication::sharedApplication()->statusBarOrientation();
    const CGRect frame = UIScreen::mainScreen()->applicationFrame();
    CGSize size = frame.size;
    // In landscape the sides swap: a 320 by 460 application frame gives bounds of 460 by 320.
    if (UIInterfaceOrientationIsLandscape(orientation_)) std::swap(size.width, size.height);
    setBounds(CGRectMake(0, 0, size.width, size.height));
    setCenter(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    if (turn) setTransform(renrenDialogRotation(orientation_));
    webView_->setFrame(bounds());
}

// The page learns its orientation through the body's orientation attribute, set to 90 in landscape
// and removed in portrait; the script's result is ignored.
void RenrenDialog::tellPageOrientation() {
    (void)webView_->stringByEvaluatingJavaScriptFromString(
        UIInterfaceOrientationIsLandscape(orientation_) ? kRenrenLandscapeScript : kRenrenPortraitScript);
}

void RenrenDialog::observe() {
    // The observers hold only a weak reference, so a notification after the dialog is gone does
    // nothing; dismiss removes the tokens.
    const std::weak_ptr<RenrenDialog> weak = selfAs<RenrenDialog>();
    auto& center = platform::NotificationCenter::defaultCenter();
    orientationToken_ =
        center.addObserver(UIDeviceOrientationDidChangeNotification, nullptr, [weak](const platform::Notification&) {
            if (auto dialog = weak.lock()) dialog->deviceOrientationDidChange();
        });
    keyboardShowToken_ =
        center.addObserver(UIKeyboardWillShowNotification, nullptr, [weak](const platform::Notification&) {
            if (auto dialog = weak.lock()) dialog->keyboardWillShow();
        });
    keyboardHideToken_ =
        center.addObserver(UIKeyboardWillHideNotification, nullptr, [weak](const platform::Notification&) {
            if (auto dialog = weak.lock()) dialog->keyboardWillHide();
        });
}

void RenrenDialog::deviceOrientationDidChange() {
    const UIInterfaceOrientation now = UIApplication::sharedApplication()->statusBarOrientation();
    // While the keyboard is up a turn is ignored and orientation_ keeps its old value, so only a
    // later notification with a differing orientation picks it up.
    if (showingKeyboard_ || now == orientation_ || !renrenDialogFollows(now)) return;
    orientation_ = now;
    tellPageOrientation();
    const std::weak_ptr<RenrenDialog> weak = selfAs<RenrenDialog>();
    // The page is told first; the view is then resized and rotated within the status bar's own
    // rotation duration.
    UIView::animateWithDuration(UIApplication::sharedApplication()->statusBarOrientationAnimationDuration(), [weak] {
        if (auto dialog = weak.lock()) dialog->sizeToFitOrientation(true);
    });
}

// On a phone in landscape the keyboard covers most of the page: the web view is laid out
// again as it comes and goes.
void RenrenDialog::keyboardWillShow() {
    showingKeyboard_ = true;
    // showingKeyboard_ is set even on a pad or in portrait, so rotations stay blocked there as
    // well.
    if (isPad() || !UIInterfaceOrientationIsLandscape(orientation_)) return;
    webScaleEnlarge_ = true;
    webView_->setFrame(bounds());
}

void RenrenDialog::keyboardWillHide() {
    showingKeyboard_ = false;
    if (isPad() || !UIInterfaceOrientationIsLandscape(orientation_)) return;
    webScaleEnlarge_ = false;
    webView_->setFrame(bounds());
}

void RenrenDialog::dialogWillAppear() {
    auto content = UIViewController::create();
    // The dialog view itself becomes the content screen's view, wrapped in the navigation
    // controller with a Cancel item on the left.
    content->setView(selfAs<RenrenDialog>());
    auto navigation = common::ext::XUINavigationController::create(content);
    content->navigationItem()->setLeftBarButtonItem(common::ext::createBarButtonItem(
        NSLocalizedString("Cancel"), TargetAction(selfAs<RenrenDialog>(), &RenrenDialog::goback)));
    content->setTitle("绑定人人网");
    // controller_ is held weakly (goback locks it), so it may be gone once the screen is
    // dismissed.
    controller_ = navigation;
    // With no presenter nothing is shown, yet the page still loads and the observers are still
    // set.
    if (auto presenter = renrenDialogPresenter()) presenter->presentViewController(navigation, true);
}

void RenrenDialog::load() { loadURL(serverURL_, params_); }

void RenrenDialog::loadURL(const std::string& url, const platform::DictRef& getParams) {
    // The parameters are encoded into the address; the log shows only the transport policy's
    // loggable form of it.
    loadingURL_ = RenrenUtility::generateURL(url, getParams);
    platform::logf("RenrenDialog start load URL: %@", services::ServiceTransportPolicy::loggableURL(loadingURL_));
    webView_->loadRequest(WebRequest{loadingURL_});
}

// ---- navigation ----

bool RenrenDialog::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request,
                                                     UIWebViewNavigationType type) {
    // Parameters are read only for the callback page, so an "error" pair on any other page never
    // cancels.
    const bool callback = isCallback(request.url);
    const platform::DictRef params = callback ? renrenDialogParameters(request.url) : platform::Dictionary::make();
    if (params->has("error")) {
        platform::logf("%@", params->get("error_description"));
        dialogDidCancel();
        return false;
    }
    // Clicked links are handed to the system and refused here. This runs after the error check but
    // before success is looked for.
    if (type == UIWebViewNavigationTypeLinkClicked) {
        (void)UIApplication::sharedApplication()->openURL(request.url);
        return false;
    }
    // Success needs the callback address, a form submission, and either flag=success or an
    // access_token. The navigation is still allowed after dialogDidSucceed has reported.
    if (callback && type == UIWebViewNavigationTypeFormSubmitted &&
        (params->get("flag") == Value("success") || params->has("access_token")))
        dialogDidSucceed(request.url);
    return true;
}

// The spinner and cancel button hide once a load finishes, and the page is told its orientation
// after every finished load.
void RenrenDialog::webViewDidFinishLoad(UIWebView&) {
    spinner_->stopAnimating();
    spinner_->setHidden(true);
    cancelButton_->setHidden(true);
    tellPageOrientation();
}

void RenrenDialog::webViewDidFailLoadWithError(UIWebView&, const platform::ErrorRef& error) {
    // A null error or an interrupted frame load is not taken as a failure; any other error ends
    // the dialog with outcome 1.
    if (!error || (error->domain() == platform::ui::kWebKitErrorDomain &&
                   error->code() == platform::ui::kWebKitErrorFrameLoadInterrupted))
        return;
    dismissWithError(error, true);
}

// ---- outcomes ----

void RenrenDialog::report(int operateType) {
    // reported_ makes the outcome one-shot: a second success, failure or cancel never reaches the
    // delegate.
    if (reported_) return;
    reported_ = true;
    // keep holds the dialog alive while the delegate runs, in case the delegate drops its last
    // reference.
    const auto keep = selfAs<RenrenDialog>();
    const platform::ObjectRef holder = delegate_.lock();
    auto* d = dynamic_cast<RenrenDialogDelegate*>(holder.get());
    // Without a live delegate implementing RenrenDialogDelegate the outcome is dropped, yet
    // reported_ is already set, so no later outcome is delivered either.
    if (!d) return;
    if (isAuthDialog()) d->authDialogWithOperateType(*this, operateType);
    else d->widgetDialogWithOperateType(*this, operateType);
}

void RenrenDialog::dialogDidSucceed(const std::string& url) {
    if (reported_) return;
    const auto keep = selfAs<RenrenDialog>();
    // The dialog is dismissed before the token is checked, so a rejected token still closes it,
    // and dialogDidCancel then dismisses once more.
    dismiss(true);
    if (!isAuthDialog()) {
        widgetDialogDidSucceed(url);
        return;
    }
    const auto token = RenrenUtility::getValueStringFromUrl(url, "access_token");
    // The token must be present, non-empty and accepted by credentialText; otherwise the login
    // reports as a cancel, not a failure.
    if (!token || token->empty() || !platform::security::credentialText(*token, "access_token")) {
        dialogDidCancel();
        return;
    }
    const auto expires = RenrenUtility::getValueStringFromUrl(url, "expires_in");
    // An absent expires_in reaches getDateFromString as nil. When no date comes back, the response
    // has no "expirationDate".
    const auto expiry = RenrenUtility::getDateFromString(expires ? Value(*expires) : Value());
    auto root = platform::Dictionary::make();
    root->set("token", *token);
    if (expiry) root->set("expirationDate", Value::date(*expiry));
    response_ = RenrenResponse::responseWithRootObject(Value(root));
    report(0);
}

void RenrenDialog::widgetDialogDidSucceed(const std::string& url) {
    const platform::DictRef params = renrenDialogParameters(url);
    // Without flag=success nothing is reported: the dialog is already dismissed and reported_
    // stays false.
    if (params->get("flag") != Value("success")) return;
    response_ = RenrenResponse::responseWithRootObject(Value(params));
    report(0);
}

void RenrenDialog::dismissWithError(const platform::ErrorRef& error, bool animated) {
    if (reported_) return;
    const auto keep = selfAs<RenrenDialog>();
    // The failure is reported before dismissing, so the delegate reads response_ while the dialog
    // is still on screen.
    response_ = RenrenResponse::responseWithError(RenrenError::errorWithNSError(error));
    report(1);
    dismiss(animated);
}

void RenrenDialog::dialogDidCancel() {
    const auto keep = selfAs<RenrenDialog>();
    // A cancel reaches the delegate only if nothing was reported before, but dismiss runs in any
    // case.
    report(2);
    dismiss(true);
}

void RenrenDialog::cancel() { dialogDidCancel(); }

void RenrenDialog::goback() {
    // goback only closes the navigation screen, without animation, and reports nothing; that is
    // why the navigation Cancel item gives the delegate no outcome.
    const auto controller = controller_.lock();
    if (controller && controller->presentingViewController())
        controller->presentingViewController()->dismissViewControllerAnimated(false);
}

void RenrenDialog::dismiss(bool animated) {
    const auto keep = selfAs<RenrenDialog>();
    // A dialog on its way out follows nothing more, also while it fades.
    orientationToken_.remove();
    keyboardShowToken_.remove();
    keyboardHideToken_.remove();
    goback();
    loadingURL_.clear();
    if (!animated) {
        cleanUp();
        return;
    }
    UIView::animateWithDuration(
        0.3, [keep] { keep->setAlpha(0); }, [keep](bool) { keep->cleanUp(); });
}

void RenrenDialog::cleanUp() {
    // Both the dialog and the modal background view are detached from whatever holds them.
    removeFromSuperview();
    modalBackgroundView_->removeFromSuperview();
}

}  // namespace sns::clients::renren
