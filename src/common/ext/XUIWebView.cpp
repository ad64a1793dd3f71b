/*
 * The menu controller asks canPerformAction, which shows only Copy and Share in its own menu. It
 * then calls performMenuAction, which sends "share:" to share() and every other action to the base
 * view.
 */
#include "src/common/ext/XUIWebView.h"

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIMenuController.h"
#include "platform/ui/UIPasteboard.h"

namespace common::ext {

using namespace platform::ui;

void XUIWebView::awakeFromNib() {
    UIWebView::awakeFromNib();
    UIMenuController::sharedMenuController()->setMenuItems({UIMenuItem{NSLocalizedString("Share"), "share:"}});
}

bool XUIWebView::canPerformAction(const std::string& action, const platform::Object* sender) const {
    if (sender == UIMenuController::sharedMenuController().get()) return action == "copy:" || action == "share:";
    return UIWebView::canPerformAction(action, sender);
}

bool XUIWebView::performMenuAction(const std::string& action, platform::Object* sender) {
    if (action == "share:") {
        share();
        return true;
    }
    return UIWebView::performMenuAction(action, sender);
}

void XUIWebView::share() {
    const std::shared_ptr<platform::Object> holder = delegate();
    auto* sharer = dynamic_cast<XUIWebViewShareDelegate*>(holder.get());
    // Without a selection the pasteboard holds something older: nothing is shared.
    if (!sharer || selectedText().empty()) return;
    // The shared text is read back from the pasteboard after copy(), so it is whatever copy() put
    // there. An empty pasteboard string becomes "".
    copy();
    const std::optional<std::string>& text = UIPasteboard::generalPasteboard()->string();
    sharer->shareWithText(text.value_or(""));
}

}  // namespace common::ext
