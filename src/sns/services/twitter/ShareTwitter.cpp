/*
 * Twitter sharer built on the microblog base, which owns the status, the form and the login legs.
 * When the system tweet sheet is available, share hands the item to ShareiOS5Twitter and logs the
 * class out. Otherwise the base flow runs and calls back into postFor, sendImage, sendUserInfo and
 * followMe. sendImage either uploads the picture with a signed verify-credentials echo and then
 * posts the status with the returned link, or sends a profile picture on the signed request
 * itself. Refused replies go through handleUnsuccessfulTicket.
 */
#include "src/sns/services/twitter/ShareTwitter.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TWTweetComposeViewController.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/connectorkit/JpegDescent.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/services/twitter/ShareiOS5Twitter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/oauth/OAuth1Fetcher.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/plumbing/ShareAdditions.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"
#include "src/sns/sharing/plumbing/ShareXMLResponseParser.h"

namespace sns::services::twitter {

namespace {

// One key serves as both the login legs base and the API base, so a single setting points all of
// them at the same host.
constexpr const char* kTwitterApiKey = "twitterApiURL";

constexpr MicroblogKeys kTwitterKeys{.consumerKey = "twitterConsumerKey",
                                     .consumerSecret = "twitterSecret",
                                     .callbackURL = "twitterCallbackUrl",
                                     .useXAuth = "twitterUseXAuth",
                                     .legsBase = kTwitterApiKey,
                                     .apiBase = kTwitterApiKey,
                                     .statusPath = "/1/statuses/update.json"};

}  // namespace

using platform::Value;
using sharing::oauth::OAuth1Fetcher;

ShareTwitter::ShareTwitter() : MicroblogSharer(kTwitterKeys) {}

std::shared_ptr<sharing::SharerClass> ShareTwitter::makeClass() {
    // The switch is labelled with the account itself.
    return describedClass<ShareTwitter>({.name = "ShareTwitter",
                                         .title = "Twitter",
                                         .userInfo = true,
                                         .webDomainKey = "twitterWebDomain",
                                         .followAccountKey = "twitterUsername",
                                         .followUsernameType = sharing::ShareFormFieldTypeUsername,
                                         .userInfoDefault = kShareTwitterUserInfo});
}

bool ShareTwitter::twitterFrameworkAvailable() {
    // This setting wins even where the sheet class exists, forcing the base OAuth path.
    if (sharing::settingFlag("forcePreIOS5TwitterAccess")) return false;
    return platform::ui::TWTweetComposeViewController::classExists();
}

// ---- authorisation ----

// While the sheet is there it posts with the device's account, so this sharer's own login
// is dropped (token and profile) rather than kept beside it.
void ShareTwitter::share() {
    if (!twitterFrameworkAvailable()) {
        MicroblogSharer::share();
        return;
    }
    (void)ShareiOS5Twitter::shareItem(item());
    // Logout runs whatever shareItem returned, since that result is discarded.
    sharerClass().logout();
}

bool ShareTwitter::isAuthorized() {
    if (!twitterFrameworkAvailable()) return MicroblogSharer::isAuthorized();
    // While the sheet is available, every call logs out and answers false, so asking has a side
    // effect.
    sharerClass().logout();
    return false;
}

void ShareTwitter::promptAuthorization() {
    if (twitterFrameworkAvailable()) platform::log("There is no need to authorize when we use iOS Twitter framework");
    else MicroblogSharer::promptAuthorization();
}

// ---- the link ----

const MicroblogShortener& ShareTwitter::shortener() const {
    // The shortener is built on the first call and shared by every ShareTwitter.
    static const BitlyShortener kBitly;
    return kBitly;
}

void ShareTwitter::shortLinkArrived(const std::optional<std::string>& shortLink) {
    composeStatusFromShortenerReply(shortLink);
}

// ---- posting ----

MicroblogSharer::Post ShareTwitter::postFor(const sharing::ShareItem& item) const {
    // An image wins over the type: a text or user-info item carrying an image posts as
    // Post::Image.
    if (item.shareType() == sharing::ShareTypeImage || item.image()) return Post::Image;
    if (item.shareType() == sharing::ShareTypeUserInfo) return Post::UserInfo;
    return Post::Status;
}

std::string ShareTwitter::pictureBody(const std::string& jpeg, const std::optional<std::string>& status,
                                      bool profileUpdate) {
    // The boundary is the fixed kMicroblogBoundary, the same one sendImage passes to contentType,
    // so the header and the body agree.
    MultipartBodyBuilder body(kMicroblogBoundary);
    body.addPart(std::string("Content-Disposition: form-data; name=\"") + (profileUpdate ? "image" : "media") +
                     "\"; filename=\"upload.jpg\"\r\nContent-Type: image/jpg\r\n",
                 jpeg);
    // Only uploads get a message part, and an absent status becomes an empty one.
    if (!profileUpdate) body.addPart("Content-Disposition: form-data; name=\"message\"\r\n", status.value_or(""));
    return body.finish(MultipartBodyBuilder::Closing::WithDashes);
}

void ShareTwitter::sendImage() {
    // Any value under the key, even an empty one, selects a profile update.
    const bool profileUpdate = item()->customValueForKey(kMicroblogProfileUpdateKey).has_value();
    const std::string realm = apiBaseText() + "/";
    const std::string verifyPath = "/1/account/verify_credentials.json";
    // The profile picture goes on this request itself, so it is signed as the POST it is.
    auto echo = signedRequest(
        serviceEndpoint(kTwitterApiKey, profileUpdate ? "/1/account/update_profile_image.json" : verifyPath),
        profileUpdate ? "POST" : "GET", realm);
    // The echo is prepared first so that its Authorization header exists before it is copied into
    // the upload below.
    echo->prepare();
    // For a profile update, the echo request itself carries the picture.
    auto upload = echo;
    if (!profileUpdate) {
        const auto verifyURL = serviceEndpoint(kTwitterApiKey, verifyPath);
        upload = signedRequest(serviceEndpoint("twitterImageHostURL", "/api/2/upload.xml"), "POST", realm);
        // An endpoint that fails to resolve leaves this header empty rather than omitted.
        upload->setValueForHTTPHeaderField(verifyURL ? verifyURL->absoluteString() : std::string(),
                                           "X-Auth-Service-Provider");
        upload->setValueForHTTPHeaderField(echo->valueForHTTPHeaderField("Authorization").value_or(""),
                                           "X-Verify-Credentials-Authorization");
    }
    // The picture goes through jpegWithinLimit before it is wrapped, and the current status
    // becomes the message.
    attachMultipart(*upload, MultipartBodyBuilder(kMicroblogBoundary).contentType(),
                    pictureBody(jpegWithinLimit(item()->image()), status(), profileUpdate));
    fetchPost(upload, OAuth1Fetcher::FinishSelector::of(&ShareTwitter::sendImageTicketDidFinishWithData),
              OAuth1Fetcher::FailSelector::of(&MicroblogSharer::sendTicketDidFailWithError));
}

void ShareTwitter::sendImageTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                    const std::string& data) {
    // A failed ticket fails at once with no error object and no relogin check; only a successful
    // reply is parsed.
    if (!ticket || !ticket->didSucceed) {
        sendDidFailWithError(nullptr);
        return;
    }
    const std::optional<std::string> link = urlElementText(data);
    // A successful reply without a "url" element is treated as a refusal.
    if (!link) {
        handleUnsuccessfulTicket(data);
        return;
    }
    // The link is appended after a space: "Hi" and "L" give "Hi L", and no status gives " L".
    setStatus(status().value_or("") + " " + *link);
    sendStatus();
}

void ShareTwitter::sendUserInfo() {
    fetchPost(signedRequest("/1/account/verify_credentials.json", {}, "GET"),
              OAuth1Fetcher::FinishSelector::of(&ShareTwitter::sendUserInfoTicketDidFinishWithData),
              OAuth1Fetcher::FailSelector::of(&MicroblogSharer::sendTicketDidFailWithError));
}

void ShareTwitter::sendUserInfoTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                       const std::string& data) {
    if (!ticket || !ticket->didSucceed) {
        handleUnsuccessfulTicket(data);
        return;
    }
    const Value profile = common::json::deserializing::mutableObjectFromJSONString(data);
    // A reply that is not a JSON object is logged and replaced by an empty dictionary, which is
    // still stored and reported as finished.
    if (!profile.isDictionary()) platform::log("ShareTwitter: the profile reply is no JSON object");
    platform::DictRef info = profile.isDictionary() ? profile.dict() : platform::Dictionary::make();
    // JSON nulls become empty strings before the dictionary is saved to the standard user
    // defaults.
    sharing::nulls::convertNSNullsToEmptyStrings(info);
    platform::UserDefaults::standardUserDefaults()->setObject(kShareTwitterUserInfo, Value(info));
    sendDidFinish();
}

void ShareTwitter::followMe() {
    // The follow-me flag is cleared first, even when no account is configured, so a later send
    // does not try again.
    item()->setCustomValue(std::nullopt, kMicroblogFollowMeKey);
    const std::string account = sharing::settingText("twitterUsername");
    if (account.empty()) return;
    // The account is escaped into the path; the empty selectors mean the reply is neither awaited
    // nor checked.
    fetchPost(signedRequest("/1/friendships/create/" + sharing::SharePercentEscapeString(account) + ".json"), {}, {});
}

// ---- refusals ----

void ShareTwitter::handleUnsuccessfulTicket(const std::string& body) {
    const std::string errorText = replyErrorText(body);
    // The service's reason, not the reply, which may echo the status.
    platform::logf("Twitter Send Status Error: %@", errorText);
    // These two texts ask for a new login and then still fall through to the failure below.
    if (errorText == "Invalid / used nonce" || errorText == "Could not authenticate with OAuth.") {
        shouldReloginWithPendingAction(sharing::SharePendingSend);
    } else if (sharing::ShareXMLResponseParser::getValueForElement("code", body).str() == "401") {
        shouldReloginWithPendingAction(sharing::SharePendingSend);
        return;
    }
    // Every other refusal fails with code 2 and the service's text.
    sendDidFailWithError(platform::Error::make(kTwitterErrorDomain, 2, errorText));
}

}  // namespace sns::services::twitter
