#include "src/sns/services/diigo/ShareDiigo.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"
#include "src/sns/connectorkit/BookmarkFormFields.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::diigo {

using platform::Value;
using sharing::SharePercentEscapeString;

namespace {

std::string diigoBookmarksAddress() { return sharing::settingText("diigoURL") + "/api/v2/bookmarks"; }

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareDiigo::makeClass() {
    static const CredentialSharerTraits traits{.name = "ShareDiigo",
                                               .title = "Diigo",
                                               .url = true,
                                               .captionFormat = "Create an account at %@",
                                               .webAddress = "https://www.diigo.com"};
    return std::make_shared<CredentialSharerClass>(traits,
                                                   [] { return platform::ui::UIViewController::make<ShareDiigo>(); });
}

CredentialWebSharer::Call ShareDiigo::loginCall(const std::string& user, const platform::Secret& password) const {
    return {.method = "GET",
            .address = diigoBookmarksAddress() + "?key=" + SharePercentEscapeString(sharing::settingText("diigoKey")) +
                       "&count=1&user=" + SharePercentEscapeString(user),
            .basicCredentials = {{user, password}}};
}

const CredentialReplyTable& ShareDiigo::loginReplies() const {
    static const CredentialReplyTable table{.rules = {{401, CredentialReplyRule::Action::Fail,
                                                       "Sorry, %@ did not accept your credentials. Please try again."}},
                                            .otherMessage = "Sorry, %@ encountered an error. Please try again."};
    return table;
}

const CredentialReplyTable& ShareDiigo::sendReplies() const {
    static const CredentialReplyTable table{.rules = {{401, CredentialReplyRule::Action::Relogin}},
                                            .otherMessage = "There was a problem saving to %@."};
    return table;
}

bool ShareDiigo::sendConfirmed(const sharing::ShareRequest& request) const {
    const std::string& body = request.data();
    return body.empty() || body.find("bookmark") != std::string::npos;
}

std::vector<sharing::ShareFormFieldSettingsRef> ShareDiigo::shareFormFieldsForType(int type) {
    if (type != sharing::ShareTypeURL) return {};
    return bookmarkFormFields(item(), BookmarkRows::WithNotesAndShared);
}

bool ShareDiigo::send() {
    if (!validateItem()) return false;
    const auto& shared = item();
    startCall(
        {.address = diigoBookmarksAddress(),
         .body = platform::format(
             "key=%@&url=%@&title=%@&tags=%@&desc=%@&shared=%@",
             {Value(SharePercentEscapeString(sharing::settingText("diigoKey"))),
              Value(sharing::SharePercentEscapeURL(shared->url())), Value(SharePercentEscapeString(shared->title())),
              Value(SharePercentEscapeString(shared->tags())), Value(SharePercentEscapeString(shared->text())),
              Value(shared->customBoolForSwitchKey("shared") ? "yes" : "no")}),
         .basicCredentials = {{storedValue("username").reveal(), storedValue("password")}}},
        sharing::ShareRequest::FinishSelector::of(&CredentialWebSharer::sendFinished));
    sendDidStart();
    return true;
}

}  // namespace sns::services::diigo
