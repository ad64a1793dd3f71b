/*
 * Sets up the navigation controller's bar colour and back buttons. initWithNibName applies the
 * default colour after the base set-up, and setNavBgColor repaints the bar from the stored colour.
 * Each push of a second or later screen gives that screen a left bar button that pops back;
 * makeBackButton builds it and is also used by the base screen.
 */
#include "src/common/ext/XUINavigationController.h"

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationItem.h"
#include "src/common/ext/UIColorAdditions.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/UIImageAdditions.h"

namespace common::ext {

using namespace platform::ui;

void XUINavigationController::initWithNibName(std::string nibName) {
    UINavigationController::initWithNibName(std::move(nibName));
    // Runs after the base init; if there is no bar yet, setNavBgColor only stores the colour.
    setNavBgColor(colorFromString(platform::Value("#1ba1e2")));
}

void XUINavigationController::setNavBgColor(UIColorRef color) {
    navBgColor_ = std::move(color);
    const std::shared_ptr<UINavigationBar>& bar = navigationBar();
    if (!bar) return;
    // The solid image is made at the bar's bounds size at the time of the call.
    bar->setBackgroundImage(imageWithColor(navBgColor_, bar->bounds().size), UIBarMetricsDefault);
}

void XUINavigationController::pushViewController(const UIViewControllerRef& controller, bool animated) {
    UINavigationController::pushViewController(controller, animated);
    // The count is read after the base push, so the root screen (count 1) gets no back button, and
    // a null controller is pushed but given none.
    if (viewControllers().size() < 2 || !controller) return;
    auto button =
        makeBackButton(TargetAction(selfAs<XUINavigationController>(), &XUINavigationController::popViewController));
    // Replaces any left item the pushed screen already had, animated.
    controller->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::createWithCustomView(button), true);
}

std::shared_ptr<UIButton> XUINavigationController::makeBackButton(const TargetAction& action) {
    std::shared_ptr<UIButton> button = createImageButton(CGRectZero, "back");
    // Without the artwork the button is still there, only empty.
    if (!button) button = UIButton::create(CGRectZero);
    button->addTarget(action, UIControlEventTouchUpInside);
    return button;
}

// Ignores the sender and always animates.
void XUINavigationController::popViewController() { popViewControllerAnimated(true); }

}  // namespace common::ext
