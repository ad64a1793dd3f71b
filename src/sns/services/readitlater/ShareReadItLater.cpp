/*
 * Builds the form-encoded login and save calls for a read-later service and wraps them in one
 * static service description that the credential link sharer base runs. The login form carries the
 * configured API key unescaped, and the user name and password escaped. The save call adds the
 * item as one JSON form value, and its tags as another when it has any. The constructor and
 * makeClass both use the same description, so instances and the class share one set of traits and
 * reply rules.
 */
#include "src/sns/services/readitlater/ShareReadItLater.h"

#include "platform/foundation/Format.h"
#include "src/common/json/StrictJSONAdditions.h"
#include "src/common/utils/FoundationAdditions.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::readitlater {

using platform::Value;
using sharing::SharePercentEscapeString;

namespace {

std::string readItLaterAddress(std::string_view path) {
    // Plain concatenation: a configured base B gives "B/v2/send" or "B/v2/auth", with no handling
    // of slashes.
    return sharing::settingText("readItLaterURL") + std::string(path);
}

// {"0": {<fields>}} as JSON text, escaped as one form value.
std::string readItLaterJsonValue(std::initializer_list<std::pair<const char*, std::string>> fields) {
    platform::DictRef entry = platform::Dictionary::make();
    for (const auto& [name, value] : fields) entry->set(name, Value(value));
    platform::DictRef list = platform::Dictionary::make();
    list->set("0", Value(entry));
    // The whole JSON text is percent-escaped once, so its braces, quotes and colons stay inside a
    // single form value between the '&' separators.
    return SharePercentEscapeString(common::json::strictjson::JSONRepresentation(Value(list)).str());
}

std::string readItLaterLoginForm(const std::string& user, const platform::Secret& password) {
    // The API key goes as it is configured.
    return platform::format("apikey=%@&username=%@&password=%@",
                            {Value(sharing::settingText("readItLaterKey")), Value(SharePercentEscapeString(user)),
                             Value(SharePercentEscapeString(password.reveal()))});
}

// The new item, and its tags when it has any, each a JSON value; a title's double quotes become
// "&quot;", as the service asks.
CredentialWebSharer::Call readItLaterSave(const sharing::ShareItem& item, const std::string& user,
                                          const platform::Secret& password) {
    // An item with no URL is still sent, with an empty "url" in both JSON values.
    const std::string url = item.url() ? item.url()->absoluteString() : std::string();
    std::string body = readItLaterLoginForm(user, password);
    // The quotes are replaced before the JSON writer runs, so the title holds no double quotes by
    // then; for example, Say "Hi" becomes Say &quot;Hi&quot;.
    const std::string title = common::utils::replaceAll(item.title().value_or(""), "\"", "&quot;");
    body += "&new=" + readItLaterJsonValue({{"url", url}, {"title", title}});
    // The tags go in as the item's tag text, unchanged, paired with the same url as the new item.
    if (item.tags() && !item.tags()->empty())
        body += "&update_tags=" + readItLaterJsonValue({{"url", url}, {"tags", *item.tags()}});
    return {.address = readItLaterAddress("/v2/send"), .body = body};
}

CredentialWebSharer::Call readItLaterLoginCall(const std::string& user, const platform::Secret& password) {
    return {.address = readItLaterAddress("/v2/auth"), .body = readItLaterLoginForm(user, password)};
}

const CredentialLinkService& readItLaterService() {
    // A function-local static is built on the first call and then shared. A 401 reply to a send
    // starts a new login instead of ending in failure.
    static const CredentialLinkService service{
        .traits = {.name = "ShareReadItLater", .title = "Pocket", .url = true, .webAddress = "https://getpocket.com"},
        .loginCall = readItLaterLoginCall,
        .saveCall = readItLaterSave,
        .loginReplies = {.serviceErrorFirst = true},
        .sendReplies = {.rules = {{401, CredentialReplyRule::Action::Relogin}},
                        .serviceErrorFirst = true,
                        .otherMessage = "The service encountered an error. Please try again later."},
        .linkRows = BookmarkRows::TitleAndTags,
        .autoShare = true};
    return service;
}

}  // namespace

ShareReadItLater::ShareReadItLater() : CredentialLinkSharer(readItLaterService()) {}

std::shared_ptr<sharing::SharerClass> ShareReadItLater::makeClass() {
    return describedClass<ShareReadItLater>(readItLaterService());
}

}  // namespace sns::services::readitlater
