#include "src/sns/services/linkedin/ShareLinkedInOAuth1MutableURLRequest.h"

#include <algorithm>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/oauth/URLAdditions.h"

namespace sns::services::linkedin {

using sharing::oauth::URLEncodedString;

namespace {

std::string linkedInPair(std::string_view name, std::string_view value) {
    return URLEncodedString(name) + "=" + URLEncodedString(value);
}

std::string linkedInJoined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace

ShareLinkedInOAuth1MutableURLRequest::Ref ShareLinkedInOAuth1MutableURLRequest::create(
    std::optional<platform::net::Url> url, sharing::oauth::OAuth1ConsumerRef consumer,
    sharing::oauth::OAuth1TokenRef token, const std::optional<std::string>& realm,
    sharing::oauth::OAuth1SignatureProviderRef provider, std::string callback) {
    auto request = OAuth1MutableURLRequest::create<ShareLinkedInOAuth1MutableURLRequest>(
        std::move(url), std::move(consumer), std::move(token), realm, std::move(provider));
    request->callback_ = std::move(callback);
    return request;
}

ShareLinkedInOAuth1MutableURLRequest::Ref ShareLinkedInOAuth1MutableURLRequest::create(
    std::optional<platform::net::Url> url, sharing::oauth::OAuth1ConsumerRef consumer,
    sharing::oauth::OAuth1TokenRef token, const std::optional<std::string>& realm,
    sharing::oauth::OAuth1SignatureProviderRef provider, std::string nonce, std::string timestamp,
    std::string callback) {
    auto request = OAuth1MutableURLRequest::create<ShareLinkedInOAuth1MutableURLRequest>(
        std::move(url), std::move(consumer), std::move(token), realm, std::move(provider), std::move(nonce),
        std::move(timestamp));
    request->callback_ = std::move(callback);
    return request;
}

std::string ShareLinkedInOAuth1MutableURLRequest::tokenKey() const {
    return token() && token()->key() ? *token()->key() : std::string();
}

std::vector<std::string> ShareLinkedInOAuth1MutableURLRequest::sortedPairsWithCallback() const {
    std::vector<std::string> pairs;
    if (!callback_.empty()) pairs.push_back(linkedInPair("oauth_callback", callback_));
    pairs.push_back(linkedInPair("oauth_consumer_key", consumer()->key()));
    pairs.push_back(linkedInPair("oauth_signature_method", signatureProvider()->name()));
    pairs.push_back(linkedInPair("oauth_timestamp", timestamp()));
    pairs.push_back(linkedInPair("oauth_nonce", nonce()));
    pairs.push_back(linkedInPair("oauth_version", "1.0"));
    if (!tokenKey().empty()) pairs.push_back(linkedInPair("oauth_token", tokenKey()));
    for (const auto& [name, value] : extraOAuthParameters()) pairs.push_back(linkedInPair(name, value));
    const std::optional<std::string> type = valueForHTTPHeaderField("Content-Type");
    if (!type || type->rfind("multipart/form-data", 0) != 0) {
        for (const auto& parameter :
             sharing::oauth::parameters(*this).value_or(std::vector<sharing::oauth::OAuth1RequestParameter>()))
            pairs.push_back(parameter.URLEncodedNameValuePair());
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

std::string ShareLinkedInOAuth1MutableURLRequest::signatureBaseStringWithCallback() const {
    const std::vector<std::string> pairs = sortedPairsWithCallback();
    std::vector<std::string> names;
    names.reserve(pairs.size());
    for (const std::string& pair : pairs) names.push_back(pair.substr(0, pair.find('=')));
    // Names only: the values hold the token, the verifier and the callback's own parameters.
    platform::logf("ShareLinkedInOAuth1MutableURLRequest parameters %@", linkedInJoined(names, "&"));
    const std::string url = URL() ? sharing::oauth::URLStringWithoutQuery(*URL()) : std::string();
    return HTTPMethod() + "&" + URLEncodedString(url) + "&" + URLEncodedString(linkedInJoined(pairs, "&"));
}

std::string ShareLinkedInOAuth1MutableURLRequest::authorizationHeaderWithCallback() const {
    const std::string callbackPart =
        callback_.empty() ? std::string() : platform::fmt("oauth_callback=\"%@\", ", URLEncodedString(callback_));
    const std::string tokenPart =
        tokenKey().empty() ? std::string() : platform::fmt("oauth_token=\"%@\", ", URLEncodedString(tokenKey()));
    std::string extras;
    for (const auto& [name, value] : extraOAuthParameters())
        extras += platform::fmt(", %@=\"%@\"", URLEncodedString(name), URLEncodedString(value));
    return platform::fmt(
        "OAuth realm=\"%@\", %@oauth_consumer_key=\"%@\", %@oauth_signature_method=\"%@\", oauth_signature=\"%@\", "
        "oauth_timestamp=\"%@\", oauth_nonce=\"%@\", oauth_version=\"1.0\"%@",
        URLEncodedString(realm()), callbackPart, URLEncodedString(consumer()->key()), tokenPart,
        URLEncodedString(signatureProvider()->name()), URLEncodedString(signature()), timestamp(), nonce(), extras);
}

void ShareLinkedInOAuth1MutableURLRequest::prepare() {
    if (didPrepare()) return;
    setDidPrepare(true);
    setSignature(signatureProvider()->signClearText(signatureBaseStringWithCallback(), signingKey()));
    setValueForHTTPHeaderField(authorizationHeaderWithCallback(), "Authorization");
}

}  // namespace sns::services::linkedin
