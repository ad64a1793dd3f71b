#include "src/sns/services/instapaper/ShareInstapaper.h"

#include "platform/foundation/Format.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::instapaper {

using platform::Value;
using sharing::SharePercentEscapeString;

namespace {

std::string instapaperAddress(std::string_view path) {
    return sharing::settingText("instapaperURL") + std::string(path);
}

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareInstapaper::makeClass() {
    static const CredentialSharerTraits traits{
        .name = "ShareInstapaper", .title = "Instapaper", .url = true, .webAddress = "https://www.instapaper.com"};
    return std::make_shared<CredentialSharerClass>(
        traits, [] { return platform::ui::UIViewController::make<ShareInstapaper>(); });
}

CredentialWebSharer::Call ShareInstapaper::loginCall(const std::string& user, const platform::Secret& password) const {
    return {.address = instapaperAddress("/api/authenticate"),
            .body = platform::format("username=%@&password=%@", {Value(SharePercentEscapeString(user)),
                                                                 Value(SharePercentEscapeString(password.reveal()))})};
}

const CredentialReplyTable& ShareInstapaper::loginReplies() const {
    static const CredentialReplyTable table{
        .rules = {{403, CredentialReplyRule::Action::Fail,
                   "Sorry, Instapaper did not accept your credentials. Please try again."}},
        .otherMessage = "Sorry, Instapaper encountered an error. Please try again."};
    return table;
}

const CredentialReplyTable& ShareInstapaper::sendReplies() const {
    static const CredentialReplyTable table{.rules = {{403, CredentialReplyRule::Action::Relogin},
                                                      {500, CredentialReplyRule::Action::Fail,
                                                       "The service encountered an error. Please try again later."}},
                                            .otherMessage = "There was a problem saving to Instapaper."};
    return table;
}

std::vector<sharing::ShareFormFieldSettingsRef> ShareInstapaper::shareFormFieldsForType(int) { return {}; }

bool ShareInstapaper::send() {
    if (!validateItem()) return false;
    const auto& shared = item();
    const std::string selection = shared->text() ? sharing::ShareStripHTMLTags(*shared->text(), true) : std::string();
    const std::string body = platform::format(
        "url=%@&title=%@&selection=%@&username=%@&password=%@",
        {Value(sharing::SharePercentEscapeURL(shared->url())), Value(SharePercentEscapeString(shared->title())),
         Value(SharePercentEscapeString(selection)), Value(SharePercentEscapeString(storedValue("username").reveal())),
         Value(SharePercentEscapeString(storedValue("password").reveal()))});
    startCall({.address = instapaperAddress("/api/add"), .body = body},
              sharing::ShareRequest::FinishSelector::of(&CredentialWebSharer::sendFinished));
    sendDidStart();
    return true;
}

}  // namespace sns::services::instapaper
