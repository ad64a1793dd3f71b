/*
 * Implements Readability bookmarking on top of the OAuth sharer. setUp reads the consumer, the
 * xAuth flag and the three leg endpoints from configuration, and the form offers favorite and
 * archive switches for links. shareFormSave stores those switches in user defaults under keys
 * prefixed with the sharer id before the inherited save runs, and sendBookmark reads them back to
 * build the signed POST. send checks the transport policy before anything goes out. Replies reach
 * the finish handler, which passes any unsuccessful body to handleUnsuccessfulTicket to choose a
 * new login, a finish or an error.
 */
#include "src/sns/services/readability/ShareReadability.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/oauth/OAuth1AsynchronousDataFetcher.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::readability {

using platform::Value;
using sharing::ShareLocalizedFormat;

namespace {

std::optional<platform::net::Url> shareReadabilityEndpoint(std::string_view path) {
    // The configured root and the path are parsed as one URL; if the result does not parse,
    // nullopt is returned, which the caption and send paths both allow for.
    return platform::net::Url::parse(sharing::settingText("readabilityURL") + std::string(path));
}

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareReadability::makeClass() {
    return sharing::DescribedSharerClass<sharing::ShareOAuthSharerClass>::create(
        {.name = "ShareReadability",
         .title = "Readability",
         .url = true,
         .caption =
             [] {
                 // The caption shows the host of the configured root, or an empty host when the
                 // root does not parse.
                 const auto site = shareReadabilityEndpoint("");
                 return std::optional<std::string>(ShareLocalizedFormat(
                     "Create a free account at %@", {Value(site ? site->host().value_or("") : std::string())}));
             },
         .userInfoDefault = kShareReadabilityUserInfo,
         .make = [] { return platform::ui::UIViewController::make<ShareReadability>(); }});
}

void ShareReadability::setUp() {
    ShareOAuthSharer::setUp();
    setConsumerKey(sharing::settingText("readabilityConsumerKey"));
    setSecretKey(platform::Secret(sharing::settingText("readabilitySecret")));
    setXAuth(sharing::settingFlag("readabilityUseXAuth"));
    // An endpoint that does not parse reaches these setters as nullopt.
    setRequestURL(shareReadabilityEndpoint("/api/rest/v1/oauth/request_token/"));
    setAuthorizeURL(shareReadabilityEndpoint("/api/rest/v1/oauth/authorize/"));
    setAccessURL(shareReadabilityEndpoint("/api/rest/v1/oauth/access_token/"));
}

// Prefixing with the sharer id keeps these switches apart from other entries in the shared
// defaults; for example, suffix "_isFavorite" gives "<id>_isFavorite".
std::string ShareReadability::defaultsKey(std::string_view suffix) const { return sharerId() + std::string(suffix); }

// ---- the bookmark ----

std::vector<sharing::ShareFormFieldSettingsRef> ShareReadability::shareFormFieldsForType(int type) {
    // Other item types get no extra fields.
    if (type != sharing::ShareTypeURL) return {};
    return {sharing::ShareFormFieldSettings::create(ShareLocalizedFormat("Favorite"), "favorite",
                                                    sharing::ShareFormFieldTypeSwitch, std::string("0")),
            sharing::ShareFormFieldSettings::create(ShareLocalizedFormat("Archive"), "archive",
                                                    sharing::ShareFormFieldTypeSwitch, std::string("0"))};
}

void ShareReadability::shareFormSave(sharing::ShareFormController& form) {
    const platform::DictRef values = form.formValues();
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    // A switch missing from the form leaves its stored value unchanged; a present switch is stored
    // true only when its value's description is exactly "1".
    for (const auto& [key, suffix] : {std::pair{"favorite", "_isFavorite"}, std::pair{"archive", "_shouldArchive"}}) {
        if (values && values->has(key))
            defaults->setObject(defaultsKey(suffix), Value(values->get(key).description() == "1"));
    }
    // The switches are stored before the inherited save because that save sends, and sendBookmark
    // reads these defaults.
    Sharer::shareFormSave(form);
}

bool ShareReadability::send() {
    // A signed call names the token: plain http only to this machine.
    const auto address = shareReadabilityEndpoint("/api/rest/v1/bookmarks/");
    // An address that does not parse counts as not allowed.
    const bool allowed = address && ServiceTransportPolicy::maySendSecretsTo(*address);
    if (allowed) sendBookmark();
    // sendDidStart is reported in both cases, after the request starts when allowed and before the
    // refusal when not.
    sendDidStart();
    if (!allowed) sendDidFailWithError(ServiceTransportPolicy::insecureTransportError());
    // The return is true either way; a refusal is reported through the failure call instead.
    return true;
}

void ShareReadability::sendBookmark() {
    // This method does not check the transport policy itself; that check is in send.
    const auto address = shareReadabilityEndpoint("/api/rest/v1/bookmarks/");
    auto request = sharing::oauth::OAuth1MutableURLRequest::create(address, consumer(), accessToken(), std::nullopt,
                                                                   signatureProvider());
    request->setHTTPMethod("POST");
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    // Each flag becomes "1" or "0" from the value stored in the defaults.
    const auto flag = [&](std::string_view suffix) { return defaults->boolForKey(defaultsKey(suffix)) ? "1" : "0"; };
    // An item without a URL sends an empty url parameter.
    sharing::oauth::setParameters(
        *request, {sharing::oauth::OAuth1RequestParameter("url", item()->url() ? item()->url()->absoluteString() : ""),
                   sharing::oauth::OAuth1RequestParameter("favorite", flag("_isFavorite")),
                   sharing::oauth::OAuth1RequestParameter("archive", flag("_shouldArchive"))});
    sharing::oauth::OAuth1AsynchronousDataFetcher::asynchronousFetcherWithRequest(
        request, shared_from_this(),
        sharing::oauth::OAuth1Fetcher::FinishSelector::of(&ShareReadability::sendBookmarkTicketDidFinishWithData),
        sharing::oauth::OAuth1Fetcher::FailSelector::of(&ShareReadability::sendBookmarkTicketDidFailWithError))
        ->start();
}

void ShareReadability::sendBookmarkTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                           const std::string& data) {
    // A missing ticket goes to the refusal handling, the same as an unsuccessful one.
    if (ticket && ticket->didSucceed) sendDidFinish();
    else handleUnsuccessfulTicket(data);
}

void ShareReadability::sendBookmarkTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef&,
                                                          const platform::ErrorRef& error) {
    // A transport failure passes the fetcher's error straight through.
    sendDidFailWithError(error);
}

std::string ShareReadability::errorMessage(const Value& reply) {
    // For example, {"messages":["Bad"]} and {"messages":{"url":["Bad"]}} both give "Bad".
    const Value messages = reply.isDictionary() ? reply.dict()->get("messages") : Value();
    Value list = messages;
    if (messages.isDictionary()) list = messages.dict()->get("url");
    if (!list.isArray() || list.array()->empty()) return {};
    const Value first = list.array()->at(0);
    // A non-string first entry is returned as its description rather than dropped.
    return first.isString() ? first.str() : first.description();
}

void ShareReadability::handleUnsuccessfulTicket(const std::string& data) {
    platform::logf("Readability Send Bookmark Error: %@", data);
    // An empty or non-UTF-8 body holds no readable message, so it is treated like an
    // authentication refusal.
    const bool noText = data.empty() || !platform::utf::isValidUtf8(data);
    // "unauthenticated" found anywhere in the body is enough to trigger a new login.
    if (noText || data.find("unauthenticated") != std::string::npos) {
        shouldReloginWithPendingAction(sharing::SharePendingSend);
        return;
    }
    const Value reply = common::json::deserializing::objectFromJSONString(data);
    const Value success = reply.isDictionary() ? reply.dict()->get("success") : Value();
    // A non-zero numeric "success" counts as a finished send even though the ticket reported
    // failure.
    if (success.isNumber() && success.longLongValue() != 0) {
        sendDidFinish();
        return;
    }
    const std::string message = errorMessage(reply);
    // When no message is found, the failure carries a null error.
    sendDidFailWithError(message.empty() ? nullptr : platform::Error::make("Readability", 2, message));
}

}  // namespace sns::services::readability
