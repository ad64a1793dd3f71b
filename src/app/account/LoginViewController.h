#pragma once
// LoginViewController: user name and password. "Login" checks that both are filled (else an
// alert, nothing sent), then posts the name and the password's MD5 digest; the outcome is
// handled as AccountFormViewController describes. Return in the name field moves to the
// password field; in the password field it logs in.
#include <memory>

#include "src/app/account/AccountFormViewController.h"

namespace app::account {

class LoginViewController : public AccountFormViewController {
public:
    static std::shared_ptr<LoginViewController> create();

    const std::shared_ptr<platform::ui::UITextField>& userNameTextField() const noexcept { return userNameTextField_; }
    const std::shared_ptr<platform::ui::UITextField>& pwdTextField() const noexcept { return pwdTextField_; }

    void login();
    bool textFieldShouldReturn(platform::ui::UITextField& field) override;

    std::string className() const override { return "LoginViewController"; }

protected:
    std::string screenTitle() const override;
    std::string submitTitle() const override;
    std::vector<FieldSpec> fieldSpecs() const override;
    void submit() override { login(); }
    void fieldsMade(const std::vector<std::shared_ptr<platform::ui::UITextField>>& fields) override;

private:
    std::shared_ptr<platform::ui::UITextField> userNameTextField_;
    std::shared_ptr<platform::ui::UITextField> pwdTextField_;
};

}  // namespace app::account
