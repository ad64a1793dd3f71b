#pragma once
// RegisterViewController: user name, e-mail, password and its confirmation. "Signup" checks,
// in this order, a name of at least 4 UTF-16 units, an e-mail address, a password and a
// confirmation of at least 6, and that both agree; a failed check alerts, focuses its field and
// sends nothing. Then the name, the e-mail and the password's MD5 digest are posted; the
// outcome is handled as AccountFormViewController describes. Return walks the fields and
// signs up from the confirmation.
#include <memory>

#include "src/app/account/AccountFormViewController.h"

namespace app::account {

inline constexpr size_t kMinimumUserNameLength = 4;
inline constexpr size_t kMinimumPasswordLength = 6;

class RegisterViewController : public AccountFormViewController {
public:
    static std::shared_ptr<RegisterViewController> create();

    const std::shared_ptr<platform::ui::UITextField>& userNameTextField() const noexcept { return userNameTextField_; }
    const std::shared_ptr<platform::ui::UITextField>& emailTextField() const noexcept { return emailTextField_; }
    const std::shared_ptr<platform::ui::UITextField>& pwdTextField() const noexcept { return pwdTextField_; }
    const std::shared_ptr<platform::ui::UITextField>& pwdTextField2() const noexcept { return pwdTextField2_; }

    void signup();
    bool textFieldShouldReturn(platform::ui::UITextField& field) override;

    std::string className() const override { return "RegisterViewController"; }

protected:
    std::string screenTitle() const override;
    std::string submitTitle() const override;
    std::vector<FieldSpec> fieldSpecs() const override;
    void submit() override { signup(); }
    void fieldsMade(const std::vector<std::shared_ptr<platform::ui::UITextField>>& fields) override;

private:
    // Alerts the first failed check and focuses its field; true when every check passes.
    bool checksPass();

    std::shared_ptr<platform::ui::UITextField> userNameTextField_;
    std::shared_ptr<platform::ui::UITextField> emailTextField_;
    std::shared_ptr<platform::ui::UITextField> pwdTextField_;
    std::shared_ptr<platform::ui::UITextField> pwdTextField2_;
};

}  // namespace app::account
