/*
 * Thin wrappers that bind the client's helpers to the platform's digest, HMAC and UUID code and to
 * the shared service escaping and parameter parsing. Only the form builder has logic of its own.
 */
#include "src/sns/clients/flickr/FlickrUtilities.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hmac.h"
#include "platform/crypto/Uuid.h"
#include "src/common/utils/Base64Codec.h"
#include "src/sns/connectorkit/ServiceParameters.h"

namespace sns::clients::flickr {

std::string FlickrMD5HexString(std::string_view text) { return platform::crypto::md5Hex(text); }

std::string FlickrEscapedString(std::string_view text, services::ServiceEscape set) {
    return services::serviceEscape(text, set);
}

std::string FlickrUUIDString() { return platform::crypto::Uuid::create(); }

std::string FlickrSHA1Data(std::string_view bytes) { return platform::crypto::sha1(bytes); }

std::string FlickrHMACSHA1Base64(std::string_view key, std::string_view text) {
    // A failed Base64 encoding falls back to the empty string, so callers get "" rather than an
    // error.
    return common::utils::Base64Codec::stringByEncodingData(platform::crypto::hmacSha1(key, text)).value_or("");
}

std::optional<platform::DictRef> FlickrParsedQueryDictionary(std::string_view text) {
    return services::parseServiceParameters(text, {.separator = '&', .unescapeValues = true, .strict = true});
}

std::string FlickrWWWURLEncodedForm(const platform::DictRef& dictionary) {
    std::string form;
    if (!dictionary) return form;
    for (const auto& entry : *dictionary) {
        // The "&" goes before every pair but the first, so a null or empty dictionary gives "".
        if (!form.empty()) form += '&';
        // Values are written through description(), so a non-string value enters the form as its
        // text. Names and values both use the FlickrOAuth escape set.
        form += FlickrEscapedString(entry.key, services::ServiceEscape::FlickrOAuth) + "=" +
                FlickrEscapedString(entry.value.description(), services::ServiceEscape::FlickrOAuth);
    }
    return form;
}

}  // namespace sns::clients::flickr
