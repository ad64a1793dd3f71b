/*
 * Adapts the microblog sharer to Plurk and does its work when the form is due rather than in
 * prepareItem. show chooses a path by item type. A link is shortened through the Bitly shortener,
 * and the form follows at once when shortenURL returns true. A picture is uploaded first, and the
 * reply's "full" address goes into the status before the form opens. A text becomes the status
 * straight away. sendStatus posts the status with the "shares" qualifier, and
 * handleUnsuccessfulTicket turns the service's error text into either a new login or a failure.
 */
#include "src/sns/services/plurk/SharePlurk.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/UIAlertView.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/connectorkit/JpegDescent.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/oauth/OAuth1Fetcher.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::plurk {

namespace {

// One key supplies the host for both the OAuth legs and the API calls.
constexpr const char* kPlurkHostKey = "plurkURL";

// This table names all three leg paths and leaves the xAuth key and the status path to the
// MicroblogKeys initialisers.
constexpr MicroblogKeys kPlurkKeys{.consumerKey = "plurkConsumerKey",
                                   .consumerSecret = "plurkConsumerSecret",
                                   .callbackURL = "plurkCallbackUrl",
                                   .legsBase = kPlurkHostKey,
                                   .apiBase = kPlurkHostKey,
                                   .requestTokenPath = "/OAuth/request_token",
                                   .authorizePath = "/m/authorize",
                                   .accessTokenPath = "/OAuth/access_token"};

}  // namespace

using platform::Value;
using sharing::oauth::OAuth1Fetcher;
using sharing::oauth::OAuth1RequestParameter;

SharePlurk::SharePlurk() : MicroblogSharer(kPlurkKeys) {}

std::shared_ptr<sharing::SharerClass> SharePlurk::makeClass() {
    return describedClass<SharePlurk>({.name = "SharePlurk", .title = "Plurk"});
}

void SharePlurk::show() {
    switch (item()->shareType()) {
        case sharing::ShareTypeURL:
            // When shortenURL returns false, the form is not shown here and is left to
            // resumeAfterShortening.
            if (shortenURL()) showPlurkForm();
            return;
        // On the picture path the form opens only after an upload whose reply carries an address.
        case sharing::ShareTypeImage: uploadImage(); return;
        case sharing::ShareTypeText:
            setStatus(item()->text());
            showPlurkForm();
            return;
        // Any other type shows nothing.
        default: return;
    }
}

// ---- the link ----

const MicroblogShortener& SharePlurk::shortener() const {
    // A single shortener instance serves every Plurk sharer for the whole run of the program.
    static const BitlyShortener kBitly;
    return kBitly;
}

void SharePlurk::shortLinkArrived(const std::optional<std::string>& shortLink) {
    composeStatusFromShortenerReply(shortLink);
}

// ---- the picture ----

std::string SharePlurk::pictureBody(const std::string& jpeg) {
    // uploadImage builds a second MultipartBodyBuilder from the same kPlurkBoundary for the
    // content type, so the type and this body agree only because both use that constant.
    MultipartBodyBuilder body(kPlurkBoundary);
    body.addPart(
        "Content-Disposition: form-data; name=\"image\"; filename=\"shk.jpg\"\r\n"
        "Content-Type: application/octet-stream\r\n",
        jpeg);
    return body.finish(MultipartBodyBuilder::Closing::WithDashes);
}

void SharePlurk::uploadImage() {
    // In quiet mode no indicator is displayed, although both upload handlers still hide the
    // current one.
    if (!quiet())
        sharing::ShareActivityIndicator::currentIndicator()->displayActivity(
            sharing::ShareLocalizedFormat("Uploading Image..."));
    auto request = signedRequest("/APP/Timeline/uploadPicture");
    // Unsigned yet: the fetcher signs it after the multipart type is set, and leaves the body out.
    attachMultipart(*request, MultipartBodyBuilder(kPlurkBoundary).contentType(),
                    pictureBody(jpegWithinLimit(item()->image(), JpegDescent{0.6})));
    fetchPost(request, OAuth1Fetcher::FinishSelector::of(&SharePlurk::uploadImageTicketDidFinishWithData),
              OAuth1Fetcher::FailSelector::of(&SharePlurk::uploadImageTicketDidFailWithError));
}

void SharePlurk::uploadImageTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                    const std::string& data) {
    sharing::ShareActivityIndicator::currentIndicator()->hide();
    // A missing ticket or response is logged as status 0.
    const long long status = ticket && ticket->response ? ticket->response->statusCode() : 0;
    platform::logf("Plurk Upload Picture Status Code: %@ (%@ bytes)", Value(status),
                   Value(static_cast<long long>(data.size())));
    // A missing ticket counts as a failed upload.
    if (!ticket || !ticket->didSucceed) {
        alertUploadImageError();
        return;
    }
    const Value reply = common::json::deserializing::objectFromJSONString(data);
    // A reply that is not a JSON object, or that has no non-empty string under "full", stops the
    // share here.
    const Value full = reply.isDictionary() ? reply.dict()->get("full") : Value();
    // Without the picture's address the share ends here, as the service gave no reason.
    if (!full.isString() || full.str().empty()) return;
    const std::optional<std::string> title = item()->title();
    // For example, title T with address F gives "T F"; a missing title formats as an empty value.
    setStatus(platform::format("%@ %@", {title ? Value(*title) : Value(), full}));
    showPlurkForm();
}

void SharePlurk::uploadImageTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef&,
                                                   const platform::ErrorRef&) {
    sharing::ShareActivityIndicator::currentIndicator()->hide();
    alertUploadImageError();
}

void SharePlurk::alertUploadImageError() {
    // It is static so both upload handlers can raise it; the alert has a Continue button and no
    // other action.
    platform::ui::UIAlertView::create(sharing::ShareLocalizedFormat("Upload Image Error"),
                                      sharing::ShareLocalizedFormat("We could not upload the image."), nullptr,
                                      sharing::ShareLocalizedFormat("Continue"))
        ->show();
}

// ---- the status ----

void SharePlurk::sendStatus() {
    // The content is the current status, or empty when none is set; no finish or fail handlers of
    // this class are passed.
    fetchPost(signedRequest("/APP/Timeline/plurkAdd", {OAuth1RequestParameter("qualifier", "shares"),
                                                       OAuth1RequestParameter("content", status().value_or(""))}));
}

void SharePlurk::handleUnsuccessfulTicket(const std::string& body) {
    // replyErrorText takes the service's error text out of the reply body, and the whole text is
    // logged.
    const std::string errorText = replyErrorText(body);
    platform::logf("Plurk Send Status Error: %@", errorText);
    // Only these two exact texts lead to a new login; any other text, including an empty one,
    // fails the send.
    if (errorText == "Invalid / used nonce" || errorText == "Could not authenticate with OAuth.") {
        sendDidFailShouldRelogin();
        return;
    }
    // Every other refusal carries code 2 in the Plurk domain, with the service's text as its
    // message.
    sendDidFailWithError(platform::Error::make(kPlurkErrorDomain, 2, errorText));
}

}  // namespace sns::services::plurk
