/*
 * Builds and signs an OAuth 1.0 request. create() runs initWithURL, which fills the defaults, and
 * then sets or generates the timestamp and nonce. prepare() later gathers the protocol, query and
 * form-body pairs in sortedPairs, joins them with the method and the normalised URL into the base
 * string, and signs that with the provider under signingKey. It then writes the Authorization
 * header from the same fields. The signature_ field links the two steps, because
 * authorizationHeader reads what prepare has just stored.
 */
#include "src/sns/sharing/oauth/OAuth1MutableURLRequest.h"

#include <algorithm>

#include "platform/crypto/Uuid.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "src/sns/sharing/oauth/OAuth1HMAC_SHA1SignatureProvider.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/oauth/URLAdditions.h"

namespace sns::sharing::oauth {

namespace {

// In seconds; initWithURL applies it to every request.
constexpr double kTimeoutSeconds = 10;

// The first element is found by address, so an equal string later in the list still gets its
// separator; an empty list gives the empty text.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& p : parts) {
        if (&p != &parts.front()) out += separator;
        out += p;
    }
    return out;
}

// Both halves are encoded, so a name never holds "=" and pairPrecedes can split at the first one.
std::string pair(std::string_view name, std::string_view value) {
    return URLEncodedString(name) + "=" + URLEncodedString(value);
}

// The names of encoded "name=value" pairs, for the log.
std::string namesOf(const std::vector<std::string>& pairs) {
    std::vector<std::string> names;
    names.reserve(pairs.size());
    for (const std::string& p : pairs) names.push_back(p.substr(0, p.find('=')));
    return join(names, "&");
}

// With no "=", the whole text is the name.
std::string_view nameOf(std::string_view pair) { return pair.substr(0, pair.find('=')); }

}  // namespace

void OAuth1MutableURLRequest::initWithURL(std::optional<platform::net::Url> url, OAuth1ConsumerRef consumer,
                                          OAuth1TokenRef token, const std::optional<std::string>& realm,
                                          OAuth1SignatureProviderRef provider) {
    setURL(std::move(url));
    setCachePolicy(CachePolicy::ReloadIgnoringLocalCacheData);
    setTimeoutInterval(kTimeoutSeconds);
    // A nil consumer becomes one with an empty key and an empty secret, so the signing key then
    // starts with "&".
    consumer_ = consumer ? std::move(consumer) : OAuth1Consumer::create(std::string(), platform::Secret());
    token_ = token ? std::move(token) : OAuth1Token::create();
    realm_ = realm.value_or(std::string());
    signatureProvider_ = provider ? std::move(provider) : std::make_shared<OAuth1HMAC_SHA1SignatureProvider>();
}

// The cast to long long drops any fraction before the decimal text is made.
void OAuth1MutableURLRequest::generateTimestamp() {
    timestamp_ = std::to_string(static_cast<long long>(platform::Clock::now()));
}

void OAuth1MutableURLRequest::generateNonce() { nonce_ = platform::crypto::Uuid::create(); }

void OAuth1MutableURLRequest::setOAuthParameterName(const std::optional<std::string>& name,
                                                    const std::optional<std::string>& value) {
    // The log names the parameter but never its value; when the name is missing it prints nil and
    // says "name".
    if (!name || !value) {
        platform::logf("OAuth1MutableURLRequest: extra parameter %@ has no %@; left out",
                       name ? platform::Value(*name) : platform::Value(), name ? "value" : "name");
        return;
    }
    // A name set twice keeps the later value; the map's key order is also the order of the extras
    // in the header.
    extraOAuthParameters_[*name] = *value;
}

const std::string& OAuth1MutableURLRequest::tokenKey() const {
    // A function-local static, so the returned reference stays valid when the token has no key.
    static const std::string kNone;
    return token_->key() ? *token_->key() : kNone;
}

bool OAuth1MutableURLRequest::bodyIsSigned() const { return hasFormEncodedBody(*this); }

bool OAuth1MutableURLRequest::pairPrecedes(std::string_view a, std::string_view b) {
    const std::string_view nameA = nameOf(a), nameB = nameOf(b);
    // Different names decide alone: "b=1" and "a=9" put "a=9" first.
    if (nameA != nameB) return nameA < nameB;
    // With equal names, the rests both start with "=" or are empty, so the values decide byte for
    // byte: "a=10" precedes "a=2", and a bare "a" precedes "a=x".
    return a.substr(nameA.size()) < b.substr(nameB.size());
}

std::vector<std::string> OAuth1MutableURLRequest::sortedPairs() const {
    std::vector<std::string> pairs = {
        pair("oauth_consumer_key", consumer_->key()), pair("oauth_signature_method", signatureProvider_->name()),
        pair("oauth_timestamp", timestamp_), pair("oauth_nonce", nonce_), pair("oauth_version", "1.0")};
    // An empty token key leaves oauth_token out entirely rather than signing an empty one.
    if (!tokenKey().empty()) pairs.push_back(pair("oauth_token", tokenKey()));
    for (const auto& [name, value] : extraOAuthParameters_) pairs.push_back(pair(name, value));
    // Query pairs are signed for every method, not only for GET and DELETE.
    if (URL() && URL()->query())
        for (const OAuth1RequestParameter& p : formEncodedParameters(*URL()->query()))
            pairs.push_back(p.URLEncodedNameValuePair());
    if (bodyIsSigned() && HTTPBody())
        for (const OAuth1RequestParameter& p : formEncodedParameters(*HTTPBody()))
            pairs.push_back(p.URLEncodedNameValuePair());
    // Duplicate pairs stay, and each is signed in its sorted place.
    std::sort(pairs.begin(), pairs.end(), pairPrecedes);
    return pairs;
}

std::string OAuth1MutableURLRequest::signatureBaseString() const {
    const std::vector<std::string> pairs = sortedPairs();
    // Only names reach the log, because namesOf cuts each pair at its "=".
    platform::logf("%@ parameters %@", className(), namesOf(pairs));
    const std::string url = URL() ? baseStringURI(*URL()) : std::string();
    return HTTPMethod() + "&" + URLEncodedString(url) + "&" + URLEncodedString(join(pairs, "&"));
}

platform::Secret OAuth1MutableURLRequest::signingKey() const {
    const std::string tokenSecret = token_->secret() ? token_->secret()->reveal() : std::string();
    // Without a token secret the key ends in "&"; for example, consumer secret "cs" gives "cs&".
    return platform::Secret(URLEncodedString(consumer_->secret().reveal()) + "&" + URLEncodedString(tokenSecret));
}

std::string OAuth1MutableURLRequest::authorizationHeader() const {
    // The trailing ", " lets the token slot in before oauth_signature_method, or vanish without
    // leaving a gap.
    const std::string tokenPart =
        tokenKey().empty() ? std::string() : platform::fmt("oauth_token=\"%@\", ", URLEncodedString(tokenKey()));
    std::string extras;
    // Extras follow oauth_version, each led by ", ".
    for (const auto& [name, value] : extraOAuthParameters_)
        extras += platform::fmt(", %@=\"%@\"", URLEncodedString(name), URLEncodedString(value));
    return platform::fmt(
        "OAuth realm=\"%@\", oauth_consumer_key=\"%@\", %@oauth_signature_method=\"%@\", oauth_signature=\"%@\", "
        "oauth_timestamp=\"%@\", oauth_nonce=\"%@\", oauth_version=\"1.0\"%@",
        URLEncodedString(realm_), URLEncodedString(consumer_->key()), tokenPart,
        URLEncodedString(signatureProvider_->name()), URLEncodedString(signature_), timestamp_, nonce_, extras);
}

void OAuth1MutableURLRequest::prepare() {
    // The flag is raised before signing, and setDidPrepare(false) is the only way to let a later
    // call sign again.
    if (didPrepare_) return;
    didPrepare_ = true;
    // The signature must be stored first, because authorizationHeader reads signature_.
    signature_ = signatureProvider_->signClearText(signatureBaseString(), signingKey());
    setValueForHTTPHeaderField(authorizationHeader(), "Authorization");
}

}  // namespace sns::sharing::oauth
