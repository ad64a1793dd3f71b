#pragma once
// SinaLogInAlertView: an alert asking for the provider's user name and password: no title,
// room for two labelled fields ("用户名" with the e-mail keyboard, first responder; "密码", a
// secure field), "取消" and "登录". "登录" with both fields filled tells the delegate the user
// name and the password (as a Secret, never logged) and closes; with a field empty the alert
// stays open. "取消" only closes. Placed by the system version: moved down 100 before "4.0",
// up 10 before "5.0", white fields from "5.0" on. The delegate is held weakly. Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/Secret.h"
#include "platform/ui/UIAlertView.h"

namespace platform::ui {
class UITextField;
}

namespace sns::clients::sina {

class SinaLogInAlertView;

class SinaLogInAlertViewDelegate {
public:
    virtual ~SinaLogInAlertViewDelegate() = default;
    virtual void logInAlertViewLogInWithUserID(SinaLogInAlertView& view, const std::string& userID,
                                               const platform::Secret& password) = 0;
};

class SinaLogInAlertView : public platform::ui::UIAlertView {
public:
    static constexpr int kLogInButtonIndex = 1;

    // init
    static std::shared_ptr<SinaLogInAlertView> create();
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated) override;

    void setLogInDelegate(const std::shared_ptr<SinaLogInAlertViewDelegate>& delegate) { logInDelegate_ = delegate; }
    const std::shared_ptr<platform::ui::UITextField>& userIDTextField() const noexcept { return userIDTextField_; }
    const std::shared_ptr<platform::ui::UITextField>& passwordTextField() const noexcept { return passwordTextField_; }
    // How far the alert is moved for a system version (points, down positive).
    static double offsetForSystemVersion(const std::string& version);

    std::string className() const override { return "SinaLogInAlertView"; }

private:
    void buildFields();

    std::shared_ptr<platform::ui::UITextField> userIDTextField_, passwordTextField_;
    std::weak_ptr<SinaLogInAlertViewDelegate> logInDelegate_;
};

}  // namespace sns::clients::sina
