#pragma once
// Web view helpers: its content scroll view and hiding the shadow images inside it.
#include <memory>

namespace platform::ui {
class UIScrollView;
class UIWebView;
}  // namespace platform::ui

namespace common::ext {

// The web view's own scroll view, else its first subview that is a scroll view, else null.
std::shared_ptr<platform::ui::UIScrollView> contentScrollView(const platform::ui::UIWebView& webView);
// Hides every image view directly inside the content scroll view.
void removeShadow(const platform::ui::UIWebView& webView);

}  // namespace common::ext
