#pragma once
// BindingCell (registered as "BindingCell", the AccountBindingCell role): the settings row
// that binds and unbinds one outside account, with the account's name and picture and a text
// button, "Binding" or "Logout".
//
//   type 0, Sina Weibo: bound while the cell's SinaEngine (made on first use with the
//           application's keys and the shared backend's callback) is logged in; the button
//           logs the engine in or out, and its delegate calls say the outcome
//   types 1 and 2: the sharers registered as "ShareTencentWeibo" and "ShareRenRen": bound
//           while a new one is authorised; the button authorises one, or logs the service out
//           through "ShareLogout"; bound on "ShareAuthDidFinish" with success from a sharer of
//           that class. A name nobody registered reads unbound and its button does nothing.
//
// Unbinding the microblog account deletes the provider's cookies only (those its authorise
// page would get) and logs how many, never the cookies. A destroyed cell stops observing.
// Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UITableViewCell.h"
#include "src/app/account/AccountBindingCell.h"
#include "src/sns/clients/sina/SinaEngine.h"

namespace app::account {

inline constexpr const char* kBindingCellIdentifier = "cell1";

class BindingCell : public platform::ui::UITableViewCell,
                    public AccountBindingCell,
                    public sns::clients::sina::SinaEngineDelegate {
public:
    // A value-1 cell with the "Binding" button, observing "ShareAuthDidFinish".
    static std::shared_ptr<BindingCell> create();
    // The button's text on a bound row: it unbinds the account, and reads so (not the
    // application's own logout).
    static std::string boundButtonTitle();
    ~BindingCell() override;

    void setViewController(const std::shared_ptr<common::ext::XUIViewController>& screen) override;
    // Name, picture and the bound state of the account.
    void setAccountType(int accountType) override;
    int accountType() const noexcept { return accountType_; }
    bool binding() const noexcept { return binding_; }
    void setBinding(bool binding);
    // The microblog engine, made on first use.
    const std::shared_ptr<sns::clients::sina::SinaEngine>& sinaEngine();

    void tapBindButton();
    void engineDidLogIn(sns::clients::sina::SinaEngine& engine) override;
    void engineDidLogOut(sns::clients::sina::SinaEngine& engine) override;
    // A "ShareAuthDidFinish" notification.
    void didBinding(const platform::Notification& notification);

    std::string className() const override { return "BindingCell"; }

private:
    void login();
    void logout();
    // The sharer class name of types 1 and 2; empty for type 0 and unknown types.
    std::string sharerClassName() const;
    bool isBound();
    void showEngineState(bool bound);
    void say(const std::string& text) const;
    void observeAuthorisations();

    int accountType_ = -1;
    bool binding_ = false;
    std::shared_ptr<sns::clients::sina::SinaEngine> sinaEngine_;
    std::weak_ptr<common::ext::XUIViewController> viewController_;
    platform::NotificationCenter::Token authorisations_;
};

}  // namespace app::account
