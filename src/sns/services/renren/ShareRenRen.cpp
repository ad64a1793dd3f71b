/*
 * Adapts the process-wide Renren session facade to the sharer lifecycle: authorisation, editing
 * and posting go through the facade, and its delegate callbacks become the sharer's auth and send
 * outcomes. show puts the link or text into the "status" custom value and opens the large text
 * form. sendForm writes the edited text back and calls tryToSend, which leads to send and a
 * "status.set" request. Pictures skip the form and the request and go to the facade's
 * publish-photo dialog. Each callback holds a strong reference to the instance while it reports.
 */
#include "src/sns/services/renren/ShareRenRen.h"

#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UITextView.h"
#include "src/sns/clients/renren/RenrenError.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::renren {

using clients::renren::Renren;
using platform::Value;

namespace {

// Both limits count UTF-16 units; the form gets both, so an attached picture uses 25 of the 140.
constexpr unsigned kShareRenRenMaxLength = 140;
constexpr unsigned kShareRenRenImageLength = 25;

// A framework error whose text is the sharing table's entry for `text`, used as it stands.
platform::ErrorRef shareRenRenError(const std::string& text) {
    // Passing the text through "%@" keeps any percent signs in the localized text from being read
    // as format directives.
    return sharing::ShareCenter::error("%@", {Value(sharing::ShareBundleLocalizedString(text))});
}

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareRenRen::makeClass() {
    return sharing::DescribedSharerClass<sharing::SharerClass>::create(
        {.name = "ShareRenRen",
         .localizedTitle = [] { return platform::ui::NSLocalizedString("Share to Renren"); },
         .url = true,
         .text = true,
         .image = true,
         .logout =
             [](const sharing::SharerClass&) { Renren::sharedRenren()->logout(ShareRenRen::sharedShareRenren()); },
         .make = [] { return platform::ui::UIViewController::make<ShareRenRen>(); }});
}

std::shared_ptr<ShareRenRen> ShareRenRen::sharedShareRenren() {
    // Main thread only, like every sharer.
    static const std::shared_ptr<ShareRenRen> shared =
        std::dynamic_pointer_cast<ShareRenRen>(sharing::SharerClass::named("ShareRenRen")->create());
    return shared;
}

bool ShareRenRen::isAuthorized() { return renren()->isSessionValid(); }

void ShareRenRen::promptAuthorization() {
    // Asks for the permissions used by the status and photo paths; the facade answers through the
    // delegate methods below.
    renren()->authorizationWithPermisson({"status_update", "photo_upload"}, shared_from_this());
}

// ---- editing ----

void ShareRenRen::show() {
    const auto& shared = item();
    switch (shared->shareType()) {
        case sharing::ShareTypeURL: {
            const std::string link = shared->url() ? shared->url()->absoluteString() : std::string();
            // Percent escapes are decoded for display, so "a%20b" becomes "a b"; if decoding
            // fails, the raw link is kept.
            shared->setCustomValue(platform::net::replacePercentEscapes(link).value_or(link), "status");
            showRenRenForm();
            return;
        }
        case sharing::ShareTypeText:
            shared->setCustomValue(shared->text(), "status");
            showRenRenForm();
            return;
        // No "status" is set here; the dialog takes the image and the title directly.
        case sharing::ShareTypeImage: showRenRenPublishPhotoDialog(); return;
        // Any other share type shows nothing and leaves the item unchanged.
        default: return;
    }
}

void ShareRenRen::showRenRenForm() {
    auto form = sharing::ShareCustomFormControllerLargeTextField::create(shared_from_this());
    form->setText(item()->customValueForKey("status"));
    form->setMaxTextLength(kShareRenRenMaxLength);
    form->setImage(item()->image());
    form->setImageTextLength(kShareRenRenImageLength);
    presentScreen(form);
}

void ShareRenRen::showRenRenPublishPhotoDialog() {
    renren()->publishPhotoSimplyWithImage(item()->image(), item()->title().value_or(""));
}

void ShareRenRen::sendForm(sharing::ShareFormControllerLargeTextField& form) {
    item()->setCustomValue(form.textView()->text(), "status");
    (void)tryToSend();
}

// ---- sending ----

bool ShareRenRen::validateItem() {
    if (!item()) return false;
    // User-info items pass without a status; every other type needs "status" to be set, even if it
    // is empty.
    return item()->shareType() == sharing::ShareTypeUserInfo || item()->customValueForKey("status").has_value();
}

bool ShareRenRen::validateItemAfterUserEdit() {
    if (!validateItem()) return false;
    const auto status = item()->customValueForKey("status");
    // An emoji outside the basic plane counts as two units. With no status (a user-info item), the
    // length is not checked at all.
    return !status || platform::utf::utf16Length(*status) <= kShareRenRenMaxLength;
}

bool ShareRenRen::send() {
    if (!validateItemAfterUserEdit()) return false;
    // Images send no request; the photo dialog does the upload, and send only reports that sending
    // started.
    if (item()->shareType() == sharing::ShareTypeImage) {
        showRenRenPublishPhotoDialog();
    } else {
        auto params = platform::Dictionary::make();
        params->set("method", "status.set");
        params->set("status", item()->customValueForKey("status").value_or(""));
        if (!renren()->requestWithParams(params, shared_from_this())) {
            // Nothing went out (no session): the share ends asking for a new login instead of
            // waiting for an answer that never comes.
            sendDidStart();
            sendDidFailShouldRelogin();
            return true;
        }
    }
    sendDidStart();
    return true;
}

// ---- the facade's outcomes ----

void ShareRenRen::renrenDidLogin(Renren&) {
    const auto keep = selfAs<ShareRenRen>();
    // show runs before success is reported, so the form or photo dialog opens as soon as the login
    // completes.
    show();
    authDidFinish(true);
}

void ShareRenRen::renrenDialogDidCancel(Renren&) {
    const auto keep = selfAs<ShareRenRen>();
    authDidFinish(false);
}

void ShareRenRen::renrenLoginFailWithError(Renren&, const platform::ErrorRef& error) {
    const auto keep = selfAs<ShareRenRen>();
    sendDidFailWithError(error);
}

void ShareRenRen::renrenRequestDidReturnResponse(Renren&, const clients::renren::RenrenResponseRef& response) {
    const auto keep = selfAs<ShareRenRen>();
    const Value root = response ? response->rootObject : Value();
    const Value result = root.isDictionary() ? root["result"] : Value();
    // Only an integer "result" of 1 counts as success; a null response, a non-dictionary root or
    // any other value takes the error path.
    if (result.present() && result.intValue() == 1) {
        sendDidFinish();
        return;
    }
    const Value message = root.isDictionary() ? root["error_msg"] : Value();
    // A missing "error_msg" becomes an empty string, which is looked up in the sharing table like
    // any other text.
    sendDidFailWithError(shareRenRenError(message.isNil() ? std::string() : message.description()));
}

void ShareRenRen::renrenRequestFailWithError(Renren&, const platform::ErrorRef& error) {
    const auto keep = selfAs<ShareRenRen>();
    // The facade's error is turned into its localized description, which is then looked up again
    // in the sharing table.
    sendDidFailWithError(shareRenRenError(clients::renren::RenrenError::localizedDescription(error)));
}

}  // namespace sns::services::renren
