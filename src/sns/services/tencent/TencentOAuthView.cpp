/*
 * Shows the Tencent authorise page and treats its verifier page as the end of the flow. create
 * stores the sharer's authorise address before the base view is initialised. isCallback compares
 * the lower-case scheme and host of each navigation with that address. The base view does the
 * loading and the reporting.
 */
#include "src/sns/services/tencent/TencentOAuthView.h"

#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "src/sns/sharing/lifecycle/ShareOAuthSharer.h"

namespace sns::services::tencent {

namespace {

// Scheme and host in lower case; empty for an address that does not parse as absolute.
std::string tencentViewOrigin(const std::optional<platform::net::Url>& url) {
    if (!url || !url->isAbsolute()) return {};
    return url->schemeLower() + "://" + platform::utf::asciiLower(url->host().value_or(""));
}

}  // namespace

std::shared_ptr<TencentOAuthView> TencentOAuthView::create(std::string pageURL,
                                                           std::shared_ptr<sharing::ShareOAuthSharer> delegate) {
    auto view = UIViewController::make<TencentOAuthView>();
    // Without a delegate, authorizeURL_ stays empty, and isCallback then answers false for every
    // address.
    if (delegate) view->authorizeURL_ = delegate->authorizeURL();
    view->initWithURL(std::move(pageURL), std::move(delegate));
    return view;
}

bool TencentOAuthView::webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView,
                                                         const platform::ui::WebRequest& request,
                                                         platform::ui::UIWebViewNavigationType type) {
    setTitle(kTencentOAuthViewTitle);
    return ShareOAuthView::webViewShouldStartLoadWithRequest(webView, request, type);
}

bool TencentOAuthView::isCallback(const std::string& address) const {
    // The cheap substring test runs first, so an address lacking either text is rejected before
    // any parsing.
    if (address.find("authorize") == std::string::npos || address.find("checkType=verifycode") == std::string::npos)
        return false;
    const std::string origin = tencentViewOrigin(authorizeURL_);
    return !origin.empty() && tencentViewOrigin(platform::net::Url::parse(address)) == origin;
}

}  // namespace sns::services::tencent
