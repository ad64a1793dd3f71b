// Form bodies built from hostile names, values and file names: a URL-encoded body holds only
// safe bytes and decodes back to what was given; a multipart body has exactly one part per
// value and per file, each with exactly its own header lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpFormDataRequest.h"

using common::http::HttpFormDataRequest;

namespace {

// Fields separated by 0x01; at most 16.
std::vector<std::string> fields(std::string_view in) {
    std::vector<std::string> out;
    while (out.size() < 16) {
        const size_t sep = in.find('\x01');
        out.emplace_back(in.substr(0, sep));
        if (sep == std::string_view::npos) break;
        in.remove_prefix(sep + 1);
    }
    return out;
}

bool isSafeUrlEncodedByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '%' || c == '=' || c == '&';
}

size_t count(std::string_view hay, std::string_view needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

std::string boundaryOf(const HttpFormDataRequest& r) {
    const std::string type = r.requestHeaders()->get("Content-Type").str();
    const size_t at = type.find("boundary=");
    if (at == std::string::npos) abort();
    return type.substr(at + 9);
}

void checkUrlEncoded(const std::vector<std::string>& f) {
    auto r = HttpFormDataRequest::requestWithURL(platform::net::Url::parse("http://127.0.0.1/form"));
    for (size_t i = 0; i + 1 < f.size(); i += 2) r->addPostValue(platform::Value(f[i + 1]), f[i]);
    r->buildURLEncodedPostBody();
    const std::string body = r->postBody() ? *r->postBody() : std::string();
    for (char c : body)
        if (!isSafeUrlEncodedByte(c)) abort();
    if (f.size() >= 2 && count(body, "&") != f.size() / 2 - 1) abort();
    if (f.size() >= 2 && platform::utf::isValidUtf8(f[0])) {
        const std::string firstKey = body.substr(0, body.find('='));
        if (platform::net::replacePercentEscapes(firstKey) != f[0]) abort();
    }
}

void checkMultipart(const std::vector<std::string>& f) {
    auto r = HttpFormDataRequest::requestWithURL(platform::net::Url::parse("http://127.0.0.1/form"));
    size_t values = 0, files = 0;
    for (size_t i = 0; i + 1 < f.size(); i += 2) {
        if ((i / 2) % 2 == 0) {
            r->addPostValue(platform::Value(f[i + 1]), f[i]);
            ++values;
        } else {
            r->addData(f[i + 1], f[i + 1].substr(0, 8), std::string("image/jpeg"), f[i]);
            ++files;
        }
    }
    if (values + files == 0) return;
    r->setPostFormat(common::http::MultipartFormDataPostFormat);
    r->buildMultipartFormDataPostBody();
    const std::string body = r->postBody() ? *r->postBody() : std::string();
    const std::string boundary = boundaryOf(*r);
    const std::string opening = "--" + boundary + "\r\n", separator = "\r\n--" + boundary + "\r\n";
    if (body.rfind(opening, 0) != 0) abort();
    // Split at the separators (values and data never hold the boundary: it has a fresh UUID).
    std::vector<std::string_view> parts;
    std::string_view rest = std::string_view(body).substr(opening.size());
    for (size_t at = rest.find(separator); at != std::string_view::npos; at = rest.find(separator)) {
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + separator.size());
    }
    parts.push_back(rest);
    if (parts.size() != values + files) abort();
    // Each part's head: one line for a value, two for a file; names never add lines.
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t end = parts[i].find("\r\n\r\n");
        if (end == std::string_view::npos) abort();
        const std::string_view head = parts[i].substr(0, end);
        if (head.rfind("Content-Disposition: form-data; name=\"", 0) != 0) abort();
        const bool file = head.find("\"; filename=\"") != std::string_view::npos;
        if (count(head, "\r\n") != (file ? 1u : 0u) || count(head, "\n") != count(head, "\r\n")) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> f = fields(std::string_view(reinterpret_cast<const char*>(data), size));
    checkUrlEncoded(f);
    checkMultipart(f);
    return 0;
}
