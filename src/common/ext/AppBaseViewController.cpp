/*
 * Gives module screens a home button that dismisses them, and a login prompt whose OK button
 * presents the registered login screen inside a navigation controller. askLogin keeps only a weak
 * reference to its alert. The click handler acts only on that alert, and forgets it whichever
 * button was pressed.
 */
#include "src/common/ext/AppBaseViewController.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUINavigationController.h"

namespace common::ext {

using namespace platform::ui;

void AppBaseViewController::addHomeButton() {
    navigationItem()->setLeftBarButtonItem(createImageBarButtonItem(
        "home", TargetAction(selfAs<AppBaseViewController>(), &AppBaseViewController::goHome)));
}

void AppBaseViewController::goHome(platform::Object*) {
    setModalTransitionStyle(UIModalTransitionStyleCoverVertical);
    dismissViewControllerAnimated(true);
}

std::shared_ptr<UIAlertView> AppBaseViewController::askLogin(const std::optional<std::string>& message) {
    auto alertView = UIAlertView::create("", message ? *message : NSLocalizedString("Login or cancel?"),
                                         shared_from_this(), NSLocalizedString("Cancel"), {NSLocalizedString("OK")});
    alertView->setTag(0);
    loginAlert_ = alertView;
    alertView->show();
    return alertView;
}

void AppBaseViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int buttonIndex) {
    // Alerts are compared by address. An expired weak pointer never matches, so a click on any
    // other alert is ignored here.
    const bool isLoginAlert = loginAlert_.lock().get() == &alert;
    if (isLoginAlert) loginAlert_.reset();
    if (isLoginAlert && alert.tag() == 0 && buttonIndex == 1) presentLogin();
}

void AppBaseViewController::presentLogin() {
    // The class is looked up by name at runtime; if nothing is registered under that name, nothing
    // is presented.
    auto login = platform::ClassRegistry::shared().createAs<UIViewController>(kAuthViewControllerClass);
    if (!login) return;
    presentViewController(XUINavigationController::create(login), true);
}

}  // namespace common::ext
