#pragma once
// The small helpers of the photo service's client: digests, escapes, identifiers and the
// "name=value" reply parser.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "src/sns/connectorkit/ServiceEscapes.h"

namespace sns::clients::flickr {

// Lower-case hexadecimal MD5 of the bytes.
std::string FlickrMD5HexString(std::string_view text);
// Every byte not allowed in an address, and those the set adds, as "%XX" (UTF-8).
std::string FlickrEscapedString(std::string_view text, services::ServiceEscape set);
std::string FlickrUUIDString();
// 20 raw bytes.
std::string FlickrSHA1Data(std::string_view bytes);
// HMAC-SHA1 of the text under the key, in standard Base64 with "=" padding.
std::string FlickrHMACSHA1Base64(std::string_view key, std::string_view text);
// "a=1&b=2" as a dictionary, values unescaped once; absent for the empty text, for a piece
// that is not exactly one "name=value", or for a value with a bad escape.
std::optional<platform::DictRef> FlickrParsedQueryDictionary(std::string_view text);
// A form body "name=value&..." in the dictionary's order; names and values escaped so that no
// "&", "=" or "+" of a value can change the form's meaning.
std::string FlickrWWWURLEncodedForm(const platform::DictRef& dictionary);

}  // namespace sns::clients::flickr
