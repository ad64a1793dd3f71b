/*
 * Keeps one transparent, full-screen window whose subviews are the alert panels. Showing a panel
 * appends it and unhides the window. Hiding removes it and hides the window once it is empty. The
 * last subview is the top panel.
 */
#include "platform/ui/AlertWindow.h"

#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"

namespace platform::ui {

std::shared_ptr<UIWindow> AlertWindow::window() {
    // Made on the first call, sized to the main screen's bounds, and kept by the static from then
    // on.
    static std::shared_ptr<UIWindow> w = [] {
        auto win = UIWindow::create(UIScreen::mainScreen()->bounds());
        win->setBackgroundColor(nullptr);
        win->setOpaque(false);
        return win;
    }();
    return w;
}

void AlertWindow::show(const std::shared_ptr<UIView>& panel) {
    if (!panel) return;
    auto w = window();
    panel->setFrame(w->bounds());
    w->addSubview(panel);
    w->setHidden(false);
}

void AlertWindow::hide(UIView& panel) {
    auto w = window();
    // A panel that is not in this window is left untouched.
    if (panel.superview() != w) return;
    panel.removeFromSuperview();
    if (w->subviews().empty()) w->setHidden(true);
}

bool AlertWindow::isShown(const UIView& panel) { return panel.superview() == window(); }

std::vector<std::shared_ptr<UIView>> AlertWindow::panels() { return window()->subviews(); }

std::shared_ptr<UIView> AlertWindow::topPanel() {
    auto& subs = window()->subviews();
    return subs.empty() ? nullptr : subs.back();
}

}  // namespace platform::ui
