/*
 * Configures the shared microblog sharer for the Sina service and overrides only picture posting
 * and following. The key table points both the OAuth legs and the API posts at one configured
 * base. Any item that carries an image takes the picture path. That path signs a POST before
 * attaching a multipart body and, on success, can post a further status with the link the reply
 * names. followMe clears its flag and sends a follow request whose reply is not handled.
 */
#include "src/sns/services/sina/ShareSinaWeibo.h"

#include "platform/foundation/Log.h"
#include "src/sns/connectorkit/JpegDescent.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/oauth/OAuth1Fetcher.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::sina {

namespace {

constexpr const char* kSinaApiKey = "sinaWeiboApiURL";

// legsBase and apiBase name the same key, so the token legs and the posts share one configured
// base address.
constexpr MicroblogKeys kSinaKeys{.consumerKey = "sinaWeiboConsumerKey",
                                  .consumerSecret = "sinaWeiboConsumerSecret",
                                  .callbackURL = "sinaWeiboCallbackUrl",
                                  .useXAuth = "sinaWeiboUseXAuth",
                                  .legsBase = kSinaApiKey,
                                  .apiBase = kSinaApiKey,
                                  .statusPath = "/statuses/update.json"};

}  // namespace

using platform::Value;
using sharing::oauth::OAuth1Fetcher;

ShareSinaWeibo::ShareSinaWeibo() : MicroblogSharer(kSinaKeys) {}

std::shared_ptr<sharing::SharerClass> ShareSinaWeibo::makeClass() {
    return describedClass<ShareSinaWeibo>({.name = "ShareSinaWeibo",
                                           .title = "新浪微博",
                                           .userInfo = true,
                                           .webDomainKey = "sinaWeiboWebDomain",
                                           .followAccountKey = "sinaWeiboUserID",
                                           .followScreenNameKey = "sinaWeiboScreenname",
                                           .userInfoDefault = kShareSinaWeiboUserInfo});
}

MicroblogSharer::Post ShareSinaWeibo::postFor(const sharing::ShareItem& item) const {
    // An image on any item, not only an image share, forces the picture path; every other choice
    // is left to the base class.
    if (item.shareType() == sharing::ShareTypeImage || item.image()) return Post::Image;
    return MicroblogSharer::postFor(item);
}

std::string ShareSinaWeibo::pictureBody(const std::string& jpeg, const std::optional<std::string>& status,
                                        bool profileUpdate) {
    MultipartBodyBuilder body(kMicroblogBoundary);
    // A profile update names its part "image" and sends no status part. A post uses "pic" plus
    // "status", with an empty status when none is set.
    body.addPart(std::string("Content-Disposition: form-data; name=\"") + (profileUpdate ? "image" : "pic") +
                     "\"; filename=\"upload.jpg\"\r\nContent-Type: image/jpg\r\n",
                 jpeg);
    if (!profileUpdate) body.addPart("Content-Disposition: form-data; name=\"status\"\r\n", status.value_or(""));
    return body.finish(MultipartBodyBuilder::Closing::WithDashes);
}

void ShareSinaWeibo::sendImage() {
    // The presence of the custom value, whatever its content, selects the profile-image endpoint.
    const bool profileUpdate = item()->customValueForKey(kMicroblogProfileUpdateKey).has_value();
    auto request = signedRequest(
        serviceEndpoint(kSinaApiKey, profileUpdate ? "/account/update_profile_image.json" : "/statuses/upload.json"),
        "POST", apiBaseText());
    // Signed before the body, so no form value enters the signature.
    request->prepare();
    // The content type comes from a new builder with the same boundary, so it matches the boundary
    // pictureBody writes.
    attachMultipart(*request, MultipartBodyBuilder(kMicroblogBoundary).contentType(),
                    pictureBody(jpegWithinLimit(item()->image()), status(), profileUpdate));
    fetchPost(request, OAuth1Fetcher::FinishSelector::of(&ShareSinaWeibo::sendImageTicketDidFinishWithData),
              OAuth1Fetcher::FailSelector::of(&MicroblogSharer::sendTicketDidFailWithError));
}

void ShareSinaWeibo::sendImageTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                      const std::string& data) {
    platform::logf("ShareSinaWeibo upload reply: %@ bytes", Value(static_cast<long long>(data.size())));
    // A null or failed ticket fails with no error object; the reply size is logged first in every
    // case.
    if (!ticket || !ticket->didSucceed) {
        sendDidFailWithError(nullptr);
        return;
    }
    // Finished is reported before any follow-up, so the link status is sent after the share has
    // already completed.
    sendDidFinish();
    // The service may name the picture's page: it goes out as a further status.
    if (const std::optional<std::string> link = urlElementText(data)) {
        // For example, status "Hello" and link L become "Hello L"; with no status, the text is a
        // space followed by the link.
        setStatus(status().value_or("") + " " + *link);
        sendStatus();
    }
}

void ShareSinaWeibo::followMe() {
    // The flag is cleared first, so each flag leads to at most one attempt, even when no account
    // is configured.
    item()->setCustomValue(std::nullopt, kMicroblogFollowMeKey);
    const std::string account = sharing::settingText("sinaWeiboUserID");
    if (account.empty()) return;
    // With empty selectors, nothing waits for or reports the reply. The account is percent-escaped
    // into the path.
    fetchPost(signedRequest("/friendships/create/" + sharing::SharePercentEscapeString(account) + ".json"), {}, {});
}

}  // namespace sns::services::sina
