/*
 * Holds the application key and secret and the user's tokens, and turns argument maps into signed
 * queries and URLs. Legacy signing adds "api_key" and "auth_token", concatenates the secret with
 * each name and value in map order, and appends the MD5 hex as "api_sig". OAuth signing adds
 * nonce, timestamp, version, method and consumer key, then signs method, URL and query with
 * HMAC-SHA1. Photo addresses are built from record fields without signing. Token setters change
 * every later signature.
 */
#include "src/sns/clients/flickr/FlickrAPIContext.h"

#include "platform/foundation/Clock.h"
#include "src/sns/clients/flickr/FlickrUtilities.h"
#include "src/sns/clients/flickr/FlickrXMLMapper.h"

namespace sns::clients::flickr {

using services::ServiceEscape;

std::shared_ptr<FlickrAPIContext> FlickrAPIContext::create(std::string key, std::string sharedSecret) {
    // The constructor is private, so contexts come only from create and are always held by
    // shared_ptr.
    auto context = std::shared_ptr<FlickrAPIContext>(new FlickrAPIContext);
    context->key_ = std::move(key);
    context->sharedSecret_ = std::move(sharedSecret);
    return context;
}

FlickrArgumentPairs FlickrAPIContext::signedArgumentComponentsFromArguments(FlickrArguments arguments,
                                                                            bool useURIEscape) const {
    // An empty key or token is left out of both the pairs and the signature.
    if (!key_.empty()) arguments["api_key"] = key_;
    if (!authToken_.empty()) arguments["auth_token"] = authToken_;
    // The signature input starts with the secret and grows in sorted name order with unescaped
    // values. With secret "s" and {a:"1", b:"2"} it is "sa1b2". Escaping changes only the emitted
    // values.
    std::string signature = sharedSecret_;
    FlickrArgumentPairs pairs;
    for (const auto& [name, value] : arguments) {
        signature += name + value;
        pairs.emplace_back(name, useURIEscape ? FlickrEscapedString(value, ServiceEscape::FlickrArgument) : value);
    }
    // "api_sig" goes last and is not part of its own input.
    pairs.emplace_back("api_sig", FlickrMD5HexString(signature));
    return pairs;
}

std::string FlickrAPIContext::signedQueryFromArguments(FlickrArguments arguments) const {
    std::string query;
    for (const auto& [name, value] : signedArgumentComponentsFromArguments(std::move(arguments), true)) {
        if (!query.empty()) query += '&';
        query.append(name).append("=").append(value);
    }
    return query;
}

std::string FlickrAPIContext::loginURLFromFrobDictionary(const platform::DictRef& frobDictionary,
                                                         const std::string& requestedPermission) const {
    FlickrArguments arguments{{"perms", requestedPermission}};
    if (frobDictionary) {
        // "perms" is always signed. The frob joins only when its text content is non-empty.
        const std::string frob = FlickrTextContent((*frobDictionary)["frob"]);
        if (!frob.empty()) arguments["frob"] = frob;
    }
    return authEndpoint_ + "?" + signedQueryFromArguments(std::move(arguments));
}

std::string FlickrAPIContext::userAuthorizationURLWithRequestToken(const std::string& requestToken,
                                                                   const std::string& requestedPermission) const {
    // The request token is placed as given. "perms" is added only when non-empty.
    std::string url = oauthEndpoint_ + "authorize?oauth_token=" + requestToken;
    if (!requestedPermission.empty()) url += "&perms=" + requestedPermission;
    return url;
}

std::string FlickrAPIContext::photoSourceURLFromDictionary(const platform::DictRef& photo,
                                                           const std::string& size) const {
    // A null photo yields empty fields, so an address is still built.
    const auto field = [&](std::string_view name) { return photo ? (*photo)[name].description() : std::string(); };
    std::string url = "http://";
    if (photo && photo->has("farm")) url += "farm" + field("farm") + ".";
    url += photoSource_.size() > 7 ? photoSource_.substr(7) : std::string();
    url += field("server") + "/" + field("id") + "_" + field("secret");
    url += size.empty() ? ".jpg" : "_" + size + ".jpg";
    return url;
}

std::string FlickrAPIContext::photoWebPageURLFromDictionary(const platform::DictRef& photo) const {
    // Without a record only the base page address is returned.
    if (!photo) return photoWebPageSource_;
    return photoWebPageSource_ + (*photo)["owner"].description() + "/" + (*photo)["id"].description();
}

// Map iteration yields the arguments in name order, which the OAuth base string needs.
std::string FlickrOAuthQuery(const FlickrArguments& arguments) {
    std::string query;
    for (const auto& [name, value] : arguments) {
        if (!query.empty()) query += '&';
        query += name + "=" + FlickrEscapedString(value, ServiceEscape::FlickrOAuth);
    }
    return query;
}

FlickrArguments FlickrAPIContext::signedOAuthHTTPQueryArguments(FlickrArguments arguments, const std::string& baseURL,
                                                                const std::string& method) const {
    // The nonce is the first eight characters of a UUID, and the clock value is truncated to an
    // integer.
    arguments["oauth_nonce"] = FlickrUUIDString().substr(0, 8);
    arguments["oauth_timestamp"] = std::to_string(static_cast<unsigned long long>(platform::Clock::now()));
    arguments["oauth_version"] = "1.0";
    arguments["oauth_signature_method"] = "HMAC-SHA1";
    arguments["oauth_consumer_key"] = key_;
    // An "oauth_token" passed by the caller wins over the stored one.
    if (!arguments.contains("oauth_token") && !oauthToken_.empty()) arguments["oauth_token"] = oauthToken_;
    // The key is "secret&" without a token secret and "secret&tokensecret" with one.
    const std::string signingKey =
        oauthTokenSecret_.empty() ? sharedSecret_ + "&" : sharedSecret_ + "&" + oauthTokenSecret_;
    // The values are escaped inside FlickrOAuthQuery and then the whole query is escaped again.
    // "oauth_signature" is added only afterwards, so it is never part of its own input.
    const std::string base = method + "&" + FlickrEscapedString(baseURL, ServiceEscape::FlickrOAuth) + "&" +
                             FlickrEscapedString(FlickrOAuthQuery(arguments), ServiceEscape::FlickrOAuth);
    arguments["oauth_signature"] = FlickrHMACSHA1Base64(signingKey, base);
    return arguments;
}

std::string FlickrAPIContext::oauthURLFromBaseURL(const std::string& baseURL, const std::string& method,
                                                  FlickrArguments arguments) const {
    // The query is rebuilt from the signed map, so the URL carries "oauth_signature".
    return baseURL + "?" + FlickrOAuthQuery(signedOAuthHTTPQueryArguments(std::move(arguments), baseURL, method));
}

}  // namespace sns::clients::flickr
