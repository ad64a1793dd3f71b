/*
 * Fills the shared account form with a name field and a secure password field, checks both before
 * posting the login, and chains Return from name to password to submit.
 */
#include "src/app/account/LoginViewController.h"

#include "platform/ui/LocalizedStrings.h"

namespace app::account {

using platform::ui::NSLocalizedString;
using platform::ui::UITextField;

std::shared_ptr<LoginViewController> LoginViewController::create() { return make<LoginViewController>(); }

std::string LoginViewController::screenTitle() const { return NSLocalizedString("Login"); }
std::string LoginViewController::submitTitle() const { return NSLocalizedString("Login"); }

std::vector<AccountFormViewController::FieldSpec> LoginViewController::fieldSpecs() const {
    return {{NSLocalizedString("Username"), false, 0}, {NSLocalizedString("Password"), true, 0}};
}

void LoginViewController::fieldsMade(const std::vector<std::shared_ptr<UITextField>>& fields) {
    // at() throws if the form made fewer than two fields.
    userNameTextField_ = fields.at(0);
    pwdTextField_ = fields.at(1);
}

void LoginViewController::login() {
    // The name is checked first, so an empty form focuses the name field.
    if (userNameTextField_->text().empty()) {
        refuse(NSLocalizedString("Please input username!"), userNameTextField_);
        return;
    }
    if (pwdTextField_->text().empty()) {
        refuse(NSLocalizedString("Please input password!"), pwdTextField_);
        return;
    }
    beginAccountCall(NSLocalizedString("Login..."));
    // Only the password's digest is posted; the request is kept under the account key.
    setRequest(core::BUser::loginWithUsername(userNameTextField_->text(), passwordDigest(*pwdTextField_), resultBlock(),
                                              failureBlock()),
               "account");
}

bool LoginViewController::textFieldShouldReturn(UITextField& field) {
    if (&field == pwdTextField_.get()) {
        login();
        return true;
    }
    (void)pwdTextField_->becomeFirstResponder();
    return false;
}

}  // namespace app::account
