// Sharer: creation, the share, authorisation, the forms and sending. The reports to observers
// and the share delegate are in SharerReports.cpp.
#include "src/sns/sharing/lifecycle/Sharer.h"

#include "platform/foundation/Check.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UINavigationBar.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/forms/ShareFormOptionController.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerDelegate.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

using platform::Value;
using namespace platform::ui;

namespace {

// The class of a sharer made outside its class (never in the running system): the base answers.
class SharerBaseClass final : public SharerClass {
public:
    // This base class, named "Sharer", is used only when class_ is null, so every query through
    // sharerClass() still has a class to ask.
    SharerBaseClass() : SharerClass("Sharer") {}
};

}  // namespace

// Both factories look the class up by name and return null when no class is registered under it,
// so a caller must check the result.
SharerRef Sharer::create(std::string_view className) {
    const auto sharerClass = SharerClass::named(className);
    return sharerClass ? sharerClass->create() : nullptr;
}

SharerRef Sharer::shareItem(std::string_view className, const ShareItemRef& item) {
    const auto sharerClass = SharerClass::named(className);
    return sharerClass ? sharerClass->shareItem(item) : nullptr;
}

// Debug builds stop on a missing class. Release builds fall back to the shared base instance,
// which is built on first use.
const SharerClass& Sharer::sharerClass() const {
    TVAPP_DCHECK(class_);
    static const platform::NoDestructor<SharerBaseClass> base;  // lives until the process ends
    return class_ ? *class_ : *base;
}

// Title, id, login fields and caption all come from the class, so a subclass changes them there
// and not on the sharer.
std::string Sharer::sharerTitle() const { return sharerClass().sharerTitle(); }
std::string Sharer::sharerId() const { return sharerClass().sharerId(); }
std::vector<ShareFormFieldSettingsRef> Sharer::authorizationFormFields() const {
    return sharerClass().authorizationFormFields();
}
std::optional<std::string> Sharer::authorizationFormCaption() const { return sharerClass().authorizationFormCaption(); }
// className reads class_ directly instead of calling sharerClass(), so it answers "Sharer" without
// tripping the debug check.
std::string Sharer::className() const { return class_ ? class_->name() : std::string("Sharer"); }

void Sharer::loadItem(const ShareItemRef& item) {
    // The favourite push needs the item's share type, so a null item is stored without touching
    // favourites.
    if (item) ShareCenter::pushOnFavorites(sharerId(), item->shareType());
    setItem(item);
}

// ---- the share ----

void Sharer::setUp() {
    // setUp replaces any earlier delegate and item with fresh ones. ShareCenter gives the modal
    // styles as ints, which are cast to the UI enums.
    shareDelegate_ = SharerDelegate::create();
    item_ = ShareItem::create();
    setModalPresentationStyle(static_cast<UIModalPresentationStyle>(ShareCenter::modalPresentationStyle()));
    setModalTransitionStyle(static_cast<UIModalTransitionStyle>(ShareCenter::modalTransitionStyle()));
}

void Sharer::share() {
    // keep holds a strong reference, so the sharer lives through the call even if a step it calls
    // drops its last other owner.
    const auto keep = selfAs<Sharer>();
    // authorize has already started the login. Pending action 1 makes tryPendingAction call share
    // again once the login is saved.
    if (!authorize()) {
        setPendingAction(SharePendingShare);
        return;
    }
    // Auto-share needs three things: the "allowAutoShare" setting, the user's stored choice, and a
    // tryToSend that answers YES. If any of them is NO, the form is shown instead.
    if (allowsAutoShare() && shouldAutoShare() && tryToSend()) return;
    show();
}

bool Sharer::allowsAutoShare() const { return settingFlag("allowAutoShare"); }

bool Sharer::shouldAutoShare() const {
    // For sharer id "X" the key is "X_shouldAutoShare"; a key that was never set reads as NO.
    return platform::UserDefaults::standardUserDefaults()->boolForKey(sharerId() + "_shouldAutoShare");
}

void Sharer::setShouldAutoShare(bool autoShare) {
    platform::UserDefaults::standardUserDefaults()->setObject(sharerId() + "_shouldAutoShare", Value(autoShare));
}

// ---- authorisation ----

bool Sharer::authorize() {
    // Answering NO only means the login has begun; the caller decides what to resume afterwards.
    if (isAuthorized()) return true;
    promptAuthorization();
    return false;
}

// One login field with a stored credential is enough. A class that requires authentication but
// lists no login fields is never authorised.
bool Sharer::isAuthorized() {
    if (!sharerClass().requiresAuthentication()) return true;
    for (const ShareFormFieldSettingsRef& field : authorizationFormFields())
        if (getAuthValueForKey(field->key())) return true;
    return false;
}

std::optional<platform::Secret> Sharer::getAuthValueForKey(std::string_view key) const {
    // Credentials are stored per sharer id, so two sharers that use the same key name do not see
    // each other's values.
    return ShareCenter::getAuthValueForKey(key, sharerId());
}

void Sharer::promptAuthorization() {
    // When offline, the login form is not shown, and a quiet sharer shows nothing at all; any
    // pending action the caller set stays as it is.
    if (sharerClass().shareRequiresInternetConnection() && !ShareCenter::connected()) {
        if (!quiet()) alertOffline("You must be online to login to %@");
        return;
    }
    authorizationFormShow();
}

void Sharer::alertOffline(std::string_view format) {
    // The format's single %@ takes the sharer title, e.g. "You must be online to login to %@" with
    // the title filled in.
    UIAlertView::create(ShareLocalizedFormat("Offline"), ShareLocalizedFormat(format, {Value(sharerTitle())}), nullptr,
                        ShareLocalizedFormat("Close"))
        ->show();
}

std::shared_ptr<ShareFormController> Sharer::makeForm(std::optional<std::string> title, std::string rightButtonTitle) {
    auto form =
        ShareCustomFormController::create(UITableViewStyleGrouped, std::move(title), std::move(rightButtonTitle));
    // Every form made here has this sharer as its delegate.
    form->setDelegate(shared_from_this());
    return form;
}

void Sharer::presentScreen(const platform::ui::UIViewControllerRef& screen, BarTint tint,
                           const platform::ObjectRef& tintFor) {
    if (tint == BarTint::Configured) tintBar(tintFor);
    // The screen is pushed before ShareCenter is asked to show the sharer, so it is already on the
    // stack when the sharer appears.
    pushViewController(screen, false);
    ShareCenter::currentHelper()->showViewController(selfAs<Sharer>());
}

void Sharer::tintBar(const platform::ObjectRef& sender) {
    // The colour is looked up for the sender when one is given, otherwise for this sharer, and
    // applied as a UIColor.
    const Value tint = setting(kBarTintForViewKey, sender ? sender : shared_from_this());
    navigationBar()->setTintColor(tint.as<UIColor>());
}

// The sharer owns the form (on its stack), so the form's actions hold it weakly.
ShareFormController::Action Sharer::formAction(FormOperation operation) {
    std::weak_ptr<Sharer> weak = selfAs<Sharer>();
    return [weak, operation](ShareFormController& form) {
        // The member is called through a pointer to a virtual function, so a subclass override
        // runs. Once the sharer is gone, the action does nothing.
        if (auto self = weak.lock()) ((*self).*operation)(form);
    };
}

void Sharer::authorizationFormShow() {
    auto form = makeForm(ShareLocalizedFormat("Login"), ShareLocalizedFormat("Login"));
    // The form has one section: the class's login fields, with its caption as the footer.
    form->addSection(authorizationFormFields(), std::nullopt, authorizationFormCaption());
    form->setValidateAction(formAction(&Sharer::authorizationFormValidate));
    form->setSaveAction(formAction(&Sharer::authorizationFormSave));
    form->setCancelAction(formAction(&Sharer::authorizationFormCancel));
    form->setAutoSelect(true);
    presentScreen(form);
}

// With an empty validate the login form never saves, so a subclass that uses it must override this
// and call saveForm.
void Sharer::authorizationFormValidate(ShareFormController&) {}

void Sharer::authorizationFormSave(ShareFormController& form) {
    const auto keep = selfAs<Sharer>();
    const platform::DictRef values = form.formValues();
    std::vector<std::string> stored;
    // Only the first section's rows are stored; a form with no sections stores nothing and goes
    // straight to tryPendingAction.
    const auto& rows =
        form.sections().empty() ? std::vector<ShareFormFieldSettingsRef>() : form.sections().front().rows;
    for (const ShareFormFieldSettingsRef& row : rows) {
        const Value value = values->get(row->key());
        // A field with no value is skipped: nothing is stored for it and nothing is rolled back.
        if (value.isNil()) continue;
        platform::ErrorRef error;
        if (!ShareCenter::setAuthValue(ShareFormController::secretOf(value), row->key(), sharerId(), &error)) {
            // Half a login is no login: take back what this save stored, resume nothing.
            for (const std::string& key : stored) ShareCenter::removeAuthValueForKey(key, sharerId());
            setPendingAction(SharePendingNone);
            sendDidFailWithError(error);
            return;
        }
        // A key is recorded only after its store succeeds. With three rows and a failure on the
        // second, only the first is removed; credentials under keys this save did not write are
        // kept.
        stored.push_back(row->key());
    }
    // This resumes whatever the login interrupted; with pending action 0 it does nothing.
    tryPendingAction();
}

void Sharer::authorizationFormCancel(ShareFormController&) { sendDidCancel(); }

// ---- the share form ----

void Sharer::show() {
    // A null item counts as the undefined type, which gets no rows from the base and goes straight
    // to tryToSend.
    const int type = item_ ? item_->shareType() : ShareTypeUndefined;
    std::vector<ShareFormFieldSettingsRef> rows = shareFormFieldsForType(type);
    if (rows.empty()) {
        (void)tryToSend();
        return;
    }
    auto form = makeForm(std::nullopt, ShareLocalizedFormat("Send to %@", {Value(sharerTitle())}));
    std::optional<std::string> footer;
    // When the item has a URL, it shows as the section's footer.
    if (item_ && item_->url()) footer = item_->url()->absoluteString();
    form->addSection(std::move(rows), std::nullopt, std::move(footer));
    // The switch becomes section 1 only under this condition, and its initial value "1" or "0"
    // comes from the stored choice.
    if (allowsAutoShare() && sharerClass().canAutoShare())
        form->addSection({ShareFormFieldSettings::create(ShareLocalizedFormat("Auto Share"), "autoShare",
                                                         ShareFormFieldTypeSwitch, shouldAutoShare() ? "1" : "0")},
                         std::nullopt, ShareLocalizedFormat("Enable auto share to skip this step in the future."));
    form->setValidateAction(formAction(&Sharer::shareFormValidate));
    form->setSaveAction(formAction(&Sharer::shareFormSave));
    form->setCancelAction(formAction(&Sharer::shareFormCancel));
    presentScreen(form);
}

std::vector<ShareFormFieldSettingsRef> Sharer::shareFormFieldsForType(int type) {
    if (type != ShareTypeURL) return {};
    return {ShareFormFieldSettings::create(ShareLocalizedFormat("Title"), "title", ShareFormFieldTypeText,
                                           item_ ? item_->title() : std::nullopt)};
}

// The base validates nothing, so Send saves the form at once.
void Sharer::shareFormValidate(ShareFormController& form) { form.saveForm(); }

void Sharer::shareFormSave(ShareFormController& form) {
    const auto keep = selfAs<Sharer>();
    updateItemWithForm(form);
    if (allowsAutoShare() && sharerClass().canAutoShare()) {
        // Section 1 is the switch that show added under the same condition; the choice is stored
        // only when the switch gave a value, and "1" means YES.
        const Value autoShare = form.formValuesForSection(1)->get("autoShare");
        if (autoShare.present()) setShouldAutoShare(ShareFormController::textOf(autoShare) == "1");
    }
    (void)tryToSend();
}

void Sharer::shareFormCancel(ShareFormController&) { sendDidCancel(); }

void Sharer::updateItemWithForm(ShareFormController& form) {
    if (!item_) return;
    const platform::DictRef values = form.formValues();
    // Each value is turned into text. With values {title: "A", note: "B"}, the title becomes "A"
    // and "note" is stored as a custom value "B".
    for (const auto& entry : *values) {
        const std::string text = ShareFormController::textOf(entry.value);
        if (entry.key == "title") item_->setTitle(text);
        else if (entry.key == "text") item_->setText(text);
        else if (entry.key == "tags") item_->setTags(text);
        else item_->setCustomValue(text, entry.key);
    }
}

// ---- sending ----

bool Sharer::validateItem() {
    if (!item_) return false;
    // Each type checks only the field it would send; a null item or an unknown type fails.
    switch (item_->shareType()) {
        case ShareTypeURL: return item_->url().has_value();
        case ShareTypeText: return item_->text().has_value();
        case ShareTypeImage: return item_->image() != nullptr;
        case ShareTypeFile: return item_->data().has_value();
        case ShareTypeUserInfo: return sharerClass().canGetUserInfo();
        default: return false;
    }
}

// The base reports that nothing was sent, and tryToSend passes this NO on to its caller.
bool Sharer::send() { return false; }

bool Sharer::tryToSend() {
    if (sharerClass().shareRequiresInternetConnection() && !ShareCenter::connected()) {
        // Offline, the item is queued only when both the "allowOffline" setting and the class
        // allow it, and the queue's answer is returned.
        if (settingFlag("allowOffline") && sharerClass().canShareOffline())
            return ShareCenter::addToOfflineQueue(item_, sharerId());
        // A quiet sharer shows no alert and answers NO. Otherwise YES means the alert has dealt
        // with the share.
        if (quiet()) return false;
        alertOffline("You must be online in order to share with %@");
        return true;
    }
    return send();
}

void Sharer::tryPendingAction() {
    const auto keep = selfAs<Sharer>();
    switch (pendingAction()) {
        case SharePendingShare: share(); break;
        case SharePendingRefreshToken:
        // Pending actions 2 and 3 both only try to send here.
        case SharePendingSend: (void)tryToSend(); break;
        // None and unknown values return before the reset, so pendingAction is left unchanged.
        default: return;
    }
    setPendingAction(SharePendingNone);
}

// ---- relogin ----

void Sharer::sendDidFailShouldRelogin() {
    // Relogin YES goes with the failure; pendingAction is not touched here.
    sendDidFailWithError(ShareCenter::error(ShareLocalizedFormat("Could not authenticate you. Please relogin.")), true);
}

void Sharer::shouldReloginWithPendingAction(int action) {
    const auto keep = selfAs<Sharer>();
    // For a pending share with an option picker open, the picker is popped without animation and
    // released, so the form beneath it is on top and its edits are copied into the item before the
    // relogin.
    if (action == SharePendingShare && curOptionController()) {
        (void)popViewControllerAnimated(false);
        curOptionController_.reset();
        if (auto form = std::dynamic_pointer_cast<ShareFormController>(topViewController())) updateItemWithForm(*form);
    }
    // The action is set before the failure is reported, so a handler of that report sees it.
    setPendingAction(action);
    sendDidFailShouldRelogin();
}

void Sharer::viewDidDisappear(bool animated) {
    // The base's disappearance handling runs first; then ShareCenter is told that the screens are
    // gone.
    XUINavigationController::viewDidDisappear(animated);
    ShareCenter::currentHelper()->viewWasDismissed();
}

}  // namespace sns::sharing
