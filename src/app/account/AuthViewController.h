#pragma once
// AuthViewController: the account chooser. Full screen (navigation and status bars hidden while
// it shows, restored as it goes): "Login" pushes a LoginViewController, "Register" a
// RegisterViewController, "Close" dismisses the modal screen.
#include <memory>

#include "src/common/ext/XUIViewController.h"

namespace platform::ui {
class UIButton;
}

namespace app::account {

class AuthViewController : public common::ext::XUIViewController {
public:
    static std::shared_ptr<AuthViewController> create();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<platform::ui::UIButton>& loginBtn() const noexcept { return loginBtn_; }
    const std::shared_ptr<platform::ui::UIButton>& registerBtn() const noexcept { return registerBtn_; }
    const std::shared_ptr<platform::ui::UIButton>& closeBtn() const noexcept { return closeBtn_; }

    void shutdown();
    void openLogin();
    void openRegister();

    std::string className() const override { return "AuthViewController"; }

private:
    void setBarsHidden(bool hidden);
    std::shared_ptr<platform::ui::UIButton> loginBtn_;
    std::shared_ptr<platform::ui::UIButton> registerBtn_;
    std::shared_ptr<platform::ui::UIButton> closeBtn_;
};

}  // namespace app::account
