/*
 * Reads a request's reply body as UTF-8 text and then as JSON. `responseUTF8Text` takes the raw
 * body, finds the Content-Type header with a case-insensitive name match, parses its charset, and
 * converts the bytes only when a known charset other than UTF-8 is named. `jsonFromResponse`
 * passes that text to the lenient JSON decoder.
 */
#include "src/common/http/HttpResponseText.h"

#include <cctype>

#include "platform/network/Charset.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/json/JSONDeserializing.h"

namespace common::http {

namespace {

// The "Content-Type" field, whatever the case of its name.
std::string responseTextContentType(const platform::DictRef& headers) {
    if (!headers) return {};
    for (const auto& entry : *headers) {
        // 12 is the length of "content-type", so a key of any other length is skipped before the
        // byte loop reads it.
        if (entry.key.size() != 12) continue;
        bool same = true;
        for (size_t i = 0; i < 12 && same; ++i)
            same = std::tolower(static_cast<unsigned char>(entry.key[i])) == "content-type"[i];
        if (same) return entry.value.str();
    }
    return {};
}

}  // namespace

std::optional<std::string> responseUTF8Text(const HttpRequest& request) {
    std::optional<std::string> bytes = request.responseData();
    if (!bytes) return std::nullopt;
    std::string mimeType, charset;
    HttpRequest::parseMimeType(&mimeType, &charset, responseTextContentType(request.responseHeaders()));
    if (charset.empty()) return bytes;
    auto encoding = platform::net::Charset::named(charset);
    // An unrecognised charset name falls back to the raw bytes instead of failing, and a UTF-8
    // charset skips a needless conversion.
    if (!encoding || *encoding == platform::net::Charset::utf8()) return bytes;
    return encoding->decode(*bytes);
}

platform::Value jsonFromResponse(const HttpRequest& request) {
    std::optional<std::string> text = responseUTF8Text(request);
    // No body, or a failed conversion, gives an empty Value, the same result as a body that is not
    // JSON.
    return text ? common::json::deserializing::objectFromJSONString(*text) : platform::Value();
}

}  // namespace common::http
