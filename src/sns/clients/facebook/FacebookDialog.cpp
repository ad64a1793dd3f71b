/*
 * Builds, shows, steers and dismisses the framed web dialog. create makes a zero-sized view and
 * stores the address, parameters and weak delegate; show loads the page, sizes the view to the
 * screen, puts it on the host window, bounces it in and subscribes to orientation and keyboard
 * notifications. Every navigation passes through webViewShouldStartLoadWithRequest, which sends
 * "fbconnect:" addresses to dialogDidSucceed, dialogDidCancel or failWithError. Each of these ends
 * in dismissWithSuccess or dismissWithError, where dismissed_ lets only the first dismissal reach
 * the delegate. dismiss then fades the view out, and postDismissCleanup drops the observers and
 * the web view's delegate and leaves the window.
 */
#include "src/sns/clients/facebook/FacebookDialog.h"

#include <cmath>

#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "src/sns/clients/facebook/FacebookRequest.h"
#include "src/sns/connectorkit/ServiceEscapes.h"
#include "src/sns/connectorkit/ServiceParameters.h"

namespace sns::clients::facebook {

using namespace platform::ui;

namespace {

// drawRect paints the whole bounds grey, then the area 10 points inside them white. The web view's
// 11-point inset places it one point within that white area.
constexpr CGFloat kFacebookBorderWidth = 10;
constexpr CGFloat kFacebookCloseSize = 29;
constexpr CGFloat kFacebookCloseOrigin = 2;
constexpr CGFloat kFacebookWebInset = 11;
// Only on a phone in landscape: the web view grows by this much on every side while the keyboard
// shows and shrinks back when it hides.
constexpr CGFloat kFacebookKeyboardGrowth = 10;
// On a tablet the dialog takes this share of the application frame in each dimension. For example,
// 768 x 1004 gives floor(460.8) = 460 by floor(602.4) = 602.
constexpr double kFacebookTabletShare = 0.6;
constexpr double kFacebookFadeSeconds = 0.3;

struct FacebookBounceStep {
    double seconds, scale;
};
// show starts the view at scale 0.001. It then animates to 1.1 over 0.2 s, to 0.9 over 0.15 s and
// to 1.0 over 0.15 s, and each step's completion starts the next.
constexpr FacebookBounceStep kFacebookBounceSteps[] = {{0.2, 1.1}, {0.15, 0.9}, {0.15, 1.0}};
constexpr double kFacebookBounceStartScale = 0.001;

// "fbconnect://cancel", known by its host and path like every other redirect.
bool facebookIsCancelAddress(const platform::net::Url& url) {
    return platform::utf::asciiLower(url.host().value_or("")) == "cancel" && (url.path().empty() || url.path() == "/");
}

// The address's query (else its fragment) as decoded values; a piece that does not read is skipped.
platform::DictRef facebookAddressValues(const platform::net::Url& url) {
    // A query that is present, even an empty one, wins, so the fragment is read only when there is
    // no query at all.
    const std::string text = url.query() ? *url.query() : url.fragment().value_or("");
    const auto values = services::parseServiceParameters(text, {.unescapeValues = true});
    // When the text does not parse at all, the result is an empty dictionary, so the caller needs
    // no null check and treats the address as a plain cancel.
    return values ? *values : platform::Dictionary::make();
}

// The key window, else the first window. With no window at all, show still runs but adds the
// dialog nowhere.
std::shared_ptr<UIWindow> facebookHostWindow() {
    auto app = UIApplication::sharedApplication();
    if (auto key = app->keyWindow()) return key;
    const auto windows = app->windows();
    return windows.empty() ? nullptr : windows.front();
}

}  // namespace

std::shared_ptr<FacebookDialog> FacebookDialog::create(std::string serverURL, platform::DictRef params,
                                                       const platform::ObjectRef& delegate) {
    // The zero frame is replaced by sizeToFitOrientation in show.
    auto dialog = make<FacebookDialog>(CGRectZero);
    dialog->configure(std::move(serverURL), std::move(params), delegate);
    return dialog;
}

void FacebookDialog::configure(std::string serverURL, platform::DictRef params, const platform::ObjectRef& delegate) {
    serverURL_ = std::move(serverURL);
    params_ = std::move(params);
    delegate_ = delegate;
}

void FacebookDialog::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    setAutoresizesSubviews(true);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setContentMode(UIViewContentModeRedraw);

    // The 480 x 480 size is only a placeholder; show resets the frame from the dialog's bounds.
    webView_ = UIWebView::create(CGRectMake(kFacebookWebInset, kFacebookWebInset, 480, 480));
    // The web view calls back into the dialog. The destructor and postDismissCleanup both clear
    // this link so that no callback reaches a dialog that is gone.
    webView_->setDelegate(selfAs<FacebookDialog>());
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(webView_);

    closeButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    closeButton_->setImage(UIImage::imageNamed("FacebookDialog.bundle/images/close.png"), UIControlStateNormal);
    closeButton_->setTitleColor(UIColor::colorWithRed(167.0 / 255, 184.0 / 255, 216.0 / 255, 1), UIControlStateNormal);
    closeButton_->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
    closeButton_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
    // The close button leads to cancel, which reports a cancel with an empty address.
    closeButton_->addTarget(TargetAction(selfAs<FacebookDialog>(), &FacebookDialog::cancel),
                            UIControlEventTouchUpInside);
    closeButton_->setShowsTouchWhenHighlighted(true);
    closeButton_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(closeButton_);

    spinner_ = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleGray);
    spinner_->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin |
                                  UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    addSubview(spinner_);
}

FacebookDialog::~FacebookDialog() {
    // This covers a dialog destroyed without ever reaching postDismissCleanup.
    if (webView_) webView_->setDelegate(nullptr);
}

FacebookDialogDelegate* FacebookDialog::role(std::shared_ptr<platform::Object>& holder) const {
    // holder keeps the delegate alive for the caller's use of the pointer. The result is null when
    // the delegate is gone or does not implement FacebookDialogDelegate.
    holder = delegate_.lock();
    return dynamic_cast<FacebookDialogDelegate*>(holder.get());
}

std::string FacebookDialog::generateURL(const std::string& baseURL, const platform::DictRef& params) {
    // Keys are not escaped; each value's description is escaped with the Facebook serializer, in
    // the dictionary's iteration order. For example, base "…/dialog/feed" with {"display":
    // "touch"} gives "…/dialog/feed?display=touch".
    if (!params || params->empty()) return baseURL;
    std::string pairs;
    for (const auto& entry : *params) {
        if (!pairs.empty()) pairs += '&';
        pairs += entry.key + "=" +
                 services::serviceEscape(entry.value.description(), services::ServiceEscape::FacebookSerializer);
    }
    return baseURL + "?" + pairs;
}

// ---- showing ----

void FacebookDialog::load() { loadURL(serverURL_, params_); }

void FacebookDialog::loadURL(const std::string& url, const platform::DictRef& getParams) {
    // The address is remembered so wasTappedLinkOpenedOutside can recognise the dialog's own page;
    // dismiss clears it.
    loadingURL_ = generateURL(url, getParams);
    webView_->loadRequest(WebRequest{loadingURL_});
}

void FacebookDialog::show() {
    // keep holds the dialog during show; once added, the window's subview list holds it.
    const auto keep = selfAs<FacebookDialog>();
    load();
    // The frame is set without the rotation here, because the rotated and shrunken transform is
    // applied just below for the bounce.
    sizeToFitOrientation(false);
    const CGRect bounds = this->bounds();
    closeButton_->setFrame(
        CGRectMake(kFacebookCloseOrigin, kFacebookCloseOrigin, kFacebookCloseSize, kFacebookCloseSize));
    // The web view fills the bounds less 11 points on the left, right and top and 10 at the
    // bottom. For example, 320 x 460 bounds give a 298 x 439 web view at (11, 11).
    webView_->setFrame(CGRectMake(kFacebookWebInset, kFacebookWebInset, bounds.size.width - 2 * kFacebookWebInset,
                                  bounds.size.height - (2 * kFacebookWebInset - 1)));
    const CGRect web = webView_->frame();
    spinner_->setCenter(CGPointMake(web.origin.x + web.size.width / 2, web.origin.y + web.size.height / 2));
    spinner_->startAnimating();
    if (auto window = facebookHostWindow()) window->addSubview(keep);
    dialogWillAppear();
    setTransform(
        CGAffineTransformScale(transformForOrientation(), kFacebookBounceStartScale, kFacebookBounceStartScale));
    bounce(0);
    const std::weak_ptr<FacebookDialog> weak = keep;
    // Each observer captures only a weak pointer, so the notification centre never keeps the
    // dialog alive; postDismissCleanup removes all three tokens.
    orientationToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        UIDeviceOrientationDidChangeNotification, nullptr, [weak](const platform::Notification&) {
            if (auto dialog = weak.lock()) dialog->deviceOrientationDidChange();
        });
    keyboardShowToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        UIKeyboardWillShowNotification, nullptr, [weak](const platform::Notification&) {
            if (auto dialog = weak.lock()) dialog->keyboardWillShow();
        });
    keyboardHideToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        UIKeyboardWillHideNotification, nullptr, [weak](const platform::Notification&) {
            if (auto dialog = weak.lock()) dialog->keyboardWillHide();
        });
}

void FacebookDialog::bounce(size_t step) {
    // Past the last step the recursion stops, leaving the view at scale 1.0 under the
    // orientation's rotation.
    if (step >= std::size(kFacebookBounceSteps)) return;
    const FacebookBounceStep s = kFacebookBounceSteps[step];
    const std::weak_ptr<FacebookDialog> weak = selfAs<FacebookDialog>();
    UIView::animateWithDuration(
        s.seconds,
        [weak, s] {
            if (auto dialog = weak.lock())
                dialog->setTransform(CGAffineTransformScale(dialog->transformForOrientation(), s.scale, s.scale));
        },
        [weak, step](bool) {
            if (auto dialog = weak.lock()) dialog->bounce(step + 1);
        });
}

CGAffineTransform FacebookDialog::transformForOrientation() const {
    // The rotation matches the status bar orientation, so the overlay reads upright while drawn in
    // the window's portrait coordinates.
    switch (UIApplication::sharedApplication()->statusBarOrientation()) {
        case UIInterfaceOrientationPortraitUpsideDown: return CGAffineTransformMakeRotation(-M_PI);
        case UIInterfaceOrientationLandscapeLeft: return CGAffineTransformMakeRotation(M_PI / 2);
        case UIInterfaceOrientationLandscapeRight: return CGAffineTransformMakeRotation(M_PI * 1.5);
        default: return CGAffineTransformIdentity;
    }
}

void FacebookDialog::sizeToFitOrientation(bool transform) {
    // The transform is reset first because a view's frame is only meaningful under the identity
    // transform.
    if (transform) setTransform(CGAffineTransformIdentity);
    const CGRect frame = UIScreen::mainScreen()->applicationFrame();
    const CGPoint center = CGPointMake(frame.origin.x + std::ceil(frame.size.width / 2),
                                       frame.origin.y + std::ceil(frame.size.height / 2));
    const double share =
        UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? kFacebookTabletShare : 1;
    CGFloat width = std::floor(share * frame.size.width);
    CGFloat height = std::floor(share * frame.size.height);
    orientation_ = UIApplication::sharedApplication()->statusBarOrientation();
    // In landscape the sizes swap so that, once rotated by transformForOrientation, the view fills
    // the landscape shape. For example, 320 x 460 becomes 460 x 320 before the 90° turn.
    if (UIInterfaceOrientationIsLandscape(orientation_)) std::swap(width, height);
    setFrame(CGRectMake(0, 0, width, height));
    setCenter(center);
    if (transform) setTransform(transformForOrientation());
}

void FacebookDialog::deviceOrientationDidChange() {
    const auto device = UIDevice::currentDevice()->orientation();
    // Face-up, face-down and unknown device orientations are ignored. So is a change the status
    // bar has not followed, and any change while the keyboard is up.
    const bool followed = device == UIDeviceOrientationPortrait || device == UIDeviceOrientationPortraitUpsideDown ||
                          device == UIDeviceOrientationLandscapeLeft || device == UIDeviceOrientationLandscapeRight;
    const auto now = UIApplication::sharedApplication()->statusBarOrientation();
    if (!followed || now == orientation_ || showingKeyboard_) return;
    // The page is told about landscape through a body attribute, then the resize animates with the
    // status bar's own rotation duration.
    webView_->stringByEvaluatingJavaScriptFromString(UIInterfaceOrientationIsLandscape(now)
                                                         ? "document.body.setAttribute('orientation', 90);"
                                                         : "document.body.removeAttribute('orientation');");
    const std::weak_ptr<FacebookDialog> weak = selfAs<FacebookDialog>();
    UIView::animateWithDuration(UIApplication::sharedApplication()->statusBarOrientationAnimationDuration(), [weak] {
        if (auto dialog = weak.lock()) dialog->sizeToFitOrientation(true);
    });
}

void FacebookDialog::keyboardWillShow() {
    // The flag is set before the early return on a tablet or in portrait, so orientation changes
    // are held off on every device while the keyboard is up.
    showingKeyboard_ = true;
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ||
        !UIInterfaceOrientationIsLandscape(orientation_))
        return;
    // A negative inset grows the frame outward: 10 points more on every side.
    webView_->setFrame(CGRectInset(webView_->frame(), -kFacebookKeyboardGrowth, -kFacebookKeyboardGrowth));
}

void FacebookDialog::keyboardWillHide() {
    showingKeyboard_ = false;
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ||
        !UIInterfaceOrientationIsLandscape(orientation_))
        return;
    // A positive inset undoes the growth made in keyboardWillShow.
    webView_->setFrame(CGRectInset(webView_->frame(), kFacebookKeyboardGrowth, kFacebookKeyboardGrowth));
}

void FacebookDialog::drawRect(const CGRect& rect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect box = bounds();
    context->setRGBFillColor(0.3, 0.3, 0.3, 0.8);
    context->fillRect(box);
    context->setRGBFillColor(1, 1, 1, 1);
    context->fillRect(CGRectInset(box, kFacebookBorderWidth, kFacebookBorderWidth));
    context->setRGBStrokeColor(0.3, 0.3, 0.3, 1);
    // The one-point line sits one point outside the white area, on the grey border.
    context->strokeRect(CGRectInset(box, kFacebookBorderWidth - 1, kFacebookBorderWidth - 1));
    (void)rect;
}

// ---- navigation ----

bool FacebookDialog::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request,
                                                       UIWebViewNavigationType type) {
    // Delegate callbacks reached from here may drop the last outside reference, so keep holds the
    // dialog until the method returns.
    const auto keep = selfAs<FacebookDialog>();
    const std::string& url = request.url;
    const auto parsed = platform::net::Url::parse(url);
    // Unparseable and non-"fbconnect" addresses load, unless they are tapped links handed to the
    // browser.
    if (!parsed || parsed->schemeLower() != "fbconnect") return !wasTappedLinkOpenedOutside(url, type);
    if (!facebookIsCancelAddress(*parsed)) {
        // Returning false keeps the web view from trying to load the redirect; the resulting
        // interrupted-frame error is then ignored.
        dialogDidSucceed(url);
        return false;
    }
    const platform::DictRef values = facebookAddressValues(*parsed);
    const platform::Value errorCode = values->get("error_code");
    // A non-empty code makes an error whose code is atol of the text, so "error_code=17" gives 17
    // and non-numeric text gives 0. A missing or non-text message becomes "".
    if (errorCode.isString() && !errorCode.str().empty()) {
        const platform::Value message = values->get("error_msg");
        failWithError(
            platform::Error::make(kFacebookErrorDomain, std::atol(errorCode.str().c_str()),
                                  platform::Dictionary::of({{"error_msg", message.isString() ? message : ""}})));
    } else {
        dialogDidCancel(url);
    }
    return false;
}

bool FacebookDialog::wasTappedLinkOpenedOutside(const std::string& url, UIWebViewNavigationType type) {
    // The dialog's own address and every navigation that is not a tap load in place.
    if (url == loadingURL_ || type != UIWebViewNavigationTypeLinkClicked) return false;
    std::shared_ptr<platform::Object> holder;
    auto* delegate = role(holder);
    // With no delegate the link always opens outside. With a delegate that answers no, it opens
    // nowhere, yet the web view still does not load it.
    if (!delegate || delegate->dialogShouldOpenURLInExternalBrowser(*this, url))
        UIApplication::sharedApplication()->openURL(url);
    return true;
}

void FacebookDialog::webViewDidFinishLoad(UIWebView&) { spinner_->stopAnimating(); }

void FacebookDialog::webViewDidFailLoadWithError(UIWebView&, const platform::ErrorRef& error) {
    // A null error is ignored too, so a failure without an error never dismisses the dialog.
    if (ignoresLoadError(error)) return;
    failWithError(error);
}

bool FacebookDialog::ignoresLoadError(const platform::ErrorRef& error) const {
    return !error || (error->domain() == kWebKitErrorDomain && error->code() == kWebKitErrorFrameLoadInterrupted);
}

// Load failures and error codes always dismiss with the fade.
void FacebookDialog::failWithError(const platform::ErrorRef& error) { dismissWithError(error, true); }

// ---- outcomes ----

void FacebookDialog::dialogDidSucceed(const std::string& url) {
    const auto keep = selfAs<FacebookDialog>();
    std::shared_ptr<platform::Object> holder;
    // The delegate first hears the address, then dismissWithSuccess sends dialogDidComplete.
    if (auto* delegate = role(holder)) delegate->dialogCompleteWithUrl(url);
    dismissWithSuccess(true, true);
}

void FacebookDialog::dialogDidCancel(const std::string& url) {
    const auto keep = selfAs<FacebookDialog>();
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = role(holder)) delegate->dialogDidNotCompleteWithUrl(url);
    dismissWithSuccess(false, true);
}

// The close button has no address, so the delegate's dialogDidNotCompleteWithUrl receives an empty
// string.
void FacebookDialog::cancel() { dialogDidCancel({}); }

void FacebookDialog::dismissWithSuccess(bool success, bool animated) {
    const auto keep = selfAs<FacebookDialog>();
    // A second dismissal does nothing, for example a close tap during the fade after a success, so
    // the delegate hears exactly one outcome.
    if (dismissed_) return;
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = role(holder)) {
        if (success) delegate->dialogDidComplete(*this);
        else delegate->dialogDidNotComplete(*this);
    }
    dismiss(animated);
}

void FacebookDialog::dismissWithError(const platform::ErrorRef& error, bool animated) {
    const auto keep = selfAs<FacebookDialog>();
    if (dismissed_) return;
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = role(holder)) delegate->dialogDidFailWithError(*this, error);
    dismiss(animated);
}

void FacebookDialog::dismiss(bool animated) {
    // The flag is set before dialogWillDisappear, so a subclass hook that dismisses again returns
    // at once.
    dismissed_ = true;
    dialogWillDisappear();
    loadingURL_.clear();
    // Clearing the address and stopping the load keeps a late page or tap from being treated as
    // the dialog's own.
    webView_->stopLoading();
    if (!animated) {
        postDismissCleanup();
        return;
    }
    const std::weak_ptr<FacebookDialog> weak = selfAs<FacebookDialog>();
    UIView::animateWithDuration(
        kFacebookFadeSeconds,
        [weak] {
            if (auto dialog = weak.lock()) dialog->setAlpha(0);
        },
        [weak](bool) {
            if (auto dialog = weak.lock()) dialog->postDismissCleanup();
        });
}

// Removing the view from its window drops the window's reference to the dialog that show added.
void FacebookDialog::postDismissCleanup() {
    orientationToken_.remove();
    keyboardShowToken_.remove();
    keyboardHideToken_.remove();
    webView_->setDelegate(nullptr);
    removeFromSuperview();
}

}  // namespace sns::clients::facebook
