#pragma once
// A reply's body read as text and as JSON, the one way for every caller of the HTTP client:
// JSON is UTF-8 unless the reply's "Content-Type" names another charset, in which case the
// bytes are converted first.
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace common::http {

class HttpRequest;

// The body as UTF-8 text: converted from the charset the reply names, else the bytes as they
// are (not checked). None when there is no body or the conversion fails.
std::optional<std::string> responseUTF8Text(const HttpRequest& request);
// The body's JSON (the lenient decoder, any JSON value); absent when the body is not JSON.
platform::Value jsonFromResponse(const HttpRequest& request);

}  // namespace common::http
