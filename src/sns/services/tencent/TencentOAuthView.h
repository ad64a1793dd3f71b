#pragma once
// TencentOAuthView: the Tencent microblog's authorise page, titled "绑定腾讯微博". The provider
// does not redirect to a callback; it ends on its verifier page. A navigation counts as that
// page only on the authorise address's scheme and host, and when the address holds both
// "authorize" and "checkType=verifycode"; it is then not loaded, and its query (pairs of
// exactly two parts, decoded once, a later repeat replacing an earlier one) goes to the sharer
// as a success. Every other navigation, such a page on another host included, just loads.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/network/Url.h"
#include "src/sns/sharing/lifecycle/ShareOAuthSharer.h"
#include "src/sns/sharing/lifecycle/ShareOAuthView.h"

namespace sns::services::tencent {

inline constexpr const char* kTencentOAuthViewTitle = "绑定腾讯微博";

class TencentOAuthView : public sharing::ShareOAuthView {
public:
    static std::shared_ptr<TencentOAuthView> create(std::string pageURL,
                                                    std::shared_ptr<sharing::ShareOAuthSharer> delegate);

    bool webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView, const platform::ui::WebRequest& request,
                                           platform::ui::UIWebViewNavigationType type) override;
    std::string className() const override { return "TencentOAuthView"; }

protected:
    bool isCallback(const std::string& address) const override;

private:
    // The sharer's authorise address when the page was made: the verifier page's origin.
    std::optional<platform::net::Url> authorizeURL_;
};

}  // namespace sns::services::tencent
