/*
 * Builds HTTP requests and responses and parses a response from wire data. Header fields are kept
 * once per name in canonical spelling: a repeated field is joined with ", " in headers_, while
 * rawHeaders_ keeps each received line apart. appendBytes splits incoming bytes into lines,
 * holding any partial line in pending_, and passes each line to appendHeaderLine until the empty
 * line ends the head; the bytes after it become the body. appendHeaderLine handles the status
 * line, interim 1xx heads, folded lines and field lines. After any malformed input failed_ is set
 * and further appends are refused.
 */
#include "platform/network/HttpMessage.h"

#include <cctype>

namespace platform::net {

namespace {

// Carriage returns are stripped only at the end, where one is left over from a line that was split
// on LF.
std::string_view trimSpace(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7f) return false;
        // Besides these separators, the loop above rejects space, control characters, DEL and
        // every non-ASCII byte; an empty name is not a token either.
        if (std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) return false;
    }
    return true;
}

// Header names are ASCII tokens: case is changed without the locale.
char httpMessageLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char httpMessageUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// Two names have the same canonical form exactly when they are equal but for case.
bool httpMessageSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (httpMessageLower(a[i]) != httpMessageLower(b[i])) return false;
    return true;
}

}  // namespace

// Each character following a dash, and the first one, is upper-cased and the rest lower-cased:
// "x-CDN-url" becomes "X-Cdn-Url".
std::string canonicalHeaderName(std::string_view name) {
    std::string out(name);
    bool start = true;
    for (char& c : out) {
        c = start ? httpMessageUpper(c) : httpMessageLower(c);
        start = c == '-';
    }
    return out;
}

HttpMessageRef HttpMessage::createRequest(std::string method, const Url& url, std::string_view version) {
    // Returns null when the method is not a token, the URL has no scheme, or the host is missing
    // or empty.
    if (!isToken(method) || !url.scheme() || !url.encodedHost() || url.encodedHost()->empty()) return nullptr;
    if (version != kHttpVersion1_0 && version != kHttpVersion1_1) return nullptr;
    auto m = HttpMessageRef(new HttpMessage());
    m->isRequest_ = true;
    m->method_ = std::move(method);
    m->url_ = url;
    m->version_ = std::string(version);
    return m;
}

HttpMessageRef HttpMessage::createResponse(int statusCode, std::string_view reason, std::string_view version) {
    auto m = HttpMessageRef(new HttpMessage());
    m->statusCode_ = statusCode;
    m->version_ = std::string(version);
    // (404, "Not Found") gives "HTTP/1.1 404 Not Found"; with an empty reason, (204, "") gives
    // "HTTP/1.1 204" with no trailing space. Code and reason are not checked.
    m->statusLine_ = m->version_ + " " + std::to_string(statusCode) + (reason.empty() ? "" : " ") + std::string(reason);
    m->sawStatusLine_ = true;
    return m;
}

HttpMessageRef HttpMessage::createEmptyResponse() {
    auto m = HttpMessageRef(new HttpMessage());
    // Both headerComplete_ and sawStatusLine_ are false here, so appendBytes treats the incoming
    // bytes as a head first.
    m->headerComplete_ = false;
    return m;
}

// Stored names are canonical, so any spelling of a name finds its field without a canonical
// copy being made.
size_t HttpMessage::indexOf(std::string_view name) const {
    // Linear search. Every insertion goes through indexOf first, so a name appears at most once
    // and the first match is the only one.
    for (size_t i = 0; i < headers_.size(); ++i)
        if (httpMessageSameName(headers_[i].first, name)) return i;
    return std::string::npos;
}

std::optional<std::string> HttpMessage::headerField(std::string_view name) const {
    size_t i = indexOf(name);
    if (i == std::string::npos) return std::nullopt;
    return headers_[i].second;
}

void HttpMessage::setHeaderField(std::string_view name, std::string value) {
    size_t i = indexOf(name);
    if (i == std::string::npos) headers_.emplace_back(canonicalHeaderName(name), std::move(value));
    else headers_[i].second = std::move(value);
}

void HttpMessage::removeHeaderField(std::string_view name) {
    size_t i = indexOf(name);
    // Because names are unique, erasing this single entry removes the field completely.
    if (i != std::string::npos) headers_.erase(headers_.begin() + static_cast<long>(i));
}

void HttpMessage::addHeaderField(std::string_view name, std::string_view value) {
    size_t i = indexOf(name);
    if (i == std::string::npos) headers_.emplace_back(canonicalHeaderName(name), std::string(value));
    else headers_[i].second += ", " + std::string(value);
}

DictRef HttpMessage::headerFieldsDictionary() const {
    auto d = Dictionary::make(true);
    for (const auto& [k, v] : headers_) d->set(k, Value(v));
    d->setImmutable();
    return d;
}

std::vector<std::string> HttpMessage::rawHeaderValues(std::string_view name) const {
    std::string key = canonicalHeaderName(name);
    std::vector<std::string> out;
    for (const auto& [k, v] : rawHeaders_)
        if (k == key) out.push_back(v);
    // Fields that were set rather than received have no raw lines, so the joined value stands in
    // as a single entry.
    if (out.empty()) {
        if (auto v = headerField(key)) out.push_back(*v);
    }
    return out;
}

bool HttpMessage::parseStatusLine(std::string_view line) {
    // "HTTP/1.1 200 OK"; the reason may be missing.
    if (line.size() < 12 || line.substr(0, 5) != "HTTP/") return false;
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return false;
    std::string_view version = line.substr(0, sp);
    std::string_view rest = line.substr(sp + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.size() < 3) return false;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(rest[static_cast<size_t>(i)]))) return false;
        code = code * 10 + (rest[static_cast<size_t>(i)] - '0');
    }
    // The three digits must be followed by a space or end the line, so "2000" and "200OK" fail.
    if (rest.size() > 3 && rest[3] != ' ') return false;
    version_ = std::string(version);
    statusCode_ = code;
    statusLine_ = std::string(trimSpace(line));
    // Both header lists are cleared, so a final head replaces whatever an interim 1xx head left
    // behind.
    headers_.clear();
    rawHeaders_.clear();
    sawStatusLine_ = true;
    headerComplete_ = false;
    return true;
}

bool HttpMessage::appendHeaderLine(std::string_view line) {
    if (failed_) return false;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A bare CR could smuggle a field past another reader that splits lines on it.
    if (line.find('\r') != std::string_view::npos) return failed_ = true, false;
    if (line.substr(0, 5) == "HTTP/") {
        if (!parseStatusLine(line)) return failed_ = true, false;
        return true;
    }
    // A field line that arrives before any status line is malformed.
    if (!sawStatusLine_) return failed_ = true, false;
    if (line.empty()) {
        // An interim response (100 Continue and friends) is followed by the real one.
        headerComplete_ = statusCode_ >= 200 || statusCode_ < 100;
        // The next line must then be a new status line, or the check above fails.
        if (!headerComplete_) sawStatusLine_ = false;
        return true;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // Obsolete line folding: continues the previous value.
        if (headers_.empty()) return failed_ = true, false;
        std::string_view more = trimSpace(line);
        headers_.back().second += " " + std::string(more);
        if (!rawHeaders_.empty()) rawHeaders_.back().second += " " + std::string(more);
        return true;
    }
    size_t colon = line.find(':');
    // A line with no colon, or with an empty name, is malformed. Spaces around the name are
    // trimmed below before the token check.
    if (colon == std::string_view::npos || colon == 0) return failed_ = true, false;
    std::string_view name = trimSpace(line.substr(0, colon));
    if (!isToken(name)) return failed_ = true, false;
    std::string_view value = trimSpace(line.substr(colon + 1));
    addHeaderField(name, value);
    rawHeaders_.emplace_back(canonicalHeaderName(name), std::string(value));
    return true;
}

bool HttpMessage::appendBytes(std::string_view bytes) {
    if (failed_ || isRequest_) return false;
    // Once the head is complete, every later byte is body.
    if (headerComplete_ && sawStatusLine_) {
        body_.append(bytes);
        return true;
    }
    pending_.append(bytes);
    size_t pos = 0;
    // The loop stops as soon as the head is complete, so bytes after the empty line are never
    // parsed as header lines.
    while (!(headerComplete_ && sawStatusLine_)) {
        size_t nl = pending_.find('\n', pos);
        if (nl == std::string::npos) break;
        if (!appendHeaderLine(std::string_view(pending_).substr(pos, nl - pos))) return false;
        pos = nl + 1;
    }
    if (headerComplete_ && sawStatusLine_) {
        // Whatever follows the empty line in this chunk is the first part of the body.
        body_.append(pending_, pos, std::string::npos);
        pending_.clear();
    } else {
        pending_.erase(0, pos);
        // A partial line with no line end that grows past 1 MiB fails the message.
        if (pending_.size() > size_t{1024} * 1024) return failed_ = true, false;
    }
    return true;
}

std::string HttpMessage::requestLine() const {
    // Empty for a response, or for a message without a URL.
    if (!isRequest_ || !url_) return {};
    return method_ + " " + url_->pathAndQuery() + " " + version_;
}

std::string HttpMessage::description() const {
    std::string s = isRequest_ ? requestLine() : statusLine_;
    // Credentials and session cookies never reach a log through a description.
    for (const auto& [k, v] : headers_) {
        // Names are compared exactly; this works because every stored name passed through
        // canonicalHeaderName.
        bool secret = k == "Authorization" || k == "Proxy-Authorization" || k == "Cookie" || k == "Set-Cookie";
        s += "\n" + k + ": " + (secret ? std::string("<redacted>") : v);
    }
    return s;
}

}  // namespace platform::net
