#include "src/sns/services/plurk/SharePlurk.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/UIAlertView.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/connectorkit/JpegDescent.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"
#include "src/sns/sharing/oauth/OAuth1Fetcher.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"

namespace sns::services::plurk {

using platform::Value;
using sharing::oauth::OAuth1Fetcher;
using sharing::oauth::OAuth1RequestParameter;

namespace {

constexpr const char* kPlurkHostKey = "plurkURL";

Value plurkConfiguration(std::string_view key) {
    return sharing::ShareConfiguration::sharedInstance()->configurationValue(key);
}

class SharePlurkClass final : public sharing::ShareOAuthSharerClass {
public:
    SharePlurkClass() : ShareOAuthSharerClass("SharePlurk") {}
    std::string sharerTitle() const override { return "Plurk"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }

protected:
    sharing::SharerRef make() const override { return platform::ui::UIViewController::make<SharePlurk>(); }
};

}  // namespace

std::shared_ptr<sharing::SharerClass> SharePlurk::makeClass() { return std::make_shared<SharePlurkClass>(); }

void SharePlurk::setUp() {
    MicroblogSharer::setUp();
    setConsumerKey(plurkConfiguration("plurkConsumerKey").str());
    setSecretKey(platform::Secret(plurkConfiguration("plurkConsumerSecret").str()));
    setAuthorizeCallbackURL(platform::net::Url::parse(plurkConfiguration("plurkCallbackUrl").str()));
    setRequestURL(serviceEndpoint(kPlurkHostKey, "/OAuth/request_token"));
    setAuthorizeURL(serviceEndpoint(kPlurkHostKey, "/m/authorize"));
    setAccessURL(serviceEndpoint(kPlurkHostKey, "/OAuth/access_token"));
}

void SharePlurk::show() {
    switch (item()->shareType()) {
        case sharing::ShareTypeURL:
            if (shortenURL()) showPlurkForm();
            return;
        case sharing::ShareTypeImage: uploadImage(); return;
        case sharing::ShareTypeText:
            setStatus(item()->text());
            showPlurkForm();
            return;
        default: return;
    }
}

// ---- the link ----

const MicroblogShortener& SharePlurk::shortener() const {
    static const BitlyShortener kBitly;
    return kBitly;
}

void SharePlurk::shortLinkArrived(const std::optional<std::string>& shortLink) {
    composeStatusFromShortenerReply(shortLink);
}

// ---- the picture ----

std::string SharePlurk::pictureBody(const std::string& jpeg) {
    MultipartBodyBuilder body(kPlurkBoundary);
    body.addPart(
        "Content-Disposition: form-data; name=\"image\"; filename=\"shk.jpg\"\r\n"
        "Content-Type: application/octet-stream\r\n",
        jpeg);
    return body.finish(MultipartBodyBuilder::Closing::WithDashes);
}

void SharePlurk::uploadImage() {
    if (!quiet())
        sharing::ShareActivityIndicator::currentIndicator()->displayActivity(
            sharing::ShareLocalizedFormat("Uploading Image..."));
    auto request =
        sharing::oauth::OAuth1MutableURLRequest::create(serviceEndpoint(kPlurkHostKey, "/APP/Timeline/uploadPicture"),
                                                        consumer(), accessToken(), std::nullopt, nullptr);
    request->setHTTPMethod("POST");
    std::string body = pictureBody(jpegWithinLimit(item()->image(), JpegDescent{0.6}));
    // The multipart type first, so the fetcher's signature leaves the body out.
    request->setValueForHTTPHeaderField(MultipartBodyBuilder(kPlurkBoundary).contentType(), "Content-Type");
    request->setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request->setHTTPBody(std::move(body));
    fetchPost(request, OAuth1Fetcher::FinishSelector::of(&SharePlurk::uploadImageTicketDidFinishWithData),
              OAuth1Fetcher::FailSelector::of(&SharePlurk::uploadImageTicketDidFailWithError));
}

void SharePlurk::uploadImageTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                    const std::string& data) {
    sharing::ShareActivityIndicator::currentIndicator()->hide();
    const long long status = ticket && ticket->response ? ticket->response->statusCode() : 0;
    platform::logf("Plurk Upload Picture Status Code: %@ (%@ bytes)", Value(status),
                   Value(static_cast<long long>(data.size())));
    if (!ticket || !ticket->didSucceed) {
        alertUploadImageError();
        return;
    }
    const Value reply = common::json::deserializing::objectFromJSONString(data);
    const Value full = reply.isDictionary() ? reply.dict()->get("full") : Value();
    // Without the picture's address the share ends here, as the service gave no reason.
    if (!full.isString() || full.str().empty()) return;
    const std::optional<std::string> title = item()->title();
    setStatus(platform::format("%@ %@", {title ? Value(*title) : Value(), full}));
    showPlurkForm();
}

void SharePlurk::uploadImageTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef&,
                                                   const platform::ErrorRef&) {
    sharing::ShareActivityIndicator::currentIndicator()->hide();
    alertUploadImageError();
}

void SharePlurk::alertUploadImageError() {
    platform::ui::UIAlertView::create(sharing::ShareLocalizedFormat("Upload Image Error"),
                                      sharing::ShareLocalizedFormat("We could not upload the image."), nullptr,
                                      sharing::ShareLocalizedFormat("Continue"))
        ->show();
}

// ---- the status ----

void SharePlurk::sendStatus() {
    auto request = sharing::oauth::OAuth1MutableURLRequest::create(
        serviceEndpoint(kPlurkHostKey, "/APP/Timeline/plurkAdd"), consumer(), accessToken(), std::nullopt, nullptr);
    request->setHTTPMethod("POST");
    sharing::oauth::setParameters(*request, {OAuth1RequestParameter("qualifier", "shares"),
                                             OAuth1RequestParameter("content", status().value_or(""))});
    fetchPost(request);
}

void SharePlurk::handleUnsuccessfulTicket(const std::string& body) {
    const std::string errorText = replyErrorText(body);
    platform::logf("Plurk Send Status Error: %@", errorText);
    if (errorText == "Invalid / used nonce" || errorText == "Could not authenticate with OAuth.") {
        sendDidFailShouldRelogin();
        return;
    }
    sendDidFailWithError(platform::Error::make(kPlurkErrorDomain, 2, errorText));
}

}  // namespace sns::services::plurk
