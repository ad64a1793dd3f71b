/*
 * Posts a status to the service's miniblog over OAuth 1.0, on top of ShareOAuthSharer's token
 * handling. setUp points the OAuth steps at endpoints built from the "doubanURL" setting. show
 * turns the item into a "status" custom value, shortening a link first when it can, and opens the
 * large text form; its Done goes through sendForm and tryToSend to send. send wraps the status in
 * an Atom entry and posts it with an asynchronous OAuth fetcher, whose two callbacks end the send
 * as finished, as a relogin with the send pending, or as failed. Every step reads or writes the
 * item's "status" value.
 */
#include "src/sns/services/douban/ShareDouban.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Utf.h"
#include "platform/ui/UITextView.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/services/microblog/LinkShortening.h"
#include "src/sns/services/microblog/MicroblogShortener.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/oauth/OAuth1AsynchronousDataFetcher.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"
#include "src/sns/sharing/plumbing/ShareXMLResponseParser.h"

namespace sns::services::douban {

using platform::Value;
using sharing::ShareLocalizedFormat;

namespace {

// The form's limit and the limit validateItemAfterUserEdit checks, in UTF-16 units.
constexpr unsigned kShareDoubanMaxLength = 140;
// Characters charged against the limit when the item carries a picture, so an image leaves 115 for
// the text.
constexpr unsigned kShareDoubanImageLength = 25;

// The path is appended to the configured base as plain text. A base that does not parse gives
// nullopt, and the URL setters take it as it is.
std::optional<platform::net::Url> shareDoubanEndpoint(std::string_view path) {
    return platform::net::Url::parse(sharing::settingText("doubanURL") + std::string(path));
}

// The provider's short-URL service, as the microblogs use it.
const SinaShortURLShortener& doubanShortener() {
    // Built on first use and shared by every Douban sharer afterwards.
    static const SinaShortURLShortener kSina;
    return kSina;
}

}  // namespace

// Declares link, text and user-information items. Image items are still handled by show once a
// sharer exists.
std::shared_ptr<sharing::SharerClass> ShareDouban::makeClass() {
    return sharing::DescribedSharerClass<sharing::ShareOAuthSharerClass>::create(
        {.name = "ShareDouban",
         .title = "豆瓣",
         .url = true,
         .text = true,
         .userInfo = true,
         .userInfoDefault = kShareDoubanUserInfo,
         .make = [] { return platform::ui::UIViewController::make<ShareDouban>(); }});
}

void ShareDouban::setUp() {
    // The base setUp runs first, so these service values replace whatever it sets.
    ShareOAuthSharer::setUp();
    setConsumerKey(sharing::settingText("doubanConsumerKey"));
    setSecretKey(platform::Secret(sharing::settingText("doubanConsumerSecret")));
    setAuthorizeCallbackURL(platform::net::Url::parse(sharing::settingText("doubanCallbackUrl")));
    setAuthorizeURL(shareDoubanEndpoint("/service/auth/authorize"));
    setRequestURL(shareDoubanEndpoint("/service/auth/request_token"));
    setAccessURL(shareDoubanEndpoint("/service/auth/access_token"));
}

std::string ShareDouban::authorizePageAddress() const {
    // An absent request token or key gives an empty token rather than failing, so the page address
    // is still built.
    const std::string token = requestToken() && requestToken()->key() ? *requestToken()->key() : std::string();
    std::string address = (authorizeURL() ? authorizeURL()->absoluteString() : std::string()) +
                          "?oauth_token=" + sharing::oauth::URLEncodedString(token) + "&p=1";
    const std::string callback = authorizeCallbackURL() ? authorizeCallbackURL()->absoluteString() : std::string();
    // The callback is added only when one is configured. Both the callback and the token are
    // URL-encoded.
    if (!callback.empty()) address += "&oauth_callback=" + sharing::oauth::URLEncodedString(callback) + "&p=1";
    return address;
}

// ---- editing ----

void ShareDouban::show() {
    // Each branch leaves a "status" value on the item before the form opens, and the form shows
    // that value as its text.
    const auto& shared = item();
    switch (shared->shareType()) {
        // Shortening may finish later. shortenURL or shortenURLFinished opens the form, so nothing
        // else is done here.
        case sharing::ShareTypeURL: (void)shortenURL(); return;
        case sharing::ShareTypeImage:
            shared->setCustomValue(shared->title(), "status");
            showDoubanForm();
            return;
        case sharing::ShareTypeText:
            shared->setCustomValue(shared->text(), "status");
            showDoubanForm();
            return;
        case sharing::ShareTypeUserInfo:
            // A user-information item shows no screen. tryToSend reaches send, which refuses this
            // type, so nothing is posted.
            setQuiet(true);
            (void)tryToSend();
            return;
        default: return;
    }
}

void ShareDouban::showDoubanForm() {
    // The form keeps a reference to this sharer so that its Done can call sendForm.
    auto form = sharing::ShareCustomFormControllerLargeTextField::create(shared_from_this());
    form->setText(item()->customValueForKey("status"));
    form->setMaxTextLength(kShareDoubanMaxLength);
    if (item()->image()) {
        form->setImage(item()->image());
        // Only set with a picture, so a text-only status keeps the whole 140.
        form->setImageTextLength(kShareDoubanImageLength);
    }
    presentScreen(form, BarTint::Configured);
}

void ShareDouban::sendForm(sharing::ShareFormControllerLargeTextField& form) {
    // The edited text replaces the status before sending, because sendStatus reads it from the
    // item.
    item()->setCustomValue(form.textView()->text(), "status");
    (void)tryToSend();
}

// ---- links ----

bool ShareDouban::shortenURL() {
    // Started means shortenURLFinished will open the form later, so nothing is shown yet and the
    // answer is false.
    if (startLinkShortening(*this, doubanShortener(), &ShareDouban::shortenURLFinished) == LinkShortening::Started)
        return false;
    // Not shortened: the link as a person reads it.
    showLinkForm(unescapedLink(item()->url()));
    // True tells the caller that the form is already on screen.
    return true;
}

void ShareDouban::shortenURLFinished(const std::optional<std::string>& shortLink) {
    // A short link that is absent or does not parse leaves the item's original URL in place.
    if (auto shortURL = shortLink ? platform::net::Url::parse(*shortLink) : std::nullopt)
        item()->setURL(std::move(shortURL));
    // Unlike the unshortened path, this shows the URL's absoluteString, so a kept original appears
    // in its escaped form.
    showLinkForm(item()->url() ? item()->url()->absoluteString() : std::string());
}

void ShareDouban::showLinkForm(const std::string& link) {
    const auto& shared = item();
    shared->setCustomValue(
        platform::format("%@: %@", {shared->title() ? Value(*shared->title()) : Value(), Value(link)}), "status");
    showDoubanForm();
}

// ---- sending ----

bool ShareDouban::validateItem() {
    if (!item()) return false;
    // A user-information item passes without a status. Every other item needs a "status" value,
    // even an empty one.
    return item()->shareType() == sharing::ShareTypeUserInfo || item()->customValueForKey("status").has_value();
}

bool ShareDouban::validateItemAfterUserEdit() {
    if (!validateItem()) return false;
    const auto status = item()->customValueForKey("status");
    // Counts UTF-16 units, so an emoji counts as 2 toward the 140, while a common CJK character
    // counts as 1. A missing status passes.
    return !status || platform::utf::utf16Length(*status) <= kShareDoubanMaxLength;
}

bool ShareDouban::send() {
    // User-information items are refused here even though they validate, so they never post.
    if (!validateItemAfterUserEdit() || item()->shareType() == sharing::ShareTypeUserInfo) return false;
    // The request is started before sendDidStart is reported.
    sendStatus();
    sendDidStart();
    return true;
}

std::string ShareDouban::statusEntry(const std::string& status) {
    std::string content;
    size_t start = 0;
    for (size_t end; (end = status.find("]]>", start)) != std::string::npos; start = end + 2)
        content += status.substr(start, end + 2 - start) + "]]><![CDATA[";
    content += status.substr(start);
    return "<?xml version='1.0' encoding='UTF-8'?>"
           "<entry xmlns:ns0=\"http://www.w3.org/2005/Atom\" xmlns:db=\"http://www.douban.com/xmlns/\">"
           "<content><![CDATA[" +
           content + "]]></content></entry>";
}

void ShareDouban::sendStatus() {
    auto request = sharing::oauth::OAuth1MutableURLRequest::create(shareDoubanEndpoint("/miniblog/saying"), consumer(),
                                                                   accessToken(), std::nullopt, nullptr);
    // The body is set after signing setup, and the Atom entry travels as the raw POST body.
    request->setHTTPMethod("POST");
    request->setValueForHTTPHeaderField("application/atom+xml", "Content-Type");
    // A missing status posts an empty entry.
    request->setHTTPBody(statusEntry(item()->customValueForKey("status").value_or("")));
    sharing::oauth::OAuth1AsynchronousDataFetcher::asynchronousFetcherWithRequest(
        request, shared_from_this(),
        sharing::oauth::OAuth1Fetcher::FinishSelector::of(&ShareDouban::sendStatusTicketDidFinishWithData),
        sharing::oauth::OAuth1Fetcher::FailSelector::of(&ShareDouban::sendStatusTicketDidFailWithError))
        ->start();
}

void ShareDouban::sendStatusTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                    const std::string& data) {
    // A null ticket, or one that did not succeed, is treated as a refusal, and the body is
    // inspected for the reason.
    if (ticket && ticket->didSucceed) sendDidFinish();
    else handleUnsuccessfulTicket(data);
}

void ShareDouban::sendStatusTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef&,
                                                   const platform::ErrorRef& error) {
    // A transport failure is passed on as it is, with no relogin.
    sendDidFailWithError(error);
}

std::string ShareDouban::errorText(const std::string& body) {
    // A well-formed JSON object with a string "error" wins.
    const Value parsed = common::json::deserializing::objectFromJSONString(body);
    if (parsed.isDictionary()) {
        const Value error = parsed.dict()->get("error");
        if (error.isString()) return error.str();
    }
    // Fallback for bodies that do not parse as JSON: the text between "error":" and the next
    // quote. For example, xx{"error":"bad"} gives "bad".
    static constexpr std::string_view kMember = "\"error\":\"";
    const size_t start = body.find(kMember);
    if (start == std::string::npos) return "Unknown Error";
    const size_t from = start + kMember.size();
    const size_t end = body.find('"', from);
    return end == std::string::npos ? "Unknown Error" : body.substr(from, end - from);
}

void ShareDouban::handleUnsuccessfulTicket(const std::string& body) {
    platform::logf("Sina Weibo Send Status Error: %@", body);
    const std::string text = errorText(body);
    // Two known error texts, or an XML reply whose code element reads 401, are treated as expired
    // credentials.
    if (text == "Invalid / used nonce" || text == "Could not authenticate with OAuth." ||
        sharing::ShareXMLResponseParser::getValueForElement("code", body).description() == "401") {
        // The send is kept pending, so it is retried after the person logs in again.
        shouldReloginWithPendingAction(sharing::SharePendingSend);
        return;
    }
    // Any other refusal fails with the service's error text, or "Unknown Error" when none was
    // found.
    sendDidFailWithError(platform::Error::make("SinaWeibo", 2, text));
}

}  // namespace sns::services::douban
