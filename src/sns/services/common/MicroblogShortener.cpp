/*
 * Shortens a link through Sina Weibo's short-URL call. requestURL builds the call's address from
 * the shared configuration, and shortLink picks the short link out of the JSON reply to that call.
 */
#include "src/sns/services/common/MicroblogShortener.h"

#include "src/common/json/JSONDeserializing.h"
#include "src/sns/sharing/ShareConfiguration.h"
#include "src/sns/sharing/ShareFunctions.h"

namespace sns::services {

using platform::Value;

std::optional<platform::net::Url> SinaShortURLShortener::requestURL(
    const std::optional<platform::net::Url>& link) const {
    const auto& configuration = *sharing::ShareConfiguration::sharedInstance();
    const std::string base = configuration.configurationValue("sinaWeiboShortURLBase").str();
    // Without a configured base there is no request; the consumer key and the long link are
    // percent-escaped so an "&" in them cannot split the query.
    if (base.empty()) return std::nullopt;
    return platform::net::Url::parse(
        base + "/short_url/shorten.json?source=" +
        sharing::SharePercentEscapeString(configuration.configurationValue("sinaWeiboConsumerKey").str()) +
        "&url_long=" + sharing::SharePercentEscapeURL(link));
}

std::optional<std::string> SinaShortURLShortener::shortLink(const std::optional<std::string>& reply) const {
    if (!reply) return std::nullopt;
    Value answer = common::json::deserializing::objectFromJSONString(*reply);
    // The reply may be an object holding "urls" or the array itself; both end as the array whose
    // first element is read.
    if (answer.isDictionary()) answer = answer.dict()->get("urls");
    if (!answer.isArray() || answer.array()->empty()) return std::nullopt;
    const Value first = answer.array()->at(0);
    const Value shortURL = first.isDictionary() ? first.dict()->get("url_short") : Value();
    // A missing, non-string or empty "url_short" gives none rather than an empty link.
    if (!shortURL.isString() || shortURL.str().empty()) return std::nullopt;
    return shortURL.str();
}

}  // namespace sns::services
