#include "src/sns/services/pinboard/SharePinboard.h"

#include "platform/foundation/Format.h"
#include "src/sns/connectorkit/BookmarkFormFields.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::pinboard {

using platform::Value;
using sharing::SharePercentEscapeString;

namespace {

std::string pinboardAddress(std::string_view pathAndQuery) {
    return sharing::settingText("pinboardURL") + std::string(pathAndQuery);
}

}  // namespace

std::shared_ptr<sharing::SharerClass> SharePinboard::makeClass() {
    static const CredentialSharerTraits traits{.name = "SharePinboard",
                                               .title = "Pinboard",
                                               .url = true,
                                               .captionFormat = "Create an account at %@",
                                               .webAddress = "https://pinboard.in"};
    return std::make_shared<CredentialSharerClass>(
        traits, [] { return platform::ui::UIViewController::make<SharePinboard>(); });
}

CredentialWebSharer::Call SharePinboard::loginCall(const std::string& user, const platform::Secret& password) const {
    return {.address = pinboardAddress("/v1/posts/get"), .body = std::string(), .basicCredentials = {{user, password}}};
}

const CredentialReplyTable& SharePinboard::loginReplies() const {
    static const CredentialReplyTable table{
        .rules = {{401, CredentialReplyRule::Action::Fail, "Invalid email or password."}},
        .otherMessage = "The service encountered an error. Please try again later."};
    return table;
}

const CredentialReplyTable& SharePinboard::sendReplies() const {
    static const CredentialReplyTable table{.rules = {{401, CredentialReplyRule::Action::Relogin}},
                                            .otherMessage = "There was an error saving to Pinboard"};
    return table;
}

std::vector<sharing::ShareFormFieldSettingsRef> SharePinboard::shareFormFieldsForType(int type) {
    if (type != sharing::ShareTypeURL) return {};
    return bookmarkFormFields(item(), BookmarkRows::WithNotesAndShared);
}

bool SharePinboard::send() {
    if (!validateItem()) return false;
    const auto& shared = item();
    const std::string query = platform::format(
        "?url=%@&description=%@&tags=%@&extended=%@&shared=%@",
        {Value(sharing::SharePercentEscapeURL(shared->url())), Value(SharePercentEscapeString(shared->title())),
         Value(SharePercentEscapeString(shared->tags())), Value(SharePercentEscapeString(shared->text())),
         Value(shared->customBoolForSwitchKey("shared") ? "yes" : "no")});
    startCall({.method = "GET",
               .address = pinboardAddress("/v1/posts/add" + query),
               .basicCredentials = {{storedValue("username").reveal(), storedValue("password")}}},
              sharing::ShareRequest::FinishSelector::of(&CredentialWebSharer::sendFinished));
    sendDidStart();
    return true;
}

}  // namespace sns::services::pinboard
