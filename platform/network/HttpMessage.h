#pragma once
// An HTTP message, request or response: method, URL, version, header fields and body; for a
// response the status code and the whole status line. Header names are stored in the
// platform's canonical form (first letter of each dash-separated word upper-case, the rest
// lower-case: "Etag", "X-Cdn-Management-Url"), so any spelling finds them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/network/Url.h"

namespace platform::net {

class HttpMessage;
using HttpMessageRef = std::shared_ptr<HttpMessage>;

inline constexpr std::string_view kHttpVersion1_0 = "HTTP/1.0";
inline constexpr std::string_view kHttpVersion1_1 = "HTTP/1.1";

// "etag" -> "Etag", "x-cdn-management-url" -> "X-Cdn-Management-Url".
std::string canonicalHeaderName(std::string_view name);

class HttpMessage : public Object {
public:
    // A request; empty for a URL without scheme or host, or a method with white space or
    // control characters in it.
    static HttpMessageRef createRequest(std::string method, const Url& url, std::string_view version = kHttpVersion1_1);
    // A response with a status line made of version, code and the reason phrase.
    static HttpMessageRef createResponse(int statusCode, std::string_view reason,
                                         std::string_view version = kHttpVersion1_1);
    // An empty response that appendBytes() fills from wire data.
    static HttpMessageRef createEmptyResponse();

    bool isRequest() const noexcept { return isRequest_; }
    const std::string& method() const noexcept { return method_; }
    const std::optional<Url>& url() const noexcept { return url_; }
    const std::string& version() const noexcept { return version_; }

    // Header fields. A name set twice keeps its first place and takes the new value; a
    // response field that arrives twice is joined with ", " (Set-Cookie lines too; see
    // rawHeaderValues for them one by one).
    std::optional<std::string> headerField(std::string_view name) const;
    void setHeaderField(std::string_view name, std::string value);
    void removeHeaderField(std::string_view name);
    // Adds a value, joining it to an existing one with ", ".
    void addHeaderField(std::string_view name, std::string_view value);
    const std::vector<std::pair<std::string, std::string>>& headerFields() const noexcept { return headers_; }
    // The fields as an immutable dictionary of strings, in order.
    DictRef headerFieldsDictionary() const;
    // Every received value of one field as it arrived, in order (for Set-Cookie).
    std::vector<std::string> rawHeaderValues(std::string_view name) const;

    const std::string& body() const noexcept { return body_; }
    void setBody(std::string body) { body_ = std::move(body); }

    // Response side.
    int statusCode() const noexcept { return statusCode_; }
    // The whole status line, e.g. "HTTP/1.1 404 Not Found".
    const std::string& statusLine() const noexcept { return statusLine_; }
    // The headers have been read completely (always true for created messages).
    bool isHeaderComplete() const noexcept { return headerComplete_; }

    // Parses wire bytes into an empty response: status line, header lines (CRLF or LF, folded
    // continuation lines), the empty line, then body bytes. False on malformed data; the
    // message is then unusable.
    bool appendBytes(std::string_view bytes);
    // One header line without its line end (used by the stream, which gets lines one by one).
    // A status line starts a new head (an interim 1xx response is dropped); an empty line ends
    // the head. False on a malformed line.
    bool appendHeaderLine(std::string_view line);

    // Request line as sent: "GET /path?q HTTP/1.1".
    std::string requestLine() const;

    std::string className() const override { return "CFHTTPMessage"; }
    std::string description() const override;

private:
    HttpMessage() = default;
    size_t indexOf(std::string_view name) const;  // any spelling of the name
    bool parseStatusLine(std::string_view line);

    bool isRequest_ = false;
    std::string method_;
    std::optional<Url> url_;
    std::string version_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::vector<std::pair<std::string, std::string>> rawHeaders_;  // received lines, canonical names
    std::string body_;
    int statusCode_ = 0;
    std::string statusLine_;
    bool headerComplete_ = true;
    bool sawStatusLine_ = false;
    bool failed_ = false;
    std::string pending_;  // partial line while parsing wire data
};

}  // namespace platform::net
