#pragma once
// Sharer: the base of every sharer, one subclass per service. It is a navigation controller
// (its login and edit forms are pushed onto it and ShareCenter presents it modally) and it fixes
// the order of every share: authorise, maybe edit, send or queue, report.
//
//   share: authorize -> (not authorised: the login starts, pendingAction 1, done)
//          -> auto-share allowed and chosen and tryToSend YES: done
//          -> otherwise show (the share form; no rows: tryToSend)
//
// Every outcome is posted on the default notification centre (object: the sharer), then told
// to the share delegate when it takes the SharerDelegateOperations role:
//   "ShareSendDidStartNotification", "ShareSendDidFinish", "ShareSendDidFailWithError",
//   "ShareSendDidCancel", "ShareAuthDidFinish" (user info {"success": boolean}).
//
// Subclasses override the template operations (setUp, share, isAuthorized, promptAuthorization,
// authorizationFormValidate, show, shareFormFieldsForType, validateItem, send) and their class's
// capabilities (SharerClass); the rest is inherited. Sharers are made by their class
// (SharerClass::create), never directly.
//
// Main thread only; quiet and pendingAction may be read from any thread.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextFieldDelegate.h"
#include "src/sns/sharing/forms/ShareFormFieldSettings.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"

namespace sns::sharing {

class ShareFormController;
class ShareFormOptionController;
class ShareRequest;

inline constexpr const char* kShareSendDidStartNotification = "ShareSendDidStartNotification";
inline constexpr const char* kShareSendDidFinish = "ShareSendDidFinish";
inline constexpr const char* kShareSendDidFailWithError = "ShareSendDidFailWithError";
inline constexpr const char* kShareSendDidCancel = "ShareSendDidCancel";
inline constexpr const char* kShareAuthDidFinish = "ShareAuthDidFinish";

// What to resume once the login is saved (tryPendingAction).
enum SharePendingAction : int {
    SharePendingNone = 0,
    SharePendingShare = 1,         // share
    SharePendingRefreshToken = 2,  // refresh the access token, then send
    SharePendingSend = 3,          // send
};

class Sharer : public common::ext::XUINavigationController, public ShareFormControllerLargeTextFieldDelegate {
public:
    // The sharer of the class registered under the name; null for an unknown name.
    static SharerRef create(std::string_view className);
    // SharerClass::shareItem of the named class; null (nothing shared) for an unknown name.
    static SharerRef shareItem(std::string_view className, const ShareItemRef& item);

    const SharerClass& sharerClass() const;
    std::string sharerTitle() const;
    std::string sharerId() const;
    std::vector<ShareFormFieldSettingsRef> authorizationFormFields() const;
    std::optional<std::string> authorizationFormCaption() const;

    // ---- fields ----
    // The receiver of the delegate operations, owned; a SharerDelegate after set-up.
    const platform::ObjectRef& shareDelegate() const noexcept { return shareDelegate_; }
    void setShareDelegate(platform::ObjectRef delegate) { shareDelegate_ = std::move(delegate); }
    const ShareItemRef& item() const noexcept { return item_; }
    void setItem(ShareItemRef item) { item_ = std::move(item); }
    // Pushes the sharer id onto the favourites of the item's type and keeps the item.
    void loadItem(const ShareItemRef& item);
    const std::shared_ptr<ShareFormController>& pendingForm() const noexcept { return pendingForm_; }
    void setPendingForm(std::shared_ptr<ShareFormController> form) { pendingForm_ = std::move(form); }
    std::shared_ptr<ShareFormOptionController> curOptionController() const { return curOptionController_.lock(); }
    void setCurOptionController(const std::shared_ptr<ShareFormOptionController>& picker) {
        curOptionController_ = picker;
    }
    const std::shared_ptr<ShareRequest>& request() const noexcept { return request_; }
    void setRequest(std::shared_ptr<ShareRequest> request) { request_ = std::move(request); }
    const platform::ErrorRef& lastError() const noexcept { return lastError_; }
    bool quiet() const noexcept { return quiet_.load(); }
    void setQuiet(bool quiet) noexcept { quiet_.store(quiet); }
    int pendingAction() const noexcept { return pendingAction_.load(); }
    void setPendingAction(int action) noexcept { pendingAction_.store(action); }

    // ---- template operations ----
    // The second phase of creation: the share delegate, an empty item, the modal styles. A
    // subclass reads its configuration here, after the base.
    virtual void setUp();
    virtual void share();
    // YES when the class requires no authentication, or any login key has a stored credential.
    virtual bool isAuthorized();
    // Offline (and a connection required): the "Offline" alert, unless quiet; else the login form.
    virtual void promptAuthorization();
    // Nothing: the login form saves only when a subclass checks the values and calls saveForm.
    virtual void authorizationFormValidate(ShareFormController& form);
    virtual void show();
    // Type 1: one text row "Title" ("title", the item's title); other types none.
    virtual std::vector<ShareFormFieldSettingsRef> shareFormFieldsForType(int type);
    // Type 1 needs a URL, 2 a text, 3 an image, 4 data; 5 the class's canGetUserInfo.
    virtual bool validateItem();
    // Sends the item; the base sends nothing and answers NO.
    virtual bool send();

    // ---- what the base provides ----
    // isAuthorized; when not, starts promptAuthorization and answers NO.
    bool authorize();
    std::optional<platform::Secret> getAuthValueForKey(std::string_view key) const;
    // The user default "<sharer id>_shouldAutoShare"; a sharer that always sends at once
    // answers YES itself.
    virtual bool shouldAutoShare() const;
    void setShouldAutoShare(bool autoShare);
    virtual void authorizationFormShow();
    // Stores every first-section value as this sharer's credential, then tryPendingAction. When
    // a credential cannot be stored, the ones stored are removed, nothing is resumed
    // (pendingAction 0) and the send fails with the store's error.
    virtual void authorizationFormSave(ShareFormController& form);
    virtual void authorizationFormCancel(ShareFormController& form);
    virtual void shareFormValidate(ShareFormController& form);
    virtual void shareFormSave(ShareFormController& form);
    virtual void shareFormCancel(ShareFormController& form);
    // "title", "text" and "tags" set the item's fields; other keys become custom values.
    void updateItemWithForm(ShareFormController& form);
    // Offline (and a connection required): queued when offline sharing is allowed (answering
    // whether it was queued), else the "Offline" alert and YES (NO when quiet). Otherwise send.
    bool tryToSend();
    // 1 share, 2 and 3 tryToSend; then pendingAction 0.
    void tryPendingAction();

    // ---- reports ----
    void sendDidStart();
    void sendDidFinish();
    void sendDidCancel() override;
    void sendDidFailWithError(const platform::ErrorRef& error);
    void sendDidFailWithError(const platform::ErrorRef& error, bool shouldRelogin);
    // Fails with "Could not authenticate you. Please relogin.", relogin YES, pendingAction kept.
    void sendDidFailShouldRelogin();
    // As sendDidFailShouldRelogin, with pendingAction set to the action first (for 1, an open
    // option picker is popped and the item updated from the form under it).
    void shouldReloginWithPendingAction(int action);
    void authDidFinish(bool success);

    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }
    // Tells ShareCenter the sharer's screens are gone.
    void viewDidDisappear(bool animated) override;
    // The class's name.
    std::string className() const override;

protected:
    Sharer() = default;

    // Whether presentScreen first gives the navigation bar the configured "barTintForView"
    // colour.
    enum class BarTint { Kept, Configured };
    // The one way a screen goes on this sharer: the bar tinted when asked (the colour configured
    // for `tintFor`, this sharer when null), the screen pushed without animation, and the sharer
    // shown by ShareCenter (which waits for a screen still shown to go first).
    void presentScreen(const platform::ui::UIViewControllerRef& screen, BarTint tint = BarTint::Kept,
                       const platform::ObjectRef& tintFor = nullptr);
    // The navigation bar takes the colour configured for `sender` (this sharer when null).
    void tintBar(const platform::ObjectRef& sender = nullptr);

private:
    friend class SharerClass;

    using FormOperation = void (Sharer::*)(ShareFormController&);
    // The form action that runs the operation on this sharer while it lives.
    std::function<void(ShareFormController&)> formAction(FormOperation operation);
    bool allowsAutoShare() const;
    void alertOffline(std::string_view format);
    void post(std::string_view name, const platform::DictRef& userInfo = nullptr);
    std::shared_ptr<ShareFormController> makeForm(std::optional<std::string> title, std::string rightButtonTitle);

    std::shared_ptr<const SharerClass> class_;
    platform::ObjectRef shareDelegate_;
    ShareItemRef item_;
    std::shared_ptr<ShareFormController> pendingForm_;
    std::weak_ptr<ShareFormOptionController> curOptionController_;
    std::shared_ptr<ShareRequest> request_;
    platform::ErrorRef lastError_;
    std::atomic<bool> quiet_{false};
    std::atomic<int> pendingAction_{SharePendingNone};
};

}  // namespace sns::sharing
