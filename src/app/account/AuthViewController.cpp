/*
 * Lays out the full-screen account chooser: a centred heading and three text buttons on a dark
 * background, each wired to a method of this controller. Showing it hides the navigation and
 * status bars, and leaving restores them. The two form buttons push a new login or registration
 * screen onto the navigation stack, and Close dismisses the modal screen.
 */
#include "src/app/account/AuthViewController.h"

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/account/LoginViewController.h"
#include "src/app/account/RegisterViewController.h"
#include "src/common/ext/UIFunctions.h"

namespace app::account {

using namespace platform::ui;

namespace {

constexpr double kAuthButtonWidth = 240;
constexpr double kAuthButtonHeight = 44;

}  // namespace

std::shared_ptr<AuthViewController> AuthViewController::create() { return make<AuthViewController>(); }

void AuthViewController::viewDidLoad() {
    XUIViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(UIColor::colorWithWhite(0.12, 1));
    const CGRect bounds = root->bounds();
    // Centres the 240-point buttons: on a 320-point wide view, left is (320 - 240) / 2 = 40.
    const double left = (bounds.size.width - kAuthButtonWidth) / 2;

    auto heading = UILabel::create(CGRectMake(0, 90, bounds.size.width, 40));
    heading->setText(NSLocalizedString("Passport"));
    heading->setFont(UIFont::boldSystemFontOfSize(24));
    heading->setTextColor(UIColor::whiteColor());
    heading->setBackgroundColor(UIColor::clearColor());
    heading->setTextAlignment(NSTextAlignmentCenter);
    root->addSubview(heading);

    auto self = selfAs<AuthViewController>();
    loginBtn_ =
        common::ext::createTextButton(CGRectMake(left, 180, kAuthButtonWidth, kAuthButtonHeight),
                                      NSLocalizedString("Login"), TargetAction(self, &AuthViewController::openLogin));
    registerBtn_ = common::ext::createTextButton(CGRectMake(left, 240, kAuthButtonWidth, kAuthButtonHeight),
                                                 NSLocalizedString("Register"),
                                                 TargetAction(self, &AuthViewController::openRegister));
    // Pinned to the top right: x is width - 80 and the button is 70 wide, so it ends 10 points
    // from the edge.
    closeBtn_ =
        common::ext::createTextButton(CGRectMake(bounds.size.width - 80, 10, 70, 32), NSLocalizedString("Close"),
                                      TargetAction(self, &AuthViewController::shutdown));
    root->addSubview(loginBtn_);
    root->addSubview(registerBtn_);
    root->addSubview(closeBtn_);
}

void AuthViewController::viewWillAppear(bool animated) {
    XUIViewController::viewWillAppear(animated);
    setBarsHidden(true);
}

void AuthViewController::viewWillDisappear(bool animated) {
    XUIViewController::viewWillDisappear(animated);
    setBarsHidden(false);
}

// Called with true on appear and with false on disappear, neither animated; the navigation bar
// changes only inside a navigation controller, the status bar every time.
void AuthViewController::setBarsHidden(bool hidden) {
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(hidden, false);
    UIApplication::sharedApplication()->setStatusBarHidden(hidden, false);
}

void AuthViewController::shutdown() { dismissModalViewControllerAnimated(true); }

// Each tap pushes a freshly made screen; outside a navigation controller the tap does nothing.
void AuthViewController::openLogin() {
    if (auto navigation = navigationController()) navigation->pushViewController(LoginViewController::create(), true);
}

void AuthViewController::openRegister() {
    if (auto navigation = navigationController())
        navigation->pushViewController(RegisterViewController::create(), true);
}

}  // namespace app::account
