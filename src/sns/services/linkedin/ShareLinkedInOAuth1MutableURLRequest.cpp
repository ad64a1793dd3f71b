/*
 * Extends the OAuth 1.0 request with a callback address for LinkedIn's access leg. Both create
 * overloads build through the base factory, one of them with a given nonce and timestamp, and then
 * store the callback. An empty callback adds nothing to the pairs or the header. prepare signs the
 * base string with the signing key, then writes an Authorization header that lists the callback
 * right after the realm.
 */
#include "src/sns/services/linkedin/ShareLinkedInOAuth1MutableURLRequest.h"

#include <algorithm>

#include "platform/foundation/Format.h"
#include "src/sns/sharing/oauth/StringAdditions.h"

namespace sns::services::linkedin {

using sharing::oauth::URLEncodedString;

ShareLinkedInOAuth1MutableURLRequest::Ref ShareLinkedInOAuth1MutableURLRequest::create(
    std::optional<platform::net::Url> url, sharing::oauth::OAuth1ConsumerRef consumer,
    sharing::oauth::OAuth1TokenRef token, const std::optional<std::string>& realm,
    sharing::oauth::OAuth1SignatureProviderRef provider, std::string callback) {
    auto request = OAuth1MutableURLRequest::create<ShareLinkedInOAuth1MutableURLRequest>(
        std::move(url), std::move(consumer), std::move(token), realm, std::move(provider));
    // Stored after the base factory returns, and read when prepare signs and builds the header.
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

std::vector<std::string> ShareLinkedInOAuth1MutableURLRequest::sortedPairs() const {
    std::vector<std::string> pairs = OAuth1MutableURLRequest::sortedPairs();
    if (!callback_.empty()) {
        // Both name and value are URL-encoded. upper_bound with pairPrecedes keeps the list
        // ordered and puts the new pair after any that compare equal.
        std::string callback = URLEncodedString("oauth_callback") + "=" + URLEncodedString(callback_);
        pairs.insert(std::upper_bound(pairs.begin(), pairs.end(), callback, pairPrecedes), std::move(callback));
    }
    return pairs;
}

std::string ShareLinkedInOAuth1MutableURLRequest::authorizationHeaderWithCallback() const {
    const std::string callbackPart =
        callback_.empty() ? std::string() : platform::fmt("oauth_callback=\"%@\", ", URLEncodedString(callback_));
    const std::string tokenPart =
        tokenKey().empty() ? std::string() : platform::fmt("oauth_token=\"%@\", ", URLEncodedString(tokenKey()));
    std::string extras;
    // Extra parameters such as the verifier come after oauth_version, each prefixed by ", ", in
    // the order extraOAuthParameters yields.
    for (const auto& [name, value] : extraOAuthParameters())
        extras += platform::fmt(", %@=\"%@\"", URLEncodedString(name), URLEncodedString(value));
    return platform::fmt(
        "OAuth realm=\"%@\", %@oauth_consumer_key=\"%@\", %@oauth_signature_method=\"%@\", oauth_signature=\"%@\", "
        "oauth_timestamp=\"%@\", oauth_nonce=\"%@\", oauth_version=\"1.0\"%@",
        URLEncodedString(realm()), callbackPart, URLEncodedString(consumer()->key()), tokenPart,
        URLEncodedString(signatureProvider()->name()), URLEncodedString(signature()), timestamp(), nonce(), extras);
}

void ShareLinkedInOAuth1MutableURLRequest::prepare() {
    // A second call returns at once, so signing happens once. The signature is set before the
    // header because the header carries it.
    if (didPrepare()) return;
    setDidPrepare(true);
    setSignature(signatureProvider()->signClearText(signatureBaseString(), signingKey()));
    setValueForHTTPHeaderField(authorizationHeaderWithCallback(), "Authorization");
}

}  // namespace sns::services::linkedin
