#pragma once
// AccountFormViewController: what the login and registration screens share. A panel of text
// fields (rounded, with a shadow) at the top of the content frame, a right bar button that
// submits, and the account call's outcome:
// - a user: the overlay fades, the user is stored (without a password), the modal screen is
//   dismissed and the device registered with the stored push token (nothing without one);
// - a refusal: the overlay fades, the button is enabled again, the refusal's text is alerted;
// - a network failure: the button is enabled again, "Network connection failed!" fades.
// Passwords: secure fields, emptied whenever the screen goes away; only their MD5 digest
// leaves the screen, inside a platform::Secret. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/ui/UITextField.h"
#include "src/app/core/BUser.h"
#include "src/common/ext/XUIViewController.h"

namespace platform::ui {
class UIBarButtonItem;
}

namespace app::account {

class AccountFormViewController : public common::ext::XUIViewController, public platform::ui::UITextFieldDelegate {
public:
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    const std::shared_ptr<platform::ui::UIView>& pannel() const noexcept { return pannel_; }
    const std::shared_ptr<platform::ui::UIBarButtonItem>& submitButton() const noexcept { return submitButton_; }

protected:
    // The screen's title, the submit button's title, and its fields top to bottom.
    struct FieldSpec {
        std::string placeholder;
        bool secure = false;
        int keyboardType = 0;
    };
    virtual std::string screenTitle() const = 0;
    virtual std::string submitTitle() const = 0;
    virtual std::vector<FieldSpec> fieldSpecs() const = 0;
    // The submit button's action.
    virtual void submit() = 0;
    // Each field made by viewDidLoad, in the order of fieldSpecs().
    virtual void fieldsMade(const std::vector<std::shared_ptr<platform::ui::UITextField>>& fields) = 0;

    // Alerts the message and focuses the field.
    void refuse(const std::string& message, const std::shared_ptr<platform::ui::UITextField>& field);
    // Disables the button and shows the message; the subclass then starts the call with these
    // blocks and keeps its request in the pool.
    void beginAccountCall(const std::string& message);
    core::BUser::ResultBlock resultBlock();
    core::BUser::FailureBlock failureBlock();
    // The lower-case hex MD5 digest of the field's text.
    static platform::Secret passwordDigest(const platform::ui::UITextField& field);

private:
    void accountCallAnswered(const core::BUserRef& user, const platform::ErrorRef& error);
    void accountCallFailed();
    void loggedIn(const core::BUserRef& user);
    void emptySecureFields();

    std::shared_ptr<platform::ui::UIView> pannel_;
    std::shared_ptr<platform::ui::UIBarButtonItem> submitButton_;
    std::vector<std::shared_ptr<platform::ui::UITextField>> fields_;
};

}  // namespace app::account
