/*
 * Builds a Tencent OAuth 1.0 request whose protocol parameters and signature travel in the URL's
 * query. The base request supplies the sorted pairs, the signing key and the signature provider.
 * generateTimestamp and generateNonce fill in fresh values. signatureBaseString joins the method,
 * the normalised address and the normalised pairs, and prepare signs that text once and rewrites
 * the URL.
 */
#include "src/sns/services/tencent/TencentOAuth1MutableURLRequest.h"

#include "platform/crypto/Random.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/oauth/URLAdditions.h"

namespace sns::services::tencent {

using sharing::oauth::URLEncodedString;

namespace {

std::string tencentRequestAddress(const std::optional<platform::net::Url>& url) {
    // An absent URL yields an empty address, so prepare then builds a URL that starts with "?".
    return url ? sharing::oauth::URLStringWithoutQuery(*url) : std::string();
}

}  // namespace

void TencentOAuth1MutableURLRequest::generateTimestamp() {
    // The cast drops any fraction: a clock reading of 1234.9 gives "1234".
    setTimestamp(std::to_string(static_cast<long long>(platform::Clock::now())));
}

void TencentOAuth1MutableURLRequest::generateNonce() {
    // The nonce is the lowest value plus a random draw within the span; a draw of 5 gives
    // "123405".
    setNonce(std::to_string(kTencentNonceLowest + platform::crypto::Random::uniform(kTencentNonceSpan)));
}

std::string TencentOAuth1MutableURLRequest::normalizeRequestParameters() const {
    std::string joined;
    // A "&" goes only between pairs: {"a=1", "b=2"} gives "a=1&b=2", and no pairs give an empty
    // string.
    for (const std::string& pair : sortedPairs()) joined += (joined.empty() ? "" : "&") + pair;
    return joined;
}

std::string TencentOAuth1MutableURLRequest::signatureBaseString() const {
    // Signed as the provider names the address, sent as configured.
    const std::string address = URL() ? sharing::oauth::baseStringURI(*URL()) : std::string();
    platform::logf("TencentOAuth1MutableURLRequest signs %@ %@", HTTPMethod(),
                   ServiceTransportPolicy::loggableURL(address));
    return HTTPMethod() + "&" + URLEncodedString(address) + "&" + URLEncodedString(normalizeRequestParameters());
}

void TencentOAuth1MutableURLRequest::prepare() {
    // The flag is set before signing, so a repeat call returns at once instead of signing a URL
    // whose query already holds the parameters.
    if (didPrepare()) return;
    setDidPrepare(true);
    // Signing must come before setURL, because the base string reads the URL that is about to be
    // replaced.
    setSignature(signatureProvider()->signClearText(signatureBaseString(), signingKey()));
    const std::string address = tencentRequestAddress(URL());
    setURL(platform::net::Url::parse(address + "?" + normalizeRequestParameters() +
                                     "&oauth_signature=" + URLEncodedString(signature())));
    platform::logf("TencentOAuth1MutableURLRequest URL %@", ServiceTransportPolicy::loggableURL(address));
}

}  // namespace sns::services::tencent
