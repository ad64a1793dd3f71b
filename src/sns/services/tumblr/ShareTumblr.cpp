/*
 * Posts links, texts and photos to Tumblr with the e-mail and password kept from a login. send
 * chooses between two bodies. Links and texts go as a form body and finish through the base
 * sendFinished. Photos go as a multipart body with a random boundary and finish through
 * photoFinished. loginCall and the reply tables give the base credential sharer its login request
 * and map status codes to outcomes, and the form fields define the keys the body builders read
 * back from the item.
 */
#include "src/sns/services/tumblr/ShareTumblr.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Random.h"
#include "platform/foundation/Format.h"
#include "platform/ui/UIImage.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::tumblr {

using platform::Value;
using sharing::ShareFormFieldSettings;
using sharing::ShareLocalizedFormat;
using sharing::SharePercentEscapeString;

namespace {

constexpr double kTumblrJpegQuality = 0.9;
constexpr size_t kTumblrBoundaryRandomBytes = 12;
constexpr const char* kTumblrServiceError = "The service encountered an error. Please try again later.";
constexpr const char* kTumblrPostError = "There was an error sending your post to Tumblr.";

// The path is appended as is, so a "tumblrURL" of "T" gives "T/api/write"; no separator is added
// or removed.
std::string tumblrAddress(std::string_view path) { return sharing::settingText("tumblrURL") + std::string(path); }

// An absent value and an empty one are treated alike, so the optional field is left out in both
// cases.
bool tumblrHasText(const std::optional<std::string>& text) { return text && !text->empty(); }

std::string tumblrPartHeader(std::string_view name) {
    return "Content-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n";
}

// This table differs from sendReplies only at 403, which here fails with a message and asks for a
// new login. The static table is built on first use and then shared.
const CredentialReplyTable& tumblrPhotoReplies() {
    static const CredentialReplyTable table{
        .rules = {{403, CredentialReplyRule::Action::FailWithRelogin, "Invalid email or password."},
                  {500, CredentialReplyRule::Action::Fail, kTumblrServiceError}},
        .otherMessage = kTumblrPostError};
    return table;
}

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareTumblr::makeClass() {
    // The traits are built once; the factory lambda makes a new ShareTumblr for each sharer the
    // class creates.
    static const CredentialSharerTraits traits{.name = "ShareTumblr",
                                               .title = "Tumblr",
                                               .url = true,
                                               .text = true,
                                               .image = true,
                                               .webAddress = "https://www.tumblr.com",
                                               .emailLogin = true};
    return std::make_shared<CredentialSharerClass>(traits,
                                                   [] { return platform::ui::UIViewController::make<ShareTumblr>(); });
}

CredentialWebSharer::Call ShareTumblr::loginCall(const std::string& user, const platform::Secret& password) const {
    // Both values are escaped, so a password holding "&" or "=" cannot split the form or add a
    // field.
    return {.address = tumblrAddress("/api/authenticate"),
            .body = platform::format("email=%@&password=%@", {Value(SharePercentEscapeString(user)),
                                                              Value(SharePercentEscapeString(password.reveal()))})};
}

const CredentialReplyTable& ShareTumblr::loginReplies() const {
    static const CredentialReplyTable table{
        .rules = {{403, CredentialReplyRule::Action::Fail, "Invalid email or password."}},
        .otherMessage = kTumblrServiceError};
    return table;
}

const CredentialReplyTable& ShareTumblr::sendReplies() const {
    static const CredentialReplyTable table{.rules = {{403, CredentialReplyRule::Action::Relogin},
                                                      {500, CredentialReplyRule::Action::Fail, kTumblrServiceError}},
                                            .otherMessage = kTumblrPostError};
    return table;
}

std::vector<sharing::ShareFormFieldSettingsRef> ShareTumblr::shareFormFieldsForType(int type) {
    const auto& shared = item();
    // Only images change the first field, to "Caption"/"caption", which photoBody reads back.
    // Every other type, even one that send refuses, gets "Title"/"title".
    const bool image = type == sharing::ShareTypeImage;
    // The keys "slug", "private" and "twitter" are the ones the body builders look up. The "0"
    // defaults leave both switches off until the user turns them on.
    return {
        ShareFormFieldSettings::create(ShareLocalizedFormat(image ? "Caption" : "Title"), image ? "caption" : "title",
                                       sharing::ShareFormFieldTypeText, shared ? shared->title() : std::nullopt),
        ShareFormFieldSettings::create(ShareLocalizedFormat("Tag,Tag"), "tags", sharing::ShareFormFieldTypeText,
                                       shared ? shared->tags() : std::nullopt),
        ShareFormFieldSettings::create(ShareLocalizedFormat("Slug"), "slug", sharing::ShareFormFieldTypeText),
        ShareFormFieldSettings::create(ShareLocalizedFormat("Private"), "private", sharing::ShareFormFieldTypeSwitch,
                                       "0"),
        ShareFormFieldSettings::create(ShareLocalizedFormat("Send to Twitter"), "twitter",
                                       sharing::ShareFormFieldTypeSwitch, "0")};
}

bool ShareTumblr::send() {
    // An invalid item returns false before any call is made or sendDidStart is reported.
    if (!validateItem()) return false;
    const int type = item()->shareType();
    if (type == sharing::ShareTypeURL || type == sharing::ShareTypeText) {
        startCall({.address = tumblrAddress("/api/write"), .body = formBody()},
                  sharing::ShareRequest::FinishSelector::of(&CredentialWebSharer::sendFinished));
    } else if (type == sharing::ShareTypeImage) {
        // Each post gets a fresh boundary, "tvapp" plus 12 random bytes in hex, so user text is
        // unlikely to match it. The same string goes into both the header and the body.
        const std::string boundary =
            "tvapp" + platform::crypto::toHex(platform::crypto::Random::bytes(kTumblrBoundaryRandomBytes));
        platform::DictRef headers = platform::Dictionary::make();
        headers->set("Content-Type", Value("multipart/form-data; boundary=" + boundary));
        startCall({.address = tumblrAddress("/api/write"), .body = photoBody(boundary), .headerFields = headers},
                  sharing::ShareRequest::FinishSelector::of(&ShareTumblr::photoFinished));
    } else {
        // Any other type is refused without a call or sendDidStart.
        return false;
    }
    sendDidStart();
    return true;
}

std::string ShareTumblr::formBody() const {
    const auto& shared = item();
    const std::string appName = sharing::settingText("appName");
    // The credentials come from the values stored at login and are escaped like every other field.
    std::string body =
        platform::format("email=%@&password=%@", {Value(SharePercentEscapeString(storedValue("email").reveal())),
                                                  Value(SharePercentEscapeString(storedValue("password").reveal()))});
    if (!appName.empty()) body += "&generator=" + SharePercentEscapeString(appName);
    // Both switches are always sent: "auto"/"no" for Twitter and, below, "1"/"0" for private.
    body += shared->customBoolForSwitchKey("twitter") ? "&send-to-twitter=auto" : "&send-to-twitter=no";
    if (tumblrHasText(shared->tags())) body += "&tags=" + SharePercentEscapeString(shared->tags());
    if (const auto slug = shared->customValueForKey("slug"); tumblrHasText(slug))
        body += "&slug=" + SharePercentEscapeString(slug);
    body += shared->customBoolForSwitchKey("private") ? "&private=1" : "&private=0";
    // A link sends its address escaped as a URL and its title as "name". Text sends "regular" with
    // an optional "title" and a "body" that is present even when the text is empty.
    if (shared->shareType() == sharing::ShareTypeURL) {
        body += "&type=link&url=" + sharing::SharePercentEscapeURL(shared->url());
        if (tumblrHasText(shared->title())) body += "&name=" + SharePercentEscapeString(shared->title());
    } else {
        body += "&type=regular";
        if (tumblrHasText(shared->title())) body += "&title=" + SharePercentEscapeString(shared->title());
        body += "&body=" + SharePercentEscapeString(shared->text());
    }
    return body;
}

std::string ShareTumblr::photoBody(const std::string& boundary) const {
    const auto& shared = item();
    // Multipart values are written unescaped, since each sits in its own part. The caption comes
    // from the "caption" field, not from the item's title.
    MultipartBodyBuilder builder(boundary);
    builder.addPart(tumblrPartHeader("email"), storedValue("email").reveal());
    builder.addPart(tumblrPartHeader("password"), storedValue("password").reveal());
    builder.addPart(tumblrPartHeader("type"), "photo");
    if (const std::string appName = sharing::settingText("appName"); !appName.empty())
        builder.addPart(tumblrPartHeader("generator"), appName);
    if (tumblrHasText(shared->tags())) builder.addPart(tumblrPartHeader("tags"), *shared->tags());
    if (const auto caption = shared->customValueForKey("caption"); tumblrHasText(caption))
        builder.addPart(tumblrPartHeader("caption"), *caption);
    if (const auto slug = shared->customValueForKey("slug"); tumblrHasText(slug))
        builder.addPart(tumblrPartHeader("slug"), *slug);
    builder.addPart(tumblrPartHeader("private"), shared->customBoolForSwitchKey("private") ? "1" : "0");
    builder.addPart(tumblrPartHeader("twitter"), shared->customBoolForSwitchKey("twitter") ? "auto" : "no");
    // The image part comes last, with a filename and a content type.
    builder.addPart(
        "Content-Disposition: form-data; name=\"data\"; filename=\"upload.jpg\"\r\nContent-Type: image/jpg\r\n",
        platform::ui::UIImageJPEGRepresentation(shared->image(), kTumblrJpegQuality));
    return builder.finish(MultipartBodyBuilder::Closing::WithDashes);
}

void ShareTumblr::photoFinished(sharing::ShareRequest& request) {
    // The reply is kept before the outcome is checked, so response() also reflects a failed post.
    response_ = request.response();
    if (request.success()) {
        sendDidFinish();
        return;
    }
    // Failures go through the photo table: a 403 asks for a new login with a message, and any
    // unlisted code shows the post error.
    failWithTable(tumblrPhotoReplies(), request);
}

}  // namespace sns::services::tumblr
