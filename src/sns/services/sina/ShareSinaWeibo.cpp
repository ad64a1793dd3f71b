#include "src/sns/services/sina/ShareSinaWeibo.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "src/sns/connectorkit/JpegDescent.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"
#include "src/sns/sharing/oauth/OAuth1Fetcher.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"

namespace sns::services::sina {

using platform::Value;
using sharing::oauth::OAuth1Fetcher;
using sharing::oauth::OAuth1RequestParameter;

namespace {

constexpr const char* kSinaApiKey = "sinaWeiboApiURL";

Value sinaConfiguration(std::string_view key) {
    return sharing::ShareConfiguration::sharedInstance()->configurationValue(key);
}

class ShareSinaWeiboClass final : public sharing::ShareOAuthSharerClass {
public:
    ShareSinaWeiboClass() : ShareOAuthSharerClass("ShareSinaWeibo") {}
    std::string sharerTitle() const override { return "新浪微博"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canGetUserInfo() const override { return true; }
    std::optional<std::string> authorizationFormCaption() const override {
        return sharing::ShareLocalizedFormat("Create a free account at %@", {sinaConfiguration("sinaWeiboWebDomain")});
    }
    std::vector<sharing::ShareFormFieldSettingsRef> authorizationFormFields() const override {
        return MicroblogSharer::followLoginFields(
            sinaConfiguration("sinaWeiboUserID").str(),
            MicroblogSharer::followLabel(sinaConfiguration("sinaWeiboScreenname").str()),
            sharing::ShareFormFieldTypeText);
    }
    void logout() const override {
        platform::UserDefaults::standardUserDefaults()->removeObject(kShareSinaWeiboUserInfo);
        ShareOAuthSharerClass::logout();
    }

protected:
    sharing::SharerRef make() const override { return platform::ui::UIViewController::make<ShareSinaWeibo>(); }
};

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareSinaWeibo::makeClass() { return std::make_shared<ShareSinaWeiboClass>(); }

void ShareSinaWeibo::setUp() {
    MicroblogSharer::setUp();
    setConsumerKey(sinaConfiguration("sinaWeiboConsumerKey").str());
    setSecretKey(platform::Secret(sinaConfiguration("sinaWeiboConsumerSecret").str()));
    setAuthorizeCallbackURL(platform::net::Url::parse(sinaConfiguration("sinaWeiboCallbackUrl").str()));
    setXAuth(sinaConfiguration("sinaWeiboUseXAuth").boolValue());
    setAuthorizeURL(serviceEndpoint(kSinaApiKey, "/oauth/authorize"));
    setRequestURL(serviceEndpoint(kSinaApiKey, "/oauth/request_token"));
    setAccessURL(serviceEndpoint(kSinaApiKey, "/oauth/access_token"));
}

MicroblogSharer::Post ShareSinaWeibo::postFor(const sharing::ShareItem& item) const {
    if (item.shareType() == sharing::ShareTypeImage || item.image()) return Post::Image;
    return MicroblogSharer::postFor(item);
}

void ShareSinaWeibo::sendStatus() {
    auto request = sharing::oauth::OAuth1MutableURLRequest::create(
        serviceEndpoint(kSinaApiKey, "/statuses/update.json"), consumer(), accessToken(), std::nullopt, nullptr);
    request->setHTTPMethod("POST");
    sharing::oauth::setParameters(*request, {OAuth1RequestParameter("status", status().value_or(""))});
    fetchPost(request);
}

std::string ShareSinaWeibo::pictureBody(const std::string& jpeg, const std::optional<std::string>& status,
                                        bool profileUpdate) {
    MultipartBodyBuilder body(kSinaBoundary);
    body.addPart(std::string("Content-Disposition: form-data; name=\"") + (profileUpdate ? "image" : "pic") +
                     "\"; filename=\"upload.jpg\"\r\nContent-Type: image/jpg\r\n",
                 jpeg);
    if (!profileUpdate) body.addPart("Content-Disposition: form-data; name=\"status\"\r\n", status.value_or(""));
    return body.finish(MultipartBodyBuilder::Closing::WithDashes);
}

void ShareSinaWeibo::sendImage() {
    const bool profileUpdate = item()->customValueForKey(kSinaProfileUpdateKey).has_value();
    auto request = sharing::oauth::OAuth1MutableURLRequest::create(
        serviceEndpoint(kSinaApiKey, profileUpdate ? "/account/update_profile_image.json" : "/statuses/upload.json"),
        consumer(), accessToken(), sinaConfiguration(kSinaApiKey).str(), signatureProvider());
    request->setHTTPMethod("POST");
    // Signed before the body, so no form value enters the signature.
    request->prepare();
    std::string body = pictureBody(jpegWithinLimit(item()->image()), status(), profileUpdate);
    request->setValueForHTTPHeaderField(MultipartBodyBuilder(kSinaBoundary).contentType(), "Content-Type");
    request->setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request->setHTTPBody(std::move(body));
    fetchPost(request, OAuth1Fetcher::FinishSelector::of(&ShareSinaWeibo::sendImageTicketDidFinishWithData),
              OAuth1Fetcher::FailSelector::of(&MicroblogSharer::sendTicketDidFailWithError));
}

void ShareSinaWeibo::sendImageTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                      const std::string& data) {
    platform::logf("ShareSinaWeibo upload reply: %@ bytes", Value(static_cast<long long>(data.size())));
    if (!ticket || !ticket->didSucceed) {
        sendDidFailWithError(nullptr);
        return;
    }
    sendDidFinish();
    // The service may name the picture's page: it goes out as a further status.
    if (const std::optional<std::string> link = urlElementText(data)) {
        setStatus(status().value_or("") + " " + *link);
        sendStatus();
    }
}

void ShareSinaWeibo::followMe() {
    item()->setCustomValue(std::nullopt, kMicroblogFollowMeKey);
    const std::string account = sinaConfiguration("sinaWeiboUserID").str();
    if (account.empty()) return;
    auto request = sharing::oauth::OAuth1MutableURLRequest::create(
        serviceEndpoint(kSinaApiKey, "/friendships/create/" + sharing::SharePercentEscapeString(account) + ".json"),
        consumer(), accessToken(), std::nullopt, nullptr);
    request->setHTTPMethod("POST");
    fetchPost(request, {}, {});
}

}  // namespace sns::services::sina
