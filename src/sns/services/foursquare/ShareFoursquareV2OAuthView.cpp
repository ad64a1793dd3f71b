/*
 * Runs the authorise page in a web view and reports one outcome to the sharer. create stores the
 * page address and the sharer, sets up the callback watcher and the Cancel button, and forces the
 * view to load; loadView then starts the page. Each navigation is checked against the watcher: the
 * callback is never loaded, and its grant goes through takeCallback. Every exit path moves
 * delegate_ out before calling the sharer, so at most one outcome is reported and later events
 * find no delegate.
 */
#include "src/sns/services/foursquare/ShareFoursquareV2OAuthView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/services/foursquare/ShareFoursquareV2.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::foursquare {

using namespace platform::ui;

namespace {

// Null errors, cancelled loads and interrupted frame loads are not treated as failures.
bool foursquareIgnoredLoadError(const platform::ErrorRef& error) {
    return !error || error->code() == platform::ui::kURLErrorCancelled ||
           error->code() == platform::ui::kWebKitErrorFrameLoadInterrupted;
}

}  // namespace

std::shared_ptr<ShareFoursquareV2OAuthView> ShareFoursquareV2OAuthView::create(
    std::string pageURL, const std::shared_ptr<ShareFoursquareV2>& delegate) {
    auto view = UIViewController::make<ShareFoursquareV2OAuthView>();
    view->pageURL_ = std::move(pageURL);
    view->delegate_ = delegate;
    // Without a delegate or a callback address, the watcher is given an empty address.
    const auto& callback = delegate ? delegate->authorizeCallbackURL() : std::nullopt;
    // The service's flow returns no "state".
    view->watcher_.emplace(callback ? callback->absoluteString() : std::string(), ImplicitGrantWatcher::StateUse::None);
    view->navigationItem()->setLeftBarButtonItem(
        UIBarButtonItem::createWithTitle(NSLocalizedString("Cancel"), UIBarButtonItemStyleBordered,
                                         TargetAction(view, &ShareFoursquareV2OAuthView::cancel)));
    (void)view->view();
    return view;
}

void ShareFoursquareV2OAuthView::loadView() {
    webView_ = UIWebView::create();
    webView_->setScalesPageToFit(true);
    webView_->setDelegate(selfAs<ShareFoursquareV2OAuthView>());
    setView(webView_);
    webView_->loadRequest(WebRequest{pageURL_});
}

void ShareFoursquareV2OAuthView::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // Tells the helper the screen is gone, whichever way it was dismissed.
    sharing::ShareCenter::currentHelper()->viewWasDismissed();
}

void ShareFoursquareV2OAuthView::cancel() {
    // keep holds this view alive while the sharer hides it during the call.
    const auto keep = selfAs<ShareFoursquareV2OAuthView>();
    // Moving delegate_ out means a second Cancel, or a later callback, finds no sharer; with no
    // sharer the page only hides itself.
    if (const std::shared_ptr<ShareFoursquareV2> sharer = std::move(delegate_))
        sharer->tokenAuthorizeCancelledView(*this);
    else sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
}

bool ShareFoursquareV2OAuthView::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request,
                                                                   UIWebViewNavigationType) {
    // Only the loggable form of the address is written to the log.
    platform::logf("webView shouldStartLoadWithRequest url: %@", ServiceTransportPolicy::loggableURL(request.url));
    // Ordinary navigations load; the callback returns false, so the web view never requests it.
    if (!watcher_ || !watcher_->isCallback(request.url)) return true;
    takeCallback(watcher_->offer(request.url));
    return false;
}

void ShareFoursquareV2OAuthView::takeCallback(const ImplicitGrant& grant) {
    const auto keep = selfAs<ShareFoursquareV2OAuthView>();
    // Taken before the switch, so a grant is delivered at most once.
    const std::shared_ptr<ShareFoursquareV2> sharer = std::move(delegate_);
    if (!sharer) return;
    switch (grant.outcome) {
        case ImplicitGrant::Outcome::Granted:
            sharer->tokenAuthorizeViewDidFinish(*this, true, grant.accessToken, nullptr);
            return;
        case ImplicitGrant::Outcome::Cancelled: sharer->tokenAuthorizeCancelledView(*this); return;
        // Any other outcome, such as a provider error code, is a failure with no error object, so
        // the sharer's alert shows its generic message.
        default: sharer->tokenAuthorizeViewDidFinish(*this, false, {}, nullptr); return;
    }
}

void ShareFoursquareV2OAuthView::webViewDidFailLoadWithError(UIWebView&, const platform::ErrorRef& error) {
    // Ignored errors leave the delegate in place, so the flow can still finish.
    if (foursquareIgnoredLoadError(error)) return;
    const auto keep = selfAs<ShareFoursquareV2OAuthView>();
    // A real load error ends the flow with that error, whose description the sharer's alert shows.
    if (const std::shared_ptr<ShareFoursquareV2> sharer = std::move(delegate_))
        sharer->tokenAuthorizeViewDidFinish(*this, false, {}, error);
}

}  // namespace sns::services::foursquare
