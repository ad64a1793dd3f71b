/*
 * Builds the Instapaper sharer from one service description: the login call, the save call, and
 * the reply tables that map status codes to actions and messages. The constructor and makeClass
 * both read that same description, so the sharer and its class entry agree on name, title and web
 * address. Each value in a request body is percent-escaped before it goes into the form-encoded
 * text.
 */
#include "src/sns/services/instapaper/ShareInstapaper.h"

#include "platform/foundation/Format.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::instapaper {

using platform::Value;
using sharing::SharePercentEscapeString;

namespace {

// No slash is added or removed when joining, so a base ending in "/" gives a double slash before
// "api".
std::string instapaperAddress(std::string_view path) {
    return sharing::settingText("instapaperURL") + std::string(path);
}

// The password is revealed only to escape it into the body. Each value goes through
// SharePercentEscapeString, so a "&" or "=" in a name cannot split the form fields.
CredentialWebSharer::Call instapaperLogin(const std::string& user, const platform::Secret& password) {
    return {.address = instapaperAddress("/api/authenticate"),
            .body = platform::format("username=%@&password=%@", {Value(SharePercentEscapeString(user)),
                                                                 Value(SharePercentEscapeString(password.reveal()))})};
}

// The address, the title, the item's text without its tags as the selection, and the login.
CredentialWebSharer::Call instapaperSave(const sharing::ShareItem& item, const std::string& user,
                                         const platform::Secret& password) {
    // An item without text sends an empty selection; the field is never left out.
    const std::string selection = item.text() ? sharing::ShareStripHTMLTags(*item.text(), true) : std::string();
    // The address goes through the URL escaper and the other four values through the string
    // escaper.
    return {.address = instapaperAddress("/api/add"),
            .body = platform::format(
                "url=%@&title=%@&selection=%@&username=%@&password=%@",
                {Value(sharing::SharePercentEscapeURL(item.url())), Value(SharePercentEscapeString(item.title())),
                 Value(SharePercentEscapeString(selection)), Value(SharePercentEscapeString(user)),
                 Value(SharePercentEscapeString(password.reveal()))})};
}

// Built once on first use and returned by reference, so the constructor and makeClass share one
// instance. At login a 403 fails with the credentials message. On save a 403 asks for a new login
// and a 500 fails with the service message.
const CredentialLinkService& instapaperService() {
    static const CredentialLinkService service{
        .traits = {.name = "ShareInstapaper",
                   .title = "Instapaper",
                   .url = true,
                   .webAddress = "https://www.instapaper.com"},
        .loginCall = instapaperLogin,
        .saveCall = instapaperSave,
        .loginReplies = {.rules = {{403, CredentialReplyRule::Action::Fail,
                                    "Sorry, Instapaper did not accept your credentials. Please try again."}},
                         .otherMessage = "Sorry, Instapaper encountered an error. Please try again."},
        .sendReplies = {.rules = {{403, CredentialReplyRule::Action::Relogin},
                                  {500, CredentialReplyRule::Action::Fail,
                                   "The service encountered an error. Please try again later."}},
                        .otherMessage = "There was a problem saving to Instapaper."}};
    return service;
}

}  // namespace

ShareInstapaper::ShareInstapaper() : CredentialLinkSharer(instapaperService()) {}

std::shared_ptr<sharing::SharerClass> ShareInstapaper::makeClass() {
    return describedClass<ShareInstapaper>(instapaperService());
}

}  // namespace sns::services::instapaper
