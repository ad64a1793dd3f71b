/*
 * Hosts the provider's authorize page in a web view and intercepts its redirect. Every navigation
 * passes through webViewShouldStartLoadWithRequest, which compares the address's scheme, host and
 * path with the redirect address stored by setCallback. On a match it cancels the load, and
 * takeCallback parses the query and picks one of three delegate calls from the error fields, code
 * and state. loadRequestWithURL must follow setCallback, because the matching and the state check
 * read what setCallback stored. show and hide present the same view as a floating panel, which
 * layoutFloating lays out again whenever the status bar turns.
 */
#include "src/sns/clients/sina/SinaAuthorizeWebView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BIndicator.h"
#include "src/sns/clients/sina/SinaPanelPresentation.h"
#include "src/sns/clients/sina/SinaTransportPolicy.h"
#include "src/sns/sharing/oauth/StringAdditions.h"

namespace sns::clients::sina {

using namespace platform::ui;

namespace {

constexpr CGFloat kAuthorizeViewWidth = 320;
constexpr CGFloat kAuthorizeViewHeight = 480;
// Seconds that a load error message stays visible.
constexpr float kAuthorizeErrorSeconds = 3.0F;
// The provider's page can be slow to build; it is never taken from a cache (a stored page
// would carry an old state and consent).
constexpr double kAuthorizePageTimeoutSeconds = 60;

// The callback's identity: scheme and host in lower case, the path as written.
std::string sinaCallbackIdentity(const std::string& address) {
    const auto url = platform::net::Url::parse(address);
    if (!url || !url->isAbsolute()) return {};
    return url->schemeLower() + "://" + platform::utf::asciiLower(url->host().value_or("")) + url->path();
}

// The decoded pairs of the address's query (a later repeat of a name wins).
platform::DictRef sinaCallbackParameters(const std::string& address) {
    platform::DictRef out = platform::Dictionary::make();
    const auto url = platform::net::Url::parse(address);
    // With no parsed address or no query, the result is an empty dictionary.
    const std::string query = url && url->query() ? *url->query() : std::string();
    size_t start = 0;
    // Splits on & and then on the first =. For example, a=1&&b gives a as 1 and b as empty text.
    // The empty pair between the two & has no name and is skipped, as is any pair whose name or
    // value fails to decode. Because set overwrites, code=x&code=y leaves code as y.
    while (start < query.size()) {
        size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        const std::string pair = query.substr(start, amp - start);
        const size_t eq = pair.find('=');
        auto name = sharing::oauth::URLDecodedString(pair.substr(0, eq));
        auto value = sharing::oauth::URLDecodedString(eq == std::string::npos ? "" : pair.substr(eq + 1));
        if (name && value && !name->empty()) out->set(*name, *value);
        // A trailing & ends the loop, because start then reaches the query's size.
        start = amp + 1;
    }
    return out;
}

}  // namespace

std::shared_ptr<SinaAuthorizeWebView> SinaAuthorizeWebView::create() {
    return make<SinaAuthorizeWebView>(CGRectMake(0, 0, kAuthorizeViewWidth, kAuthorizeViewHeight));
}

void SinaAuthorizeWebView::initWithFrame(const CGRect& frame) {
    // The panel, container and web view all take the initial bounds; only layoutFloating later
    // gives them inset frames.
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    panelView_ = UIView::create(bounds());
    containerView_ = UIView::create(bounds());
    webView_ = UIWebView::create(bounds());
    // The page's navigations and load events come back to this view, which is how the callback is
    // seen.
    webView_->setDelegate(selfAs<SinaAuthorizeWebView>());
    addSubview(panelView_);
    panelView_->addSubview(containerView_);
    containerView_->addSubview(webView_);
    indicatorView_ = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleGray);
    indicatorView_->setCenter(CGPointMake(kAuthorizeViewWidth / 2, kAuthorizeViewHeight / 2));
    addSubview(indicatorView_);
}

void SinaAuthorizeWebView::setCallback(std::string redirectURI, std::string state) {
    redirectURI_ = std::move(redirectURI);
    state_ = std::move(state);
}

void SinaAuthorizeWebView::loadRequestWithURL(const std::string& url) {
    // Reset for each load, so errors on the new page show again after an earlier callback.
    callbackTaken_ = false;
    WebRequest request{url};
    request.cachePolicy = WebRequest::CachePolicy::ReloadIgnoringLocalCacheData;
    request.timeoutInterval = kAuthorizePageTimeoutSeconds;
    webView_->loadRequest(request);
}

// ---- the floating panel ----

void SinaAuthorizeWebView::layoutFloating(UIInterfaceOrientation orientation) {
    // Stored so the status-bar follower can report the orientation last laid out.
    previousOrientation_ = orientation;
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    // turn sizes the view for the orientation, and the insets follow. The panel sits 10 in from
    // each side, with 20 on top in landscape or 30 in portrait, and the container sits 10 inside
    // the panel. For example, a width of 320 gives a panel of 300 and a container and page of 280.
    const CGSize size = SinaPanelPresentation::turn(*this, orientation);
    const CGFloat width = size.width, height = size.height;
    panelView_->setFrame(CGRectMake(10, landscape ? 20 : 30, width - 20, height - 40));
    containerView_->setFrame(CGRectMake(10, 10, width - 40, height - 60));
    webView_->setFrame(CGRectMake(0, 0, width - 40, height - 60));
    indicatorView_->setCenter(CGPointMake(width / 2, height / 2));
}

void SinaAuthorizeWebView::show(bool animated) {
    layoutFloating(SinaPanelPresentation::currentOrientation());
    // Layout happens before the window check, so without a host window the view is laid out but
    // not added.
    auto window = SinaPanelPresentation::hostWindow();
    if (!window) return;
    window->addSubview(selfAs<SinaAuthorizeWebView>());
    // Weak captures keep the follower from holding the view alive. Once the view is gone, the
    // query answers portrait and the layout call does nothing.
    std::weak_ptr<SinaAuthorizeWebView> weak = selfAs<SinaAuthorizeWebView>();
    auto observe = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->orientationToken_ = SinaPanelPresentation::followStatusBar(
            [weak] {
                auto view = weak.lock();
                return view ? view->previousOrientation_ : UIInterfaceOrientationPortrait;
            },
            [weak](UIInterfaceOrientation now) {
                if (auto view = weak.lock()) view->layoutFloating(now);
            });
    };
    // When animated, observe is handed to popIn with the panel; otherwise the follower is
    // registered at once.
    if (animated) SinaPanelPresentation::popIn(panelView_, nullptr, observe);
    else observe();
}

void SinaAuthorizeWebView::hide(bool animated) {
    // The fade only starts; removal below is immediate. Removing the token stops the layout from
    // following the status bar.
    if (animated) UIView::animateWithDuration(0.3, [self = selfAs<SinaAuthorizeWebView>()] { self->setAlpha(0); });
    orientationToken_.remove();
    removeFromSuperview();
}

void SinaAuthorizeWebView::onCloseButtonTouched() { hide(true); }

bool SinaAuthorizeWebView::isCallback(const std::string& address) const {
    // An empty or relative redirect address means no navigation is a callback, so every page
    // loads.
    const std::string callback = sinaCallbackIdentity(redirectURI_);
    return !callback.empty() && sinaCallbackIdentity(address) == callback;
}

bool SinaAuthorizeWebView::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request,
                                                             UIWebViewNavigationType) {
    // The callback's code and state sit in the query, which loggableURL leaves out of the log.
    platform::logf("SinaWeiobo,URL:%@", SinaTransportPolicy::loggableURL(request.url));
    if (!isCallback(request.url)) return true;
    // Returning false keeps the callback address from ever loading in the page.
    takeCallback(request.url);
    return false;
}

void SinaAuthorizeWebView::takeCallback(const std::string& address) {
    // Set before any delegate call, so a failure reported for the cancelled load shows no message.
    callbackTaken_ = true;
    indicatorView_->stopAnimating();
    const platform::DictRef parameters = sinaCallbackParameters(address);
    // Keeps this view alive while the delegate, which may close and release it, handles the
    // result.
    const std::shared_ptr<SinaAuthorizeWebView> keep = selfAs<SinaAuthorizeWebView>();
    const platform::ObjectRef holder = delegate_.lock();
    auto* d = dynamic_cast<SinaAuthorizeWebViewDelegate*>(holder.get());
    // With no live delegate of the right type, the callback is consumed and nothing else happens.
    if (!d) return;
    // Checked before code and state, so any error or error_code counts as a refusal whatever state
    // it carries.
    if (parameters->has("error") || parameters->has("error_code")) {
        d->authorizeWebViewDidReceiveRefusal(*this);
        return;
    }
    const platform::Value code = parameters->get("code");
    const platform::Value state = parameters->get("state");
    // Unasked when the code is missing or empty, when setCallback gave no state, or when the
    // states differ. For example, a sent state ab12 with a returned ab13 fails. Both states are
    // compared as Secret values through isEqual.
    if (!code.isString() || code.str().empty() || state_.empty() || !state.isString() ||
        !platform::Secret(state.str()).isEqual(platform::Secret(state_))) {
        d->authorizeWebViewDidReceiveUnaskedCallback(*this);
        return;
    }
    d->authorizeWebViewDidReceiveAuthorizeCode(*this, code.str());
}

void SinaAuthorizeWebView::webViewDidStartLoad(UIWebView&) { indicatorView_->startAnimating(); }

void SinaAuthorizeWebView::webViewDidFinishLoad(UIWebView&) { indicatorView_->stopAnimating(); }

void SinaAuthorizeWebView::webViewDidFailLoadWithError(UIWebView&, const platform::ErrorRef& error) {
    indicatorView_->stopAnimating();
    // After a callback, or with no error object, nothing is shown, and in every case the page is
    // left as it is.
    if (callbackTaken_ || !error) return;
    (void)common::ext::BIndicator::showMessage(error->localizedDescription(), kAuthorizeErrorSeconds);
}

}  // namespace sns::clients::sina
