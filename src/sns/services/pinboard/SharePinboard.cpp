/*
 * Describes Pinboard as a credential link service. A single static table holds the class traits,
 * the login and save call builders and the reply rules, and both the constructor and makeClass
 * pass that same table to the shared credential sharer. The base uses pinboardLogin to check a
 * user name and password and pinboardSave to store a bookmark. Each builder returns an address
 * made from the pinboardURL setting, together with the credentials for a Basic header. The rules
 * turn a 401 into a failed login on the login check and into a new login on a save.
 */
#include "src/sns/services/pinboard/SharePinboard.h"

#include "platform/foundation/Format.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::pinboard {

using platform::Value;
using sharing::SharePercentEscapeString;

namespace {

std::string pinboardAddress(std::string_view pathAndQuery) {
    // The path and query are joined to the configured root as plain text, with no separator added.
    return sharing::settingText("pinboardURL") + std::string(pathAndQuery);
}

CredentialWebSharer::Call pinboardLogin(const std::string& user, const platform::Secret& password) {
    // The login check has an empty body and no method of its own, so the Call default applies.
    return {.address = pinboardAddress("/v1/posts/get"), .body = std::string(), .basicCredentials = {{user, password}}};
}

// A GET whose query is the bookmark; the login in the Basic header.
CredentialWebSharer::Call pinboardSave(const sharing::ShareItem& item, const std::string& user,
                                       const platform::Secret& password) {
    // Each value is percent-escaped before insertion, so an "&" or "=" in a title or tag cannot
    // split the query; "shared" becomes yes or no from the item's switch.
    const std::string query = platform::format(
        "?url=%@&description=%@&tags=%@&extended=%@&shared=%@",
        {Value(sharing::SharePercentEscapeURL(item.url())), Value(SharePercentEscapeString(item.title())),
         Value(SharePercentEscapeString(item.tags())), Value(SharePercentEscapeString(item.text())),
         Value(item.customBoolForSwitchKey("shared") ? "yes" : "no")});
    return {
        .method = "GET", .address = pinboardAddress("/v1/posts/add" + query), .basicCredentials = {{user, password}}};
}

const CredentialLinkService& pinboardService() {
    // The table is built once on first use and shared by every instance and by the class
    // description, so both see the same reply rules.
    static const CredentialLinkService service{
        .traits = {.name = "SharePinboard",
                   .title = "Pinboard",
                   .url = true,
                   .captionFormat = "Create an account at %@",
                   .webAddress = "https://pinboard.in"},
        .loginCall = pinboardLogin,
        .saveCall = pinboardSave,
        .loginReplies = {.rules = {{401, CredentialReplyRule::Action::Fail, "Invalid email or password."}},
                         .otherMessage = "The service encountered an error. Please try again later."},
        .sendReplies = {.rules = {{401, CredentialReplyRule::Action::Relogin}},
                        .otherMessage = "There was an error saving to Pinboard"},
        .linkRows = BookmarkRows::WithNotesAndShared};
    return service;
}

}  // namespace

SharePinboard::SharePinboard() : CredentialLinkSharer(pinboardService()) {}

std::shared_ptr<sharing::SharerClass> SharePinboard::makeClass() {
    return describedClass<SharePinboard>(pinboardService());
}

}  // namespace sns::services::pinboard
