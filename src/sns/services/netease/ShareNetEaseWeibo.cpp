/*
 * Adapts the shared microblog sharer to the NetEase service. The constructor hands the base a
 * table of configuration keys and paths, and the overridden hooks set the status text, post a
 * picture and follow an account. A link item is shortened first, and shortLinkArrived writes the
 * status once the shortener answers. A picture is posted as a multipart form; when the service
 * accepts it, the status gains the reply's picture address and is sent as a second request. The
 * follow request has its own callbacks, which only log, so its outcome never reaches the share's
 * finish or failure calls.
 */
#include "src/sns/services/netease/ShareNetEaseWeibo.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/connectorkit/JpegDescent.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/oauth/OAuth1Fetcher.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::netease {

namespace {

// One configuration key names the API root for both the OAuth legs and the posts, and sendImage
// builds its upload endpoint from the same key.
constexpr const char* kNetEaseApiKey = "netEaseWeiboApiURL";

// The base reads the consumer, callback and xAuth settings through these keys and appends the
// authorise and status paths to the root; members not named here take MicroblogKeys's own
// initialisers.
constexpr MicroblogKeys kNetEaseKeys{.consumerKey = "netEaseWeiboConsumerKey",
                                     .consumerSecret = "netEaseWeiboConsumerSecret",
                                     .callbackURL = "netEaseWeiboCallbackUrl",
                                     .useXAuth = "netEaseWeiboUseXAuth",
                                     .legsBase = kNetEaseApiKey,
                                     .apiBase = kNetEaseApiKey,
                                     .authorizePath = "/oauth/authenticate",
                                     .statusPath = "/statuses/update.json"};

}  // namespace

using platform::Value;
using sharing::oauth::OAuth1Fetcher;
using sharing::oauth::OAuth1RequestParameter;

ShareNetEaseWeibo::ShareNetEaseWeibo() : MicroblogSharer(kNetEaseKeys) {}

// userInfoDefault names the defaults entry that logout removes, and webDomainKey supplies the
// domain shown in the login caption.
std::shared_ptr<sharing::SharerClass> ShareNetEaseWeibo::makeClass() {
    // The screen name's key is spelt as the service's settings have always spelt it.
    return describedClass<ShareNetEaseWeibo>({.name = "ShareNetEaseWeibo",
                                              .title = "网易微博",
                                              .userInfo = true,
                                              .webDomainKey = "netEaseWeiboWebDomain",
                                              .followAccountKey = "netEaseWeiboUserID",
                                              .followScreenNameKey = "netEaseaWeiboScreenname",
                                              .userInfoDefault = kShareNetEaseWeiboUserInfo});
}

// Only a link item is shortened and posted as "<title>: <link>"; a picture or a text carries
// its own words even when the item also holds a link.
bool ShareNetEaseWeibo::prepareItem() {
    // The return value tells the base whether the item is ready now: a link with an address
    // returns whatever shortenURL returns, and every other path returns true.
    const auto& shared = item();
    switch (shared->shareType()) {
        // A link item without an address counts as ready at once, and no status is set here.
        case sharing::ShareTypeURL: return shared->url() ? shortenURL() : true;
        case sharing::ShareTypeImage: setStatus(shared->title()); return true;
        case sharing::ShareTypeText: setStatus(shared->text()); return true;
        default: return true;
    }
}

void ShareNetEaseWeibo::shortLinkArrived(const std::optional<std::string>& shortLink) {
    // A missing reply and a reply that does not parse as a URL are both handled as a failed
    // shortening.
    auto shortURL = shortLink ? platform::net::Url::parse(*shortLink) : std::nullopt;
    if (shortURL) {
        // The short link replaces the item's own, so the status built below carries it.
        item()->setURL(std::move(shortURL));
    } else {
        // After the alert the item keeps its original link, and the status is still built from
        // that link.
        alertShortenURLError();
    }
    // The lead comes from titleOrText, and an absent lead or link formats as an empty value; for
    // example, title T with short link L gives "T: L".
    const std::optional<std::string> lead = titleOrText();
    setStatus(platform::format("%@: %@", {lead ? Value(*lead) : Value(),
                                          Value(item()->url() ? item()->url()->absoluteString() : std::string())}));
}

void ShareNetEaseWeibo::sendImage() {
    // Any value stored under the profile-update key, whatever it is, switches to the profile-image
    // endpoint and to the part name "image".
    const bool profileUpdate = item()->customValueForKey(kMicroblogProfileUpdateKey).has_value();
    // The full endpoint is passed along with the API root text, which serves as the realm.
    auto request = signedRequest(
        serviceEndpoint(kNetEaseApiKey, profileUpdate ? "/account/update_profile_image.json" : "/statuses/upload.json"),
        "POST", apiBaseText());
    // Signed before the body, so no form value enters the signature.
    request->prepare();
    // Both contentType and finish below come from this one builder, so the header and the body
    // share the same boundary.
    MultipartBodyBuilder multipart(kMicroblogBoundary);
    multipart.addPart(std::string("Content-Disposition: form-data; name=\"") + (profileUpdate ? "image" : "pic") +
                          "\"; filename=\"upload.jpg\"\r\nContent-Type: image/jpg\r\n",
                      jpegWithinLimit(item()->image()));
    // The body is closed with trailing dashes and attached with its matching multipart type only
    // after the request has been signed.
    attachMultipart(*request, multipart.contentType(), multipart.finish(MultipartBodyBuilder::Closing::WithDashes));
    // Success goes to this class's handler, and a failed fetch goes to the base's shared
    // send-failure handler.
    fetchPost(request, OAuth1Fetcher::FinishSelector::of(&ShareNetEaseWeibo::sendImageTicketDidFinishWithData),
              OAuth1Fetcher::FailSelector::of(&MicroblogSharer::sendTicketDidFailWithError));
}

void ShareNetEaseWeibo::sendImageTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                         const std::string& data) {
    // Only the size of the reply is logged, not its content.
    platform::logf("ShareNetEaseWeibo upload reply: %@ bytes", Value(static_cast<long long>(data.size())));
    // A missing ticket is treated the same as a refusal.
    if (!ticket || !ticket->didSucceed) {
        sendDidFailWithError(
            sharing::ShareCenter::error(sharing::ShareLocalizedFormat("There was a problem saving to NetEase Weibo.")));
        return;
    }
    // The upload is reported finished first; the status follow-up below is a separate request.
    sendDidFinish();
    // A body that is not a JSON object yields no picture address.
    const Value reply = common::json::deserializing::objectFromJSONString(data);
    const Value pictureURL = reply.isDictionary() ? reply.dict()->get("upload_image_url") : Value();
    // Without the picture's address there is nothing to add to the status.
    if (!pictureURL.isString() || pictureURL.str().empty()) return;
    // The address is appended after a space: status S with address P gives "S P", and an unset
    // status gives " P".
    setStatus(status().value_or("") + " " + pictureURL.str());
    sendStatus();
}

void ShareNetEaseWeibo::followMe() {
    // The item's follow-me value is cleared before the request is sent, whatever the follow's
    // outcome.
    item()->setCustomValue(std::nullopt, kMicroblogFollowMeKey);
    // Here signedRequest takes a path and parameters rather than a full endpoint; the id is read
    // from the same setting the class description names as the follow account.
    fetchPost(signedRequest("/friendships/create.json",
                            {OAuth1RequestParameter("id", sharing::settingText("netEaseWeiboUserID"))}),
              OAuth1Fetcher::FinishSelector::of(&ShareNetEaseWeibo::followMeTicketDidFinishWithData),
              OAuth1Fetcher::FailSelector::of(&ShareNetEaseWeibo::followMeTicketDidFailWithError));
}

// A follow the service refused is no reason to fail the post that goes with it.
void ShareNetEaseWeibo::followMeTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                        const std::string& data) {
    // A missing ticket counts as a refusal and is logged as one.
    if (ticket && ticket->didSucceed) return;
    // The refusal is only logged, with the reply's size, and nothing is reported to the share.
    platform::logf("ShareNetEaseWeibo: %@ (%@ bytes)",
                   sharing::ShareLocalizedFormat(
                       "There was an error while follow NetEase Weibo account, May be user is not exist."),
                   Value(static_cast<long long>(data.size())));
}

void ShareNetEaseWeibo::followMeTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef&,
                                                       const platform::ErrorRef& error) {
    // A transport failure is only logged; a null error logs an empty description.
    platform::logf("ShareNetEaseWeibo: the follow request failed: %@",
                   error ? error->localizedDescription() : std::string());
}

}  // namespace sns::services::netease
