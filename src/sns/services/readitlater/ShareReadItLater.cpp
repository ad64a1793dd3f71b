#include "src/sns/services/readitlater/ShareReadItLater.h"

#include "platform/foundation/Format.h"
#include "src/common/json/StrictJSONAdditions.h"
#include "src/common/utils/FoundationAdditions.h"
#include "src/sns/connectorkit/BookmarkFormFields.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::readitlater {

using platform::Value;
using sharing::SharePercentEscapeString;

namespace {

std::string readItLaterAddress(std::string_view path) {
    return sharing::settingText("readItLaterURL") + std::string(path);
}

// {"0": {<fields>}} as JSON text, escaped as one form value.
std::string readItLaterJsonValue(std::initializer_list<std::pair<const char*, std::string>> fields) {
    platform::DictRef entry = platform::Dictionary::make();
    for (const auto& [name, value] : fields) entry->set(name, Value(value));
    platform::DictRef list = platform::Dictionary::make();
    list->set("0", Value(entry));
    return SharePercentEscapeString(common::json::strictjson::JSONRepresentation(Value(list)).str());
}

std::string readItLaterLogin(const std::string& user, const platform::Secret& password) {
    // The API key goes as it is configured.
    return platform::format("apikey=%@&username=%@&password=%@",
                            {Value(sharing::settingText("readItLaterKey")), Value(SharePercentEscapeString(user)),
                             Value(SharePercentEscapeString(password.reveal()))});
}

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareReadItLater::makeClass() {
    static const CredentialSharerTraits traits{
        .name = "ShareReadItLater", .title = "Pocket", .url = true, .webAddress = "https://getpocket.com"};
    return std::make_shared<CredentialSharerClass>(
        traits, [] { return platform::ui::UIViewController::make<ShareReadItLater>(); });
}

CredentialWebSharer::Call ShareReadItLater::loginCall(const std::string& user, const platform::Secret& password) const {
    return {.address = readItLaterAddress("/v2/auth"), .body = readItLaterLogin(user, password)};
}

const CredentialReplyTable& ShareReadItLater::loginReplies() const {
    static const CredentialReplyTable table{.serviceErrorFirst = true};
    return table;
}

const CredentialReplyTable& ShareReadItLater::sendReplies() const {
    static const CredentialReplyTable table{
        .rules = {{401, CredentialReplyRule::Action::Relogin}},
        .serviceErrorFirst = true,
        .otherMessage = "The service encountered an error. Please try again later."};
    return table;
}

std::vector<sharing::ShareFormFieldSettingsRef> ShareReadItLater::shareFormFieldsForType(int type) {
    if (type != sharing::ShareTypeURL) return {};
    return bookmarkFormFields(item(), BookmarkRows::TitleAndTags);
}

bool ShareReadItLater::send() {
    if (!validateItem()) return false;
    const auto& shared = item();
    const std::string url = shared->url() ? shared->url()->absoluteString() : std::string();
    std::string body = readItLaterLogin(storedValue("username").reveal(), storedValue("password"));
    const std::string title = common::utils::replaceAll(shared->title().value_or(""), "\"", "&quot;");
    body += "&new=" + readItLaterJsonValue({{"url", url}, {"title", title}});
    if (shared->tags() && !shared->tags()->empty())
        body += "&update_tags=" + readItLaterJsonValue({{"url", url}, {"tags", *shared->tags()}});
    startCall({.address = readItLaterAddress("/v2/send"), .body = body},
              sharing::ShareRequest::FinishSelector::of(&CredentialWebSharer::sendFinished));
    sendDidStart();
    return true;
}

}  // namespace sns::services::readitlater
