/*
 * Fills the shared account form with name, e-mail, password and confirmation fields, runs every
 * check before posting a registration, and chains Return down the fields to submit.
 */
#include "src/app/account/RegisterViewController.h"

#include "platform/foundation/Utf.h"
#include "platform/ui/LocalizedStrings.h"
#include "src/common/utils/FoundationAdditions.h"

namespace app::account {

using platform::ui::NSLocalizedString;
using platform::ui::UITextField;

namespace {

constexpr int kRegisterEmailKeyboard = 7;  // the e-mail address keyboard

bool registerTextShorterThan(const UITextField& field, size_t units) {
    // Length is counted in UTF-16 units, not bytes: "abc" counts 3, and a letter taking two bytes
    // in UTF-8 counts 1.
    return platform::utf::utf16Length(field.text()) < units;
}

}  // namespace

std::shared_ptr<RegisterViewController> RegisterViewController::create() { return make<RegisterViewController>(); }

std::string RegisterViewController::screenTitle() const { return NSLocalizedString("Register"); }
std::string RegisterViewController::submitTitle() const { return NSLocalizedString("Signup"); }

std::vector<AccountFormViewController::FieldSpec> RegisterViewController::fieldSpecs() const {
    return {{NSLocalizedString("Username"), false, 0},
            {NSLocalizedString("Email"), false, kRegisterEmailKeyboard},
            {NSLocalizedString("Password"), true, 0},
            {NSLocalizedString("Confirm password"), true, 0}};
}

void RegisterViewController::fieldsMade(const std::vector<std::shared_ptr<UITextField>>& fields) {
    userNameTextField_ = fields.at(0);
    emailTextField_ = fields.at(1);
    pwdTextField_ = fields.at(2);
    pwdTextField2_ = fields.at(3);
}

bool RegisterViewController::checksPass() {
    const std::string passwordShort = NSLocalizedString("Please input password more than 6 chars!");
    // All checks are evaluated up front, but only the first failing one, in this order, is alerted
    // and focused.
    const struct {
        bool failed;
        std::string message;
        const std::shared_ptr<UITextField>& field;
    } checks[] = {
        {registerTextShorterThan(*userNameTextField_, kMinimumUserNameLength),
         NSLocalizedString("Please input username more than 4 chars!"), userNameTextField_},
        {!common::utils::isEmail(emailTextField_->text()), NSLocalizedString("Email format error!"), emailTextField_},
        {registerTextShorterThan(*pwdTextField_, kMinimumPasswordLength), passwordShort, pwdTextField_},
        {registerTextShorterThan(*pwdTextField2_, kMinimumPasswordLength), passwordShort, pwdTextField2_},
        {pwdTextField_->text() != pwdTextField2_->text(), NSLocalizedString("Passwords is not equal in twice!"),
         pwdTextField2_},
    };
    // The mismatch check comes after the length checks, so two short passwords that differ report
    // the length; a mismatch focuses the confirmation field.
    for (const auto& check : checks) {
        if (!check.failed) continue;
        refuse(check.message, check.field);
        return false;
    }
    return true;
}

void RegisterViewController::signup() {
    if (!checksPass()) return;
    beginAccountCall(NSLocalizedString("Signup..."));
    // The e-mail is sent as typed, and only the first password's digest is sent; the confirmation
    // serves the check alone.
    setRequest(core::BUser::registerWithUsername(userNameTextField_->text(), emailTextField_->text(),
                                                 passwordDigest(*pwdTextField_), resultBlock(), failureBlock()),
               "account");
}

bool RegisterViewController::textFieldShouldReturn(UITextField& field) {
    const std::shared_ptr<UITextField> order[] = {userNameTextField_, emailTextField_, pwdTextField_, pwdTextField2_};
    // Return in the name, e-mail or password field moves focus one field down and returns false;
    // the last field has no successor and falls through.
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        if (&field != order[i].get()) continue;
        (void)order[i + 1]->becomeFirstResponder();
        return false;
    }
    if (&field == pwdTextField2_.get()) {
        // Return in the confirmation field submits, which runs the checks first.
        signup();
        return true;
    }
    return false;
}

}  // namespace app::account
