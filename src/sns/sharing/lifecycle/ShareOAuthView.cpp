/*
 * Shows a service's authorize page in a web view and turns how it ends into one call on the
 * delegate sharer. Each navigation is compared with the delegate's callback address by scheme,
 * host and path. A match is stopped, and its query is decoded and passed on as success. A load
 * error other than the ignored kinds, a recognised pin page, or the Cancel button ends the page
 * instead. delegate_ is moved out before every report, so at most one outcome reaches the sharer.
 */
#include "src/sns/sharing/lifecycle/ShareOAuthView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "src/common/utils/FoundationAdditions.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/ShareOAuthSharer.h"
#include "src/sns/sharing/oauth/StringAdditions.h"

namespace sns::sharing {

using namespace platform::ui;

namespace {

// Load errors with this code are ignored along with cancelled and interrupted frame loads.
constexpr long kShareOAuthFileDoesNotExist = -1100;

// Scheme and host in lower case, the path as written; empty for an address that does not parse.
std::string shareOAuthCallbackIdentity(const std::string& address) {
    const auto url = platform::net::Url::parse(address);
    // A relative or unparsable address gives an empty result, which isCallback never treats as a
    // match.
    if (!url || !url->isAbsolute()) return {};
    return url->schemeLower() + "://" + platform::utf::asciiLower(url->host().value_or("")) + url->path();
}

// What a log line may show of an address: scheme, host and path (queries carry tokens).
std::string shareOAuthLoggable(const std::string& address) {
    const std::string identity = shareOAuthCallbackIdentity(address);
    return identity.empty() ? std::string("(not an address)") : identity;
}

// The query's "name=value" pieces of exactly two parts, each decoded once; a piece that does
// not decode is dropped.
platform::DictRef shareOAuthCallbackParameters(const std::string& address) {
    platform::DictRef out = platform::Dictionary::make();
    const auto url = platform::net::Url::parse(address);
    // With no query there are no pieces, and the dictionary comes back empty rather than null.
    for (const std::string& piece : common::utils::split(url && url->query() ? *url->query() : "", "&")) {
        const std::vector<std::string> parts = common::utils::split(piece, "=");
        // For example, "a=1&b&c=2=3" keeps only a=1.
        if (parts.size() != 2) continue;
        auto name = oauth::URLDecodedString(parts[0]);
        auto value = oauth::URLDecodedString(parts[1]);
        if (name && value) out->set(*name, *value);
    }
    return out;
}

bool shareOAuthIgnoredError(const platform::ErrorRef& error) {
    // A null error is ignored as well, so a failure without an error never ends the page.
    if (!error) return true;
    const long code = error->code();
    return code == platform::ui::kURLErrorCancelled || code == platform::ui::kWebKitErrorFrameLoadInterrupted ||
           code == kShareOAuthFileDoesNotExist;
}

}  // namespace

std::shared_ptr<ShareOAuthView> ShareOAuthView::create(std::string pageURL,
                                                       std::shared_ptr<ShareOAuthViewDelegate> delegate) {
    auto view = UIViewController::make<ShareOAuthView>();
    view->initWithURL(std::move(pageURL), std::move(delegate));
    return view;
}

void ShareOAuthView::initWithURL(std::string pageURL, std::shared_ptr<ShareOAuthViewDelegate> delegate) {
    pageURL_ = std::move(pageURL);
    delegate_ = std::move(delegate);
    navigationItem()->setLeftBarButtonItem(
        UIBarButtonItem::createWithTitle(NSLocalizedString("Cancel"), UIBarButtonItemStyleBordered,
                                         TargetAction(selfAs<ShareOAuthView>(), &ShareOAuthView::cancel)));
    (void)view();
}

void ShareOAuthView::loadView() {
    webView_ = UIWebView::create();
    webView_->setScalesPageToFit(true);
    webView_->setDataDetectorTypes(0);
    webView_->setDelegate(selfAs<ShareOAuthView>());
    setView(webView_);
    webView_->loadRequest(WebRequest{pageURL_});
}

void ShareOAuthView::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // Runs however the page left the screen: callback, failure or cancel.
    ShareCenter::currentHelper()->viewWasDismissed();
}

void ShareOAuthView::cancel() {
    const auto keep = selfAs<ShareOAuthView>();
    // After the move, a later load error or callback finds no delegate and reports nothing.
    if (const std::shared_ptr<ShareOAuthViewDelegate> sharer = std::move(delegate_))
        sharer->tokenAuthorizeCancelledView(*this);
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
}

void ShareOAuthView::startSpinner() {
    // Created on the first load start and reused by later loads.
    if (!spinner_) {
        spinner_ = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhite);
        spinner_->setHidesWhenStopped(true);
        navigationItem()->setRightBarButtonItem(UIBarButtonItem::createWithCustomView(spinner_));
    }
    spinner_->startAnimating();
}

void ShareOAuthView::stopSpinner() {
    if (spinner_) spinner_->stopAnimating();
}

bool ShareOAuthView::isCallback(const std::string& address) const {
    // Without a delegate or callback address nothing matches, so every navigation proceeds.
    const auto& callback = delegate_ ? delegate_->authorizeCallbackURL() : std::nullopt;
    const std::string identity = callback ? shareOAuthCallbackIdentity(callback->absoluteString()) : std::string();
    return !identity.empty() && shareOAuthCallbackIdentity(address) == identity;
}

bool ShareOAuthView::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request, UIWebViewNavigationType) {
    platform::logf("webView shouldStartLoadWithRequest url: %@", shareOAuthLoggable(request.url));
    // The callback load is cancelled, so the web view never requests the callback address itself.
    if (request.url.empty() || !isCallback(request.url)) return true;
    takeCallback(request.url);
    return false;
}

void ShareOAuthView::takeCallback(const std::string& address) {
    const auto keep = selfAs<ShareOAuthView>();
    const std::shared_ptr<ShareOAuthViewDelegate> sharer = std::move(delegate_);
    stopSpinner();
    if (sharer) sharer->tokenAuthorizeViewDidFinish(*this, true, shareOAuthCallbackParameters(address), nullptr);
}

void ShareOAuthView::webViewDidStartLoad(UIWebView&) { startSpinner(); }

void ShareOAuthView::webViewDidFinishLoad(UIWebView& webView) {
    stopSpinner();
    platform::logf("webView webViewDidFinishLoad url: %@", shareOAuthLoggable(webView.pageURL()));
    const std::string pinHost = settingText("twitterPinPageHost");
    const auto page = platform::net::Url::parse(webView.pageURL());
    const std::string host = page ? platform::utf::asciiLower(page->host().value_or("")) : std::string();
    // The check is skipped when the setting is empty. Hosts are compared case-insensitively.
    if (pinHost.empty() || host != platform::utf::asciiLower(pinHost)) return;
    // An empty oauth_pin element, or none at all, leaves the page open.
    if (webView.stringByEvaluatingJavaScriptFromString("document.getElementById('oauth_pin').innerHTML").empty())
        return;
    fail(ShareCenter::error(kShareOAuthPinPageError));
}

void ShareOAuthView::webViewDidFailLoadWithError(UIWebView&, const platform::ErrorRef& error) {
    // Ignored errors leave the spinner running and the page open.
    if (shareOAuthIgnoredError(error)) return;
    stopSpinner();
    fail(error);
}

void ShareOAuthView::fail(const platform::ErrorRef& error) {
    const auto keep = selfAs<ShareOAuthView>();
    const std::shared_ptr<ShareOAuthViewDelegate> sharer = std::move(delegate_);
    if (sharer) sharer->tokenAuthorizeViewDidFinish(*this, false, nullptr, error);
}

}  // namespace sns::sharing
