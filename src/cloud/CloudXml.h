#pragma once
// Reading the stores' XML replies through the XML reader (no DTD, so no entity is ever
// resolved; names as written, namespaces not processed).
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/XmlReader.h"

namespace cloud {

// The platform parser's error domain, for the underlying error of a document that did not read.
inline constexpr const char* kXmlParserErrorDomain = "NSXMLParserErrorDomain";
// Description of the request error for a reply that is not well-formed XML (the service's own text).
// Codes of "HttpRequestErrorDomain" for what the stores answer: a reply that did not parse, and
// an error the store reported.
inline constexpr long kParsingFailedErrorCode = 1;
inline constexpr long kStoreErrorCode = 2;
inline constexpr const char* kParsingFailedDescription = "Parsing the resposnse failed";

// Whether a Content-Type names application/xml, with any parameters ("; charset=utf-8").
bool isXmlMediaType(const std::string& contentType);
// The value of a header, its name compared without regard to case (the client writes names in
// its own spelling, "X-Cdn-Enabled", whatever the server sent).
std::optional<std::string> headerValue(const platform::DictRef& headers, std::string_view name);

// Reads the whole body into the delegate. Null when it read; else an error of
// "HttpRequestErrorDomain", code 1, kParsingFailedDescription, with the reader's error under it.
platform::ErrorRef readXmlDocument(std::string_view body, platform::XmlReaderDelegate& delegate);

}  // namespace cloud
