/*
 * Helpers for the stores' XML replies: a media-type test, a header lookup that ignores case, and a
 * whole-body parse that turns a failure into the request error.
 */
#include "src/cloud/CloudXml.h"

#include <strings.h>

#include <algorithm>

#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"

namespace cloud {

bool isXmlMediaType(const std::string& contentType) {
    std::string mimeType, charset;
    common::http::HttpRequest::parseMimeType(&mimeType, &charset, contentType);
    // The charset is parsed out and ignored; the type name is compared without regard to case.
    return strcasecmp(mimeType.c_str(), "application/xml") == 0;
}

std::optional<std::string> headerValue(const platform::DictRef& headers, std::string_view name) {
    if (!headers) return std::nullopt;
    // Linear scan; the first name that matches wins, and null headers give nothing.
    for (const auto& e : headers->entries()) {
        // Comparing the sizes first makes strncasecmp compare the whole name rather than a prefix.
        if (e.key.size() == name.size() && strncasecmp(e.key.data(), name.data(), name.size()) == 0)
            return e.value.description();
    }
    return std::nullopt;
}

platform::ErrorRef readXmlDocument(std::string_view body, platform::XmlReaderDelegate& delegate) {
    platform::XmlReader reader(body);
    // The body is already in memory whole (the client's own bounds apply): the reader takes it all.
    reader.setMaxBytes(std::max(body.size(), platform::XmlReader::kDefaultMaxBytes));
    if (reader.parse(delegate)) return nullptr;
    // The reader's error text is kept, under code 1 of the platform parser domain.
    return common::http::HttpRequestError::make(kParsingFailedErrorCode, kParsingFailedDescription,
                                                platform::Error::make(kXmlParserErrorDomain, 1, reader.errorText()));
}

}  // namespace cloud
