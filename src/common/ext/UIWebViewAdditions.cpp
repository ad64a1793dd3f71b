/*
 * Finds a web view's scroll view, preferring scrollView() and otherwise taking the first direct
 * subview that is a scroll view. removeShadow hides each image view directly inside it.
 */
#include "src/common/ext/UIWebViewAdditions.h"

#include "platform/ui/UIImageView.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWebView.h"

namespace common::ext {

using namespace platform::ui;

std::shared_ptr<UIScrollView> contentScrollView(const UIWebView& webView) {
    if (webView.scrollView()) return webView.scrollView();
    for (const UIViewRef& subview : webView.subviews()) {
        if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(subview)) return scroll;
    }
    return nullptr;
}

void removeShadow(const UIWebView& webView) {
    const std::shared_ptr<UIScrollView> scroll = contentScrollView(webView);
    // With no scroll view found, nothing is hidden.
    if (!scroll) return;
    for (const UIViewRef& subview : scroll->subviews()) {
        if (std::dynamic_pointer_cast<UIImageView>(subview)) subview->setHidden(true);
    }
}

}  // namespace common::ext
