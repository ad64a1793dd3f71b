/*
 * Implements the two link shorteners and the shared unescapedLink helper. Each requestURL builds a
 * GET address from configuration values and returns none when a required value is missing, which
 * makes the sharer post the link as it is. Each shortLink reads the short link out of the reply
 * text, answering none for anything it does not recognise. BitlyShortener::linkToPost then chooses
 * between that answer and the long link.
 */
#include "src/sns/services/microblog/MicroblogShortener.h"

#include "platform/foundation/Log.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services {

using platform::Value;

std::string unescapedLink(const std::optional<platform::net::Url>& link) {
    const std::string text = link ? link->absoluteString() : std::string();
    return sharing::oauth::URLDecodedString(text).value_or(text);
}

std::optional<platform::net::Url> SinaShortURLShortener::requestURL(
    const std::optional<platform::net::Url>& link) const {
    const auto& configuration = *sharing::ShareConfiguration::sharedInstance();
    const std::string base = configuration.configurationValue("sinaWeiboShortURLBase").str();
    // With no base configured there is no request, so the sharer posts the link unshortened.
    if (base.empty()) return std::nullopt;
    return platform::net::Url::parse(
        base + "/short_url/shorten.json?source=" +
        sharing::SharePercentEscapeString(configuration.configurationValue("sinaWeiboConsumerKey").str()) +
        "&url_long=" + sharing::SharePercentEscapeURL(link));
}

std::optional<std::string> SinaShortURLShortener::shortLink(const std::optional<std::string>& reply) const {
    if (!reply) return std::nullopt;
    Value answer = common::json::deserializing::objectFromJSONString(*reply);
    // A dictionary reply is replaced by its "urls" value, while a bare list is read directly;
    // anything that is not a non-empty list then names none.
    if (answer.isDictionary()) answer = answer.dict()->get("urls");
    if (!answer.isArray() || answer.array()->empty()) return std::nullopt;
    const Value first = answer.array()->at(0);
    // Only the first entry counts, and a missing, non-string or empty "url_short" names none.
    const Value shortURL = first.isDictionary() ? first.dict()->get("url_short") : Value();
    if (!shortURL.isString() || shortURL.str().empty()) return std::nullopt;
    return shortURL.str();
}

std::optional<platform::net::Url> BitlyShortener::requestURL(const std::optional<platform::net::Url>& link) const {
    const auto& configuration = *sharing::ShareConfiguration::sharedInstance();
    const std::string login = configuration.configurationValue("bitLyLogin").str();
    const std::string key = configuration.configurationValue("bitLyKey").str();
    const std::string base = configuration.configurationValue("bitLyURL").str();
    if (login.empty() || key.empty() || base.empty()) return std::nullopt;
    // The key travels in the query, so the base alone decides whether it may be sent.
    if (!ServiceTransportPolicy::maySendSecretsTo(base)) {
        platform::logf("The link shortener at %@ is not used: its key goes over https or to this machine only",
                       ServiceTransportPolicy::loggableURL(base));
        return std::nullopt;
    }
    return platform::net::Url::parse(base + "/v3/shorten?login=" + sharing::SharePercentEscapeString(login) +
                                     "&apikey=" + sharing::SharePercentEscapeString(key) +
                                     "&longUrl=" + sharing::SharePercentEscapeURL(link) + "&format=txt");
}

std::optional<std::string> BitlyShortener::shortLink(const std::optional<std::string>& reply) const {
    if (!reply) return std::nullopt;
    const size_t first = reply->find_first_not_of("\r\n");
    const std::string text =
        first == std::string::npos ? std::string() : reply->substr(first, reply->find_last_not_of("\r\n") - first + 1);
    // The marker is not an address, so it is returned before the URL check would reject it.
    if (text == kBitlyAlreadyShort) return text;
    const auto url = platform::net::Url::parse(text);
    if (!url || !url->host() || (url->schemeLower() != "http" && url->schemeLower() != "https")) return std::nullopt;
    return text;
}

std::string BitlyShortener::linkToPost(const std::optional<std::string>& shortLink,
                                       const std::optional<platform::net::Url>& longLink) {
    // A real short link is posted as it is; the marker or no answer falls back to the long link
    // unescaped.
    return shortLink && *shortLink != kBitlyAlreadyShort ? *shortLink : unescapedLink(longLink);
}

}  // namespace sns::services
