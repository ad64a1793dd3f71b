/*
 * Drives one settings row that binds or unbinds an outside account. The row type picks how: type 0
 * uses a lazily made engine whose delegate calls report login and logout; types 1 and 2 use
 * sharers made by registered class name, with binding reported through the share authorisation
 * notification. Each change of state goes through setBinding, which swaps the accessory button for
 * one titled for the new state.
 */
#include "src/app/account/BindingCell.h"

#include <iterator>

#include "platform/foundation/Log.h"
#include "platform/network/HttpCookieStorage.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableView.h"
#include "src/app/account/SettingRootViewController.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUIViewController.h"
#include "src/sns/sharing/builtin/ShareLogout.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/plumbing/ShareAdditions.h"

namespace app::account {

using platform::ui::NSLocalizedString;
using platform::ui::TargetAction;

namespace {

// Indexed by account type; index 0 is never read, since sharerClassName returns empty below type
// 1.
constexpr const char* kBindingCellSharers[] = {"", "ShareTencentWeibo", "ShareRenRen"};
constexpr const char* kBindingCellAuthorizePath = "/oauth2/authorize";
// The row's own texts (AccountBinding.strings), where a key means something else than in
// the application's table.
constexpr const char* kBindingStringsTable = "AccountBinding";

// Counts every cookie in the shared storage, not only the provider's.
size_t bindingCellCookieCount() { return platform::net::HttpCookieStorage::shared().cookies().size(); }

}  // namespace

std::shared_ptr<BindingCell> BindingCell::create() {
    // Starts unbound and only then observes, because observing needs the shared pointer that
    // makeCell has just made.
    auto cell = makeCell<BindingCell>(platform::ui::UITableViewCellStyleValue1, kBindingCellIdentifier);
    cell->setBinding(false);
    cell->observeAuthorisations();
    return cell;
}

BindingCell::~BindingCell() {
    // Stops observing and detaches the engine so it cannot call back into a destroyed cell.
    authorisations_.remove();
    if (sinaEngine_) sinaEngine_->setDelegate(nullptr);
}

void BindingCell::observeAuthorisations() {
    // The observer holds only a weak reference, so a notification that arrives after the cell is
    // gone is dropped.
    const std::weak_ptr<BindingCell> weak = selfAs<BindingCell>();
    authorisations_ = platform::NotificationCenter::defaultCenter().addObserver(
        sns::sharing::kShareAuthDidFinish, nullptr, [weak](const platform::Notification& notification) {
            if (auto self = weak.lock()) self->didBinding(notification);
        });
}

void BindingCell::setViewController(const std::shared_ptr<common::ext::XUIViewController>& screen) {
    viewController_ = screen;
    // An engine made earlier got the controller that was set at that time, so it is told of the
    // new one here.
    if (sinaEngine_) sinaEngine_->setRootViewController(screen);
}

void BindingCell::setAccountType(int accountType) {
    accountType_ = accountType;
    // An unknown type leaves the name and picture as they were but still updates the button.
    if (accountType >= 0 && static_cast<size_t>(accountType) < std::size(kOtherPlatforms)) {
        textLabel()->setText(kOtherPlatforms[accountType].name);
        imageView()->setImage(platform::ui::UIImage::imageNamed(kOtherPlatforms[accountType].image));
    }
    // For type 0 this makes the engine, with whatever controller is set at that moment.
    setBinding(isBound());
}

std::string BindingCell::boundButtonTitle() {
    return platform::ui::NSLocalizedStringFromTable("Logout", kBindingStringsTable);
}

void BindingCell::setBinding(bool binding) {
    binding_ = binding;
    // "Logout" here unbinds an account, not the application's own logout: the row reads it
    // from a table of its own.
    const std::string title = binding ? boundButtonTitle() : NSLocalizedString("Binding");
    setAccessoryView(common::ext::createTextButton(platform::ui::CGRectZero, title,
                                                   TargetAction(selfAs<BindingCell>(), &BindingCell::tapBindButton)));
}

const std::shared_ptr<sns::clients::sina::SinaEngine>& BindingCell::sinaEngine() {
    // Made on the first call and kept; every later call returns the same engine.
    if (!sinaEngine_) sinaEngine_ = core::SinaAppEngine(viewController_.lock(), shared_from_this());
    return sinaEngine_;
}

std::string BindingCell::sharerClassName() const {
    if (accountType_ < 1 || static_cast<size_t>(accountType_) >= std::size(kBindingCellSharers)) return {};
    return kBindingCellSharers[accountType_];
}

bool BindingCell::isBound() {
    if (accountType_ == 0) return sinaEngine()->isLoggedIn();
    const std::string name = sharerClassName();
    const sns::sharing::SharerRef sharer = name.empty() ? nullptr : sns::sharing::Sharer::create(name);
    // A fresh sharer is made for each check, so the answer comes from that sharer's authorisation,
    // not from this cell.
    return sharer && sharer->isAuthorized();
}

// ---- the button ----

void BindingCell::tapBindButton() {
    if (binding_) logout();
    else login();
}

void BindingCell::login() {
    if (accountType_ == 0) {
        sinaEngine()->logIn();
        return;
    }
    const std::string name = sharerClassName();
    const sns::sharing::SharerRef sharer = name.empty() ? nullptr : sns::sharing::Sharer::create(name);
    if (!sharer) return;
    // Closing the screen in front only when no authorisation screen just took its place.
    if (sharer->authorize()) sns::sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
}

void BindingCell::logout() {
    if (accountType_ == 0) {
        sinaEngine()->logOut();
        return;
    }
    const std::string name = sharerClassName();
    if (name.empty()) return;
    // Uses the registered ShareLogout sharer when that name gives one, and otherwise the share
    // centre's own logout.
    if (auto sharer = std::dynamic_pointer_cast<sns::sharing::ShareLogout>(sns::sharing::Sharer::create("ShareLogout")))
        sharer->send(name);
    else sns::sharing::ShareCenter::logoutOfService(name);
    // Types 1 and 2 show unbound at once; type 0 waits for the engine's logout callback.
    setBinding(false);
}

// ---- outcomes ----

void BindingCell::engineDidLogIn(sns::clients::sina::SinaEngine&) {
    showEngineState(true);
    say(NSLocalizedString("Binding successfull"));
}

void BindingCell::engineDidLogOut(sns::clients::sina::SinaEngine& engine) {
    showEngineState(false);
    say(NSLocalizedString("Logout success"));
    platform::logf("cookies:%@", static_cast<long long>(bindingCellCookieCount()));
    const size_t before = bindingCellCookieCount();
    // Only cookies for the engine's API base plus the authorise path are deleted; an address that
    // does not parse deletes none.
    if (auto authorize = platform::net::Url::parse(engine.apiBaseURL() + kBindingCellAuthorizePath))
        sns::sharing::cookies::deleteCookiesForURL(*authorize);
    platform::logf("cookies:%@ deleted", static_cast<long long>(before - bindingCellCookieCount()));
    platform::logf("cookies1:%@", static_cast<long long>(bindingCellCookieCount()));
}

// The engine answers the cell that asked; the table may have given that cell another row
// meanwhile (it reads its rows again when the authorise page goes), so the row is read again.
void BindingCell::showEngineState(bool bound) {
    if (accountType_ == 0) {
        setBinding(bound);
        return;
    }
    // Walks up from the cell to the first enclosing table and reloads it; a cell outside any table
    // changes nothing.
    for (auto view = superview(); view; view = view->superview())
        if (auto table = std::dynamic_pointer_cast<platform::ui::UITableView>(view)) {
            table->reloadData();
            return;
        }
}

void BindingCell::didBinding(const platform::Notification& notification) {
    bool expected = false;
    if (accountType_ == 0) {
        // For type 0 any engine posting counts; for sharers the poster's id must match the class
        // registered under this row's name, so a name nobody registered never matches.
        expected = dynamic_cast<sns::clients::sina::SinaEngine*>(notification.object.get()) != nullptr;
    } else if (auto* sharer = dynamic_cast<sns::sharing::Sharer*>(notification.object.get())) {
        const auto sharerClass = sns::sharing::SharerClass::named(sharerClassName());
        expected = sharerClass && sharer->sharerId() == sharerClass->sharerId();
    }
    // Without userInfo, or with success false, the notification is ignored.
    if (!expected || !notification.userInfo || !notification.userInfo->get("success").boolValue()) return;
    setBinding(true);
    say(NSLocalizedString("Binding successfull"));
}

void BindingCell::say(const std::string& text) const {
    // Messages are dropped once the screen that owns the row has gone.
    if (auto screen = viewController_.lock()) screen->showMessageAndFadeOut(text);
}

}  // namespace app::account
