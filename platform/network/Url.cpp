/*
 * Parses URL text into its parts by peeling off the scheme, fragment, query and authority in that
 * order, and checks each part against the RFC 3986 character sets. The original text is kept
 * beside the parts. Resolution parses the reference, merges it with this URL's parts as RFC 3986
 * section 5.2 prescribes, then composes the text and parses it again, so the stored text and the
 * parts agree. Parts are stored encoded. The decoding accessors and the free escape functions
 * share one percent decoder, and replacePercentEscapes additionally demands valid UTF-8.
 */
#include "platform/network/Url.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>

#include "platform/foundation/Utf.h"

namespace platform::net {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Callers check isHex first; any other character would give a meaningless value.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
// The `c &&` test matters because strchr finds the terminating NUL, which would otherwise count
// '\0' as a sub-delimiter.
bool isSubDelim(char c) { return c && std::strchr("!$&'()*+,;=", c) != nullptr; }

// Every character may appear only as unreserved, sub-delimiter, one of `extra`, or a valid escape.
bool validPart(std::string_view s, const char* extra) {
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // An escape needs two more characters: "%4" at the end fails, and "%41" passes because
            // i + 2 is 2, below the size of 3.
            if (i + 2 >= s.size()) return false;
            if (!isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
            continue;
        }
        if (isUnreserved(c) || isSubDelim(c)) continue;
        if (c && std::strchr(extra, c)) continue;
        return false;
    }
    return true;
}

bool validScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) return false;
    for (char c : s)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// RFC 3986 section 5.2.4, in one pass over the input: each step drops a prefix of the view
// and only the output's last segment is ever taken back.
std::string removeDotSegments(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    // Example "/a/b/../c": "/a" and then "/b" are moved to the output. "/../c" becomes "/c" and
    // removes "/b" from the output, then "/c" is appended, giving "/a/c".
    const auto startsWith = [&](std::string_view p) { return input.substr(0, p.size()) == p; };
    while (!input.empty()) {
        if (startsWith("../")) input.remove_prefix(3);
        else if (startsWith("./") || startsWith("/./")) input.remove_prefix(2);
        else if (input == "/.") input = "/";
        else if (startsWith("/../") || input == "/..") {
            // "/.." becomes "/", while "/../x" keeps "/x". In both cases the last output segment
            // and its slash are removed.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            size_t cut = output.rfind('/');
            output.erase(cut == std::string::npos ? 0 : cut);
        } else if (input == "." || input == "..") input = {};
        else {
            // A segment runs from its leading '/' (if any) up to the next '/'.
            size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            if (next == std::string_view::npos) next = input.size();
            output.append(input.substr(0, next));
            input.remove_prefix(next);
        }
    }
    return output;
}

// "[literal]..." at the start of host and port: the literal (hex digits, ':' and '.') and what
// follows the ']'; false when malformed.
bool splitIpLiteral(std::string_view hostport, std::string_view& literal, std::string_view& after) {
    size_t close = hostport.find(']');
    if (close == std::string_view::npos) return false;
    // The caller has checked that hostport starts with '['. For "[::1]:8080" the literal is "::1"
    // and `after` is ":8080".
    literal = hostport.substr(1, close - 1);
    if (literal.empty()) return false;
    for (char c : literal)
        if (!isHex(c) && c != ':' && c != '.') return false;
    // Eight groups at most, one "::", an IPv4 tail only at the end.
    unsigned char address[16];
    // The character check only narrows the text; inet_pton decides whether it is a real IPv6
    // address.
    if (inet_pton(AF_INET6, std::string(literal).c_str(), address) != 1) return false;
    after = hostport.substr(close + 1);
    return true;
}

// Splits "<rest><mark><part>" at the first mark; false when the part is not valid.
bool takeComponent(std::string_view& rest, char mark, std::optional<std::string>& part) {
    size_t at = rest.find(mark);
    // No mark leaves both `rest` and `part` unchanged, so the part stays absent. A mark with
    // nothing after it gives a present, empty part.
    if (at == std::string_view::npos) return true;
    std::string_view text = rest.substr(at + 1);
    if (!validPart(text, ":@/?")) return false;
    part = std::string(text);
    rest = rest.substr(0, at);
    return true;
}

// "user[:password]@" before the host and port: split off into user and password; false when
// not valid.
bool takeUserInfo(std::string_view auth, std::string_view& hostport, std::optional<std::string>& user,
                  std::optional<std::string>& password) {
    // The last '@' splits the userinfo from the host. Any other '@' stays in the userinfo, which
    // validPart then rejects.
    size_t at = auth.rfind('@');
    if (at == std::string_view::npos) return true;
    std::string_view userinfo = auth.substr(0, at);
    if (!validPart(userinfo, ":")) return false;
    // Only the first ':' separates: "u:p:q" gives user "u" and password "p:q". "u:@h" gives an
    // empty password, and "u@h" gives none.
    size_t c = userinfo.find(':');
    user = std::string(userinfo.substr(0, c));
    if (c != std::string_view::npos) password = std::string(userinfo.substr(c + 1));
    hostport = auth.substr(at + 1);
    return true;
}

// At most five digits, up to 65535; nothing otherwise.
std::optional<int> parsePort(std::string_view text) {
    // The length limit keeps `port` within int before the range check. "65536" is refused by the
    // range and "123456" by the length.
    if (text.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port > 65535) return std::nullopt;
    return port;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    Url u;
    u.text_ = std::string(text);
    std::string_view rest = text;

    // Scheme: text before the first ':' that comes before any of "/?#".
    size_t colon = rest.find(':');
    // "a/b:c" has no scheme because '/' comes before the ':', so it stays a relative path.
    size_t delim = rest.find_first_of("/?#");
    if (colon != std::string_view::npos && (delim == std::string_view::npos || colon < delim)) {
        std::string_view scheme = rest.substr(0, colon);
        if (!validScheme(scheme)) return std::nullopt;
        u.scheme_ = std::string(scheme);
        rest.remove_prefix(colon + 1);
    }

    // The fragment is split off first, so a '?' inside it stays there: "x?q#f?g" gives fragment
    // "f?g" and query "q".
    if (!takeComponent(rest, '#', u.fragment_) || !takeComponent(rest, '?', u.query_)) return std::nullopt;

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        // The authority ends at the first '/', or at the end of the text when there is none.
        size_t end = rest.find('/');
        std::string_view auth = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        u.hasAuthority_ = true;
        u.authority_ = std::string(auth);

        std::string_view hostport = auth;
        if (!takeUserInfo(auth, hostport, u.user_, u.password_)) return std::nullopt;
        std::string_view portText;
        bool hasPortColon = false;
        if (!hostport.empty() && hostport[0] == '[') {
            std::string_view lit, after;
            if (!splitIpLiteral(hostport, lit, after)) return std::nullopt;
            u.host_ = std::string(lit);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                hasPortColon = true;
                portText = after.substr(1);
            }
        } else {
            // The last ':' starts the port. A host that still holds a ':' then fails validPart, as
            // "a:b:80" does.
            size_t c = hostport.rfind(':');
            std::string_view host = hostport.substr(0, c);
            if (c != std::string_view::npos) {
                hasPortColon = true;
                portText = hostport.substr(c + 1);
            }
            if (!validPart(host, "")) return std::nullopt;
            u.host_ = std::string(host);
        }
        if (hasPortColon && !portText.empty()) {
            std::optional<int> port = parsePort(portText);
            if (!port) return std::nullopt;
            u.port_ = port;
        }
    }
    // '?' and '#' were removed above, so the path may hold only ':', '@', '/' beyond the common
    // sets.
    if (!validPart(rest, ":@/")) return std::nullopt;
    u.path_ = std::string(rest);
    return u;
}

std::optional<Url> Url::parse(std::string_view text, const Url& base) { return base.resolve(text); }

std::optional<Url> Url::compose(const std::optional<std::string>& scheme, const std::optional<std::string>& authority,
                                const std::string& path, const std::optional<std::string>& query,
                                const std::optional<std::string>& fragment) {
    std::string s;
    if (scheme) s += *scheme + ":";
    if (authority) s += "//" + *authority;
    s += path;
    if (query) s += "?" + *query;
    if (fragment) s += "#" + *fragment;
    // The joined text is parsed again, so a composed URL's text and parts are the same as if the
    // text had been written by hand.
    return parse(s);
}

std::optional<Url> Url::resolve(std::string_view reference) const {
    auto r = parse(reference);
    if (!r) return std::nullopt;
    // A reference with its own scheme keeps all of its parts; only its dot segments are removed.
    if (r->scheme_) return compose(r->scheme_, r->authority_, removeDotSegments(r->path_), r->query_, r->fragment_);
    std::optional<std::string> authority, query;
    std::string path;
    if (r->hasAuthority_) {
        authority = r->authority_;
        path = removeDotSegments(r->path_);
        query = r->query_;
    } else {
        authority = authority_;
        if (r->path_.empty()) {
            path = path_;
            query = r->query_ ? r->query_ : query_;
        } else {
            if (r->path_[0] == '/') {
                path = removeDotSegments(r->path_);
            } else {
                std::string merged;
                if (hasAuthority_ && path_.empty()) merged = "/" + r->path_;
                else {
                    size_t slash = path_.rfind('/');
                    merged = (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) + r->path_;
                }
                path = removeDotSegments(merged);
            }
            query = r->query_;
        }
    }
    return compose(scheme_, authority, path, query, r->fragment_);
}

Url Url::fileUrl(std::string_view absolutePath) {
    // '?', '#', '[', ']', '%' and ';' are escaped so that they stay part of the path. If parsing
    // still fails, the result is an empty default Url.
    auto u = parse("file://" + addPercentEscapes(absolutePath, "?#[]%;"));
    return u ? *u : Url();
}

std::optional<std::string> Url::user() const {
    if (!user_) return std::nullopt;
    return percentDecodeBytes(*user_);
}
std::optional<std::string> Url::password() const {
    if (!password_) return std::nullopt;
    return percentDecodeBytes(*password_);
}
std::optional<std::string> Url::host() const {
    if (!host_) return std::nullopt;
    return percentDecodeBytes(*host_);
}

std::string Url::path() const {
    // A path with a broken escape is answered as written. "/a/b/" becomes "/a/b", while "/" stays.
    std::string p = percentDecodeBytes(path_).value_or(path_);
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string Url::lastPathComponent() const {
    std::string p = path();
    // The root is its own last component. "/a/b.txt" gives "b.txt".
    if (p == "/") return p;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string Url::pathExtension() const {
    std::string last = lastPathComponent();
    size_t dot = last.rfind('.');
    // A leading dot is not an extension: ".profile" gives "". "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || last == "/") return {};
    return last.substr(dot + 1);
}

std::string Url::pathAndQuery() const {
    std::string s = path_.empty() ? std::string("/") : path_;
    if (query_) s += "?" + *query_;
    return s;
}

std::string Url::schemeLower() const {
    if (!scheme_) return {};
    std::string s = *scheme_;
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7f.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string addPercentEscapes(std::string_view text, std::string_view extraToEscape, std::string_view leaveUnescaped) {
    static const char* kLegal = "!$&'()*+,-./:;=?@_~%#[]";
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        // Kept: asked to stay, or a printable ASCII letter that is legal and not asked to go.
        const bool printable = b >= 0x20 && b < 0x7f;
        // `leaveUnescaped` wins over `extraToEscape`. A byte above 0x7e is never printable, so
        // UTF-8 "é" (0xC3 0xA9) becomes "%C3%A9".
        const bool keep = leaveUnescaped.find(c) != std::string_view::npos ||
                          (printable && extraToEscape.find(c) == std::string_view::npos &&
                           (isAlpha(c) || isDigit(c) || std::strchr(kLegal, c) != nullptr));
        if (keep) out += c;
        else {
            out += '%';
            // Each byte becomes two upper-case hex digits, high nibble first: a space, 0x20,
            // becomes "%20".
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

namespace {

// Decodes every %XX escape, except those that decode to a byte in `leaveEscaped`, which stay
// as written; null on a broken escape.
std::optional<std::string> decodePercentEscapes(std::string_view text, std::string_view leaveEscaped) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        if (!isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
        char c = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        // A kept escape is copied exactly as written, including the case of its hex digits: with
        // `leaveEscaped` "/", "a%2fb" stays "a%2fb".
        if (leaveEscaped.find(c) != std::string_view::npos) out.append(text.substr(i, 3));
        else out += c;
        i += 2;
    }
    return out;
}

}  // namespace

std::optional<std::string> percentDecodeBytes(std::string_view text) { return decodePercentEscapes(text, {}); }

std::optional<std::string> replacePercentEscapes(std::string_view text, std::string_view leaveEscaped) {
    std::optional<std::string> out = decodePercentEscapes(text, leaveEscaped);
    // Decoding happens before the UTF-8 check, so an escape sequence that is valid on its own can
    // still make the whole result fail.
    if (out && !utf::isValidUtf8(*out)) return std::nullopt;
    return out;
}

std::string authorityHost(const std::string& host) {
    // Any colon marks an IPv6 literal: "::1" becomes "[::1]", and "example" is returned as it is.
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace platform::net
