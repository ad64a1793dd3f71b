/*
 * Shares a link or a text on LinkedIn as an XML share signed with OAuth 1.0. setUp fills in the
 * consumer, the callback, the signature provider and the three token endpoints from configuration.
 * show opens the large text form, and sendForm writes the edit back into the item and goes through
 * tryToSend to send. send builds the XML with shareBody, signs it and hands it to an asynchronous
 * fetcher; the fetcher's two callbacks finish, ask for a new login, or fail. The access leg uses
 * ShareLinkedInOAuth1MutableURLRequest so the callback is signed, and tokenAccessModifyRequest
 * adds the authorise page's verifier.
 */
#include "src/sns/services/linkedin/ShareLinkedIn.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/UITextView.h"
#include "src/common/utils/HtmlEscape.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/services/linkedin/ShareLinkedInOAuth1MutableURLRequest.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/oauth/OAuth1AsynchronousDataFetcher.h"
#include "src/sns/sharing/oauth/OAuth1HMAC_SHA1SignatureProvider.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"
#include "src/sns/sharing/plumbing/ShareXMLResponseParser.h"

namespace sns::services::linkedin {

using platform::Value;
using sharing::ShareLocalizedFormat;

namespace {

// Passed to the form as its text limit; send itself does not check the length.
constexpr unsigned kShareLinkedInMaxLength = 700;

// Joins the configured base and the path as text. An unparsable result is nullopt, and the setters
// and send receive it unchanged.
std::optional<platform::net::Url> shareLinkedInEndpoint(std::string_view baseKey, std::string_view path) {
    return platform::net::Url::parse(sharing::settingText(baseKey) + std::string(path));
}

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareLinkedIn::makeClass() {
    return sharing::DescribedSharerClass<sharing::ShareOAuthSharerClass>::create(
        {.name = "ShareLinkedIn", .title = "LinkedIn", .url = true, .text = true, .autoShare = false, .make = [] {
             return platform::ui::UIViewController::make<ShareLinkedIn>();
         }});
}

void ShareLinkedIn::setUp() {
    ShareOAuthSharer::setUp();
    setConsumerKey(sharing::settingText("linkedInConsumerKey"));
    setSecretKey(platform::Secret(sharing::settingText("linkedInSecret")));
    setAuthorizeCallbackURL(platform::net::Url::parse(sharing::settingText("linkedInCallbackUrl")));
    setSignatureProvider(std::make_shared<sharing::oauth::OAuth1HMAC_SHA1SignatureProvider>());
    // The request and access legs go to the API host; the authorise page goes to the web host.
    setRequestURL(shareLinkedInEndpoint("linkedInApiURL", "/uas/oauth/requestToken"));
    setAuthorizeURL(shareLinkedInEndpoint("linkedInWebURL", "/uas/oauth/authorize"));
    setAccessURL(shareLinkedInEndpoint("linkedInApiURL", "/uas/oauth/accessToken"));
}

// ---- editing ----

void ShareLinkedIn::show() {
    const int type = item()->shareType();
    // Other share types open nothing.
    if (type == sharing::ShareTypeURL || type == sharing::ShareTypeText) showShareTextForm();
}

void ShareLinkedIn::showShareTextForm() {
    auto form = sharing::ShareCustomFormControllerLargeTextField::create(shared_from_this());
    // For a link the title is the editable comment and the form shows that a link is attached; for
    // a text the text itself is edited.
    const bool link = item()->shareType() == sharing::ShareTypeURL;
    form->setText(link ? item()->title() : item()->text());
    form->setHasLink(link);
    form->setMaxTextLength(kShareLinkedInMaxLength);
    presentScreen(form, BarTint::Configured);
}

void ShareLinkedIn::sendForm(sharing::ShareFormControllerLargeTextField& form) {
    const std::string edited = form.textView()->text();
    // Writes the edit back into the field showShareTextForm read, which is the same field
    // shareBody later takes the comment from.
    if (item()->shareType() == sharing::ShareTypeURL) item()->setTitle(edited);
    else item()->setText(edited);
    (void)tryToSend();
}

bool ShareLinkedIn::validateItem() {
    if (!Sharer::validateItem()) return false;
    // A text item passes on the inherited check alone. A link item also needs a title that is
    // present and not empty.
    return item()->shareType() != sharing::ShareTypeURL || (item()->title() && !item()->title()->empty());
}

// ---- authorisation ----

sharing::oauth::OAuth1MutableURLRequestRef ShareLinkedIn::tokenAccessRequest(
    sharing::oauth::OAuth1TokenRef token) const {
    // The callback goes in as its absolute string, or empty when none is configured. An empty
    // callback adds no oauth_callback pair or header part.
    auto request = ShareLinkedInOAuth1MutableURLRequest::create(
        accessURL(), consumer(), std::move(token), std::nullopt, signatureProvider(),
        authorizeCallbackURL() ? authorizeCallbackURL()->absoluteString() : std::string());
    request->setHTTPMethod("POST");
    return request;
}

void ShareLinkedIn::tokenAccessModifyRequest(sharing::oauth::OAuth1MutableURLRequest& request) {
    const platform::DictRef& returned = authorizeResponseQueryVars();
    // The names alone: the values are the request token and its verifier.
    std::string names;
    // Joins the key names with commas in the order keys() yields, e.g. oauth_token and
    // oauth_verifier give "oauth_token,oauth_verifier". With no query vars the list stays empty.
    if (returned)
        for (const std::string& name : returned->keys()) names += (names.empty() ? "" : ",") + name;
    platform::logf("LinkedIn authorize returned: %@", names);
    // A missing or non-string verifier is passed as nullopt, not as an empty string.
    const Value verifier = returned ? returned->get("oauth_verifier") : Value();
    request.setOAuthParameterName(std::string("oauth_verifier"),
                                  verifier.isString() ? std::optional<std::string>(verifier.str()) : std::nullopt);
}

// ---- sending ----

std::string ShareLinkedIn::shareBody(const sharing::ShareItem& shared) {
    const bool link = shared.shareType() == sharing::ShareTypeURL;
    // The comment is the title for a link and the text otherwise; an absent one becomes empty. It
    // is escaped so that "<" or "&" cannot break the XML.
    const std::string comment = common::utils::htmlEscape((link ? shared.title() : shared.text()).value_or(""));
    // Only a link item that has an address gets a content element; a link without one is shared as
    // a comment alone.
    const std::string content = link && shared.url() ? "<content><submitted-url>" +
                                                           common::utils::htmlEscape(shared.url()->absoluteString()) +
                                                           "</submitted-url></content>"
                                                     : std::string();
    // The visibility code is not escaped and defaults to "anyone". E.g. a text "Hi & bye" with no
    // custom value gives <comment>Hi &amp;
    // bye</comment><visibility><code>anyone</code></visibility>.
    const std::string visibility = shared.customValueForKey("visibility.code").value_or("anyone");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><share><comment>" + comment + "</comment>" + content +
           "<visibility><code>" + visibility + "</code></visibility></share>";
}

bool ShareLinkedIn::send() {
    const int type = item() ? item()->shareType() : 0;
    // A false return means nothing was started; only link and text items are sent.
    if (!validateItem() || (type != sharing::ShareTypeURL && type != sharing::ShareTypeText)) return false;
    const auto address = shareLinkedInEndpoint("linkedInApiURL", "/v1/people/~/shares");
    // The start is reported before the transport check, so a refused address still ends in a
    // failure after a start. send then returns true because the send was handled.
    sendDidStart();
    // A signed call names the token: plain http only to this machine.
    if (!address || !ServiceTransportPolicy::maySendSecretsTo(*address)) {
        sendDidFailWithError(ServiceTransportPolicy::insecureTransportError());
        return true;
    }
    auto request = sharing::oauth::OAuth1MutableURLRequest::create(address, consumer(), accessToken(), std::nullopt,
                                                                   signatureProvider());
    request->setHTTPMethod("POST");
    // prepare() signs and sets the Authorization header once; the XML body set afterwards is not
    // form-encoded.
    request->prepare();
    request->setValueForHTTPHeaderField("text/xml;charset=UTF-8", "Content-Type");
    request->setHTTPBody(shareBody(*item()));
    // The fetcher calls back on this sharer through the two member selectors.
    sharing::oauth::OAuth1AsynchronousDataFetcher::asynchronousFetcherWithRequest(
        request, shared_from_this(),
        sharing::oauth::OAuth1Fetcher::FinishSelector::of(&ShareLinkedIn::sendTicketDidFinishWithData),
        sharing::oauth::OAuth1Fetcher::FailSelector::of(&ShareLinkedIn::sendTicketDidFailWithError))
        ->start();
    return true;
}

void ShareLinkedIn::sendTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                const std::string& data) {
    // A ticket that reports success finishes the share whatever the body says.
    if (ticket && ticket->didSucceed) {
        sendDidFinish();
        return;
    }
    // The refused reply body is logged as received.
    platform::logf("LinkedIn share refused: %@", data);
    // The service's <status> element is compared as text. "401" asks for a new login and keeps the
    // send pending so it runs again afterwards; any other refusal gets the generic service
    // message.
    if (sharing::ShareXMLResponseParser::getValueForElement("status", data).description() == "401") {
        shouldReloginWithPendingAction(sharing::SharePendingSend);
        return;
    }
    sendDidFailWithError(
        sharing::ShareCenter::error(ShareLocalizedFormat("The service encountered an error. Please try again later.")),
        false);
}

void ShareLinkedIn::sendTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef&,
                                               const platform::ErrorRef& error) {
    // Transport errors are passed through unchanged.
    sendDidFailWithError(error, false);
}

}  // namespace sns::services::linkedin
