#include "src/sns/services/netease/ShareNetEaseWeibo.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/connectorkit/JpegDescent.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"
#include "src/sns/sharing/oauth/OAuth1Fetcher.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"

namespace sns::services::netease {

using platform::Value;
using sharing::oauth::OAuth1Fetcher;
using sharing::oauth::OAuth1RequestParameter;

namespace {

constexpr const char* kNetEaseApiKey = "netEaseWeiboApiURL";

Value netEaseConfiguration(std::string_view key) {
    return sharing::ShareConfiguration::sharedInstance()->configurationValue(key);
}

class ShareNetEaseWeiboClass final : public sharing::ShareOAuthSharerClass {
public:
    ShareNetEaseWeiboClass() : ShareOAuthSharerClass("ShareNetEaseWeibo") {}
    std::string sharerTitle() const override { return "网易微博"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canGetUserInfo() const override { return true; }
    std::optional<std::string> authorizationFormCaption() const override {
        return sharing::ShareLocalizedFormat("Create a free account at %@",
                                             {netEaseConfiguration("netEaseWeiboWebDomain")});
    }
    std::vector<sharing::ShareFormFieldSettingsRef> authorizationFormFields() const override {
        return MicroblogSharer::followLoginFields(
            netEaseConfiguration("netEaseWeiboUserID").str(),
            MicroblogSharer::followLabel(netEaseConfiguration("netEaseaWeiboScreenname").str()),
            sharing::ShareFormFieldTypeText);
    }
    void logout() const override {
        platform::UserDefaults::standardUserDefaults()->removeObject(kShareNetEaseWeiboUserInfo);
        ShareOAuthSharerClass::logout();
    }

protected:
    sharing::SharerRef make() const override { return platform::ui::UIViewController::make<ShareNetEaseWeibo>(); }
};

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareNetEaseWeibo::makeClass() {
    return std::make_shared<ShareNetEaseWeiboClass>();
}

void ShareNetEaseWeibo::setUp() {
    MicroblogSharer::setUp();
    setConsumerKey(netEaseConfiguration("netEaseWeiboConsumerKey").str());
    setSecretKey(platform::Secret(netEaseConfiguration("netEaseWeiboConsumerSecret").str()));
    setAuthorizeCallbackURL(platform::net::Url::parse(netEaseConfiguration("netEaseWeiboCallbackUrl").str()));
    setXAuth(netEaseConfiguration("netEaseWeiboUseXAuth").boolValue());
    setAuthorizeURL(serviceEndpoint(kNetEaseApiKey, "/oauth/authenticate"));
    setRequestURL(serviceEndpoint(kNetEaseApiKey, "/oauth/request_token"));
    setAccessURL(serviceEndpoint(kNetEaseApiKey, "/oauth/access_token"));
}

void ShareNetEaseWeibo::shortLinkArrived(const std::optional<std::string>& shortLink) {
    auto shortURL = shortLink ? platform::net::Url::parse(*shortLink) : std::nullopt;
    if (shortURL) {
        item()->setURL(std::move(shortURL));
    } else {
        alertShortenURLError();
    }
    const std::optional<std::string> lead = titleOrText();
    setStatus(platform::format("%@: %@", {lead ? Value(*lead) : Value(),
                                          Value(item()->url() ? item()->url()->absoluteString() : std::string())}));
}

void ShareNetEaseWeibo::sendStatus() {
    auto request = sharing::oauth::OAuth1MutableURLRequest::create(
        serviceEndpoint(kNetEaseApiKey, "/statuses/update.json"), consumer(), accessToken(), std::nullopt, nullptr);
    request->setHTTPMethod("POST");
    sharing::oauth::setParameters(*request, {OAuth1RequestParameter("status", status().value_or(""))});
    fetchPost(request);
}

void ShareNetEaseWeibo::sendImage() {
    const bool profileUpdate = item()->customValueForKey(kNetEaseProfileUpdateKey).has_value();
    auto request = sharing::oauth::OAuth1MutableURLRequest::create(
        serviceEndpoint(kNetEaseApiKey, profileUpdate ? "/account/update_profile_image.json" : "/statuses/upload.json"),
        consumer(), accessToken(), netEaseConfiguration(kNetEaseApiKey).str(), signatureProvider());
    request->setHTTPMethod("POST");
    // Signed before the body, so no form value enters the signature.
    request->prepare();
    MultipartBodyBuilder multipart(kNetEaseBoundary);
    multipart.addPart(std::string("Content-Disposition: form-data; name=\"") + (profileUpdate ? "image" : "pic") +
                          "\"; filename=\"upload.jpg\"\r\nContent-Type: image/jpg\r\n",
                      jpegWithinLimit(item()->image()));
    std::string body = multipart.finish(MultipartBodyBuilder::Closing::WithDashes);
    request->setValueForHTTPHeaderField(multipart.contentType(), "Content-Type");
    request->setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request->setHTTPBody(std::move(body));
    fetchPost(request, OAuth1Fetcher::FinishSelector::of(&ShareNetEaseWeibo::sendImageTicketDidFinishWithData),
              OAuth1Fetcher::FailSelector::of(&MicroblogSharer::sendTicketDidFailWithError));
}

void ShareNetEaseWeibo::sendImageTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                         const std::string& data) {
    platform::logf("ShareNetEaseWeibo upload reply: %@ bytes", Value(static_cast<long long>(data.size())));
    if (!ticket || !ticket->didSucceed) {
        sendDidFailWithError(
            sharing::ShareCenter::error(sharing::ShareLocalizedFormat("There was a problem saving to NetEase Weibo.")));
        return;
    }
    sendDidFinish();
    const Value reply = common::json::deserializing::objectFromJSONString(data);
    const Value pictureURL = reply.isDictionary() ? reply.dict()->get("upload_image_url") : Value();
    // Without the picture's address there is nothing to add to the status.
    if (!pictureURL.isString() || pictureURL.str().empty()) return;
    setStatus(status().value_or("") + " " + pictureURL.str());
    sendStatus();
}

void ShareNetEaseWeibo::followMe() {
    item()->setCustomValue(std::nullopt, kMicroblogFollowMeKey);
    auto request = sharing::oauth::OAuth1MutableURLRequest::create(
        serviceEndpoint(kNetEaseApiKey, "/friendships/create.json"), consumer(), accessToken(), std::nullopt, nullptr);
    request->setHTTPMethod("POST");
    sharing::oauth::setParameters(*request,
                                  {OAuth1RequestParameter("id", netEaseConfiguration("netEaseWeiboUserID").str())});
    fetchPost(request, OAuth1Fetcher::FinishSelector::of(&ShareNetEaseWeibo::followMeTicketDidFinishWithData),
              OAuth1Fetcher::FailSelector::of(&ShareNetEaseWeibo::followMeTicketDidFailWithError));
}

// A follow the service refused is no reason to fail the post that goes with it.
void ShareNetEaseWeibo::followMeTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                        const std::string& data) {
    if (ticket && ticket->didSucceed) return;
    platform::logf("ShareNetEaseWeibo: %@ (%@ bytes)",
                   sharing::ShareLocalizedFormat(
                       "There was an error while follow NetEase Weibo account, May be user is not exist."),
                   Value(static_cast<long long>(data.size())));
}

void ShareNetEaseWeibo::followMeTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef&,
                                                       const platform::ErrorRef& error) {
    platform::logf("ShareNetEaseWeibo: the follow request failed: %@",
                   error ? error->localizedDescription() : std::string());
}

}  // namespace sns::services::netease
