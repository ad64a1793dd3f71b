#pragma once
// AppBaseViewController: the base of module screens: the module's configuration, a "home"
// button that closes the module, and the ask-to-login alert whose "OK" presents the class
// registered as "AuthViewController" inside its own navigation controller. Only the alert that
// askLogin made acts so; other alerts of the screen are left to subclasses.
#include <memory>
#include <optional>
#include <string>

#include "src/common/ext/XUIViewController.h"

namespace app::core {
class AppConf;
}

namespace common::ext {

// A screen that takes the module configuration the home grid hands over.
class ConfigurableScreen {
public:
    virtual ~ConfigurableScreen() = default;
    virtual void setConfig(std::shared_ptr<app::core::AppConf> config) = 0;
};

inline constexpr const char* kAuthViewControllerClass = "AuthViewController";

class AppBaseViewController : public XUIViewController, public ConfigurableScreen {
public:
    const std::shared_ptr<app::core::AppConf>& config() const noexcept { return config_; }
    void setConfig(std::shared_ptr<app::core::AppConf> config) override { config_ = std::move(config); }

    // A left bar button showing "home" whose action is goHome.
    void addHomeButton();
    // Cover-vertical transition, then dismissed, animated.
    virtual void goHome(platform::Object* sender);
    // No title; the message or the localized "Login or cancel?"; "Cancel" (index 0) and "OK"
    // (index 1); this screen as delegate; tag 0. Shown and answered.
    std::shared_ptr<platform::ui::UIAlertView> askLogin(const std::optional<std::string>& message);
    void alertViewClickedButtonAtIndex(platform::ui::UIAlertView& alert, int buttonIndex) override;

    std::string className() const override { return "AppBaseViewController"; }

private:
    void presentLogin();
    std::shared_ptr<app::core::AppConf> config_;
    std::weak_ptr<platform::ui::UIAlertView> loginAlert_;
};

}  // namespace common::ext
