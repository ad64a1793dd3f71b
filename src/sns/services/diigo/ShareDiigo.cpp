/*
 * Describes Diigo as data for the link sharer: the login check is a GET against the bookmarks
 * address, the save a form-encoded POST of the item, both with the login in a Basic header. Two
 * reply tables, link rows with notes and a shared switch, and a check on the save's reply complete
 * the description. The service is one function-local constant, so the constructor and makeClass
 * refer to the same object, which outlives every sharer as the base class requires.
 */
#include "src/sns/services/diigo/ShareDiigo.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::diigo {

using platform::Value;
using sharing::SharePercentEscapeString;

namespace {

// The base comes from the "diigoURL" setting, with the API path appended.
std::string diigoBookmarksAddress() { return sharing::settingText("diigoURL") + "/api/v2/bookmarks"; }

CredentialWebSharer::Call diigoLogin(const std::string& user, const platform::Secret& password) {
    // The typed user name is percent-escaped in the query; the password travels only in the Basic
    // header.
    return {.method = "GET",
            .address = diigoBookmarksAddress() + "?key=" + SharePercentEscapeString(sharing::settingText("diigoKey")) +
                       "&count=1&user=" + SharePercentEscapeString(user),
            .basicCredentials = {{user, password}}};
}

CredentialWebSharer::Call diigoSave(const sharing::ShareItem& item, const std::string& user,
                                    const platform::Secret& password) {
    // The method is the Call default, POST; every value is percent-escaped, and the shared switch
    // becomes "yes" or "no".
    return {.address = diigoBookmarksAddress(),
            .body = platform::format(
                "key=%@&url=%@&title=%@&tags=%@&desc=%@&shared=%@",
                {Value(SharePercentEscapeString(sharing::settingText("diigoKey"))),
                 Value(sharing::SharePercentEscapeURL(item.url())), Value(SharePercentEscapeString(item.title())),
                 Value(SharePercentEscapeString(item.tags())), Value(SharePercentEscapeString(item.text())),
                 Value(item.customBoolForSwitchKey("shared") ? "yes" : "no")}),
            .basicCredentials = {{user, password}}};
}

// An empty reply, or one naming a "bookmark".
bool diigoConfirms(const std::string& reply) { return reply.empty() || reply.find("bookmark") != std::string::npos; }

const CredentialLinkService& diigoService() {
    // Built once on first use; a login 401 reads "Sorry, Diigo did not accept your credentials.
    // Please try again.", while a send 401 asks for a new login with the send pending.
    static const CredentialLinkService service{
        .traits = {.name = "ShareDiigo",
                   .title = "Diigo",
                   .url = true,
                   .captionFormat = "Create an account at %@",
                   .webAddress = "https://www.diigo.com"},
        .loginCall = diigoLogin,
        .saveCall = diigoSave,
        .loginReplies = {.rules = {{401, CredentialReplyRule::Action::Fail,
                                    "Sorry, %@ did not accept your credentials. Please try again."}},
                         .otherMessage = "Sorry, %@ encountered an error. Please try again."},
        .sendReplies = {.rules = {{401, CredentialReplyRule::Action::Relogin}},
                        .otherMessage = "There was a problem saving to %@."},
        .linkRows = BookmarkRows::WithNotesAndShared,
        .confirms = diigoConfirms};
    return service;
}

}  // namespace

// The base keeps a reference, which the static service keeps valid.
ShareDiigo::ShareDiigo() : CredentialLinkSharer(diigoService()) {}

std::shared_ptr<sharing::SharerClass> ShareDiigo::makeClass() { return describedClass<ShareDiigo>(diigoService()); }

}  // namespace sns::services::diigo
