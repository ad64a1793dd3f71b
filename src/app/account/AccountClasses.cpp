/*
 * Adds one factory per account or settings screen to the shared class registry, keyed by the name
 * other code creates that screen by. Each factory calls the class's create() on every call, so
 * each lookup builds a new instance. This must run before anything asks the registry for these
 * names.
 */
#include "src/app/account/AccountClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/account/AboutViewController.h"
#include "src/app/account/AppSettingViewController.h"
#include "src/app/account/AuthViewController.h"
#include "src/app/account/BindingCell.h"
#include "src/app/account/FeedbackViewController.h"
#include "src/app/account/LoginViewController.h"
#include "src/app/account/RegisterViewController.h"
#include "src/app/account/SettingRootViewController.h"

namespace app::account {

void registerAccountClasses() {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerClass("SettingRootViewController", [] { return SettingRootViewController::create(); });
    registry.registerClass("AboutViewController", [] { return AboutViewController::create(); });
    registry.registerClass("AuthViewController", [] { return AuthViewController::create(); });
    registry.registerClass("LoginViewController", [] { return LoginViewController::create(); });
    registry.registerClass("RegisterViewController", [] { return RegisterViewController::create(); });
    registry.registerClass("FeedbackViewController", [] { return FeedbackViewController::create(); });
    registry.registerClass("AppSettingViewController", [] { return AppSettingViewController::create(); });
    // The cell is registered under the shared constant, so the name the settings table asks for
    // and the registered name match.
    registry.registerClass(kBindingCellClass, [] { return BindingCell::create(); });
}

}  // namespace app::account
