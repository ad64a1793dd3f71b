/*
 * Turns Set-Cookie text into cookie objects and decides which cookies a URL may receive. A
 * comma-joined header value is split into lines. Each line is parsed into a name, a value and
 * attributes, and setCookieDomain() checks the Domain attribute against the host and the
 * public-suffix list. matches() applies the expiry, host, path and secure rules for a request.
 * Times are doubles supplied by the caller.
 */
#include "platform/network/HttpCookie.h"

#include <arpa/inet.h>
#include <libpsl.h>

#include <cctype>

#include "platform/foundation/Handle.h"
#include "platform/foundation/Utf.h"
#include "platform/network/HttpDate.h"

namespace platform::net {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool isIpAddress(std::string_view host) {
    std::string h(host);
    unsigned char buf[16];
    // inet_pton needs a NUL-terminated string, hence the copy; a literal of either address family
    // counts.
    return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

// The request path of a URL as cookies see it ("/" when empty).
std::string requestPath(const Url& url) {
    std::string p = url.encodedPath();
    return p.empty() ? std::string("/") : p;
}

// The expiry a "Max-Age" value sets (far in the past for zero or less); nothing when the value
// is not a whole number.
std::optional<double> cookieMaxAge(std::string_view val, double now) {
    if (val.empty()) return std::nullopt;
    // A leading minus marks a negative value, which expires at once just as zero does. More than
    // twelve digits are capped at 1e12 so stod never sees a huge number. Example: "3600" with now
    // 1000 gives 4600, while "-" or "1a" give nothing.
    size_t i = val[0] == '-' ? 1 : 0;
    if (i == val.size()) return std::nullopt;
    for (size_t k = i; k < val.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(val[k]))) return std::nullopt;
    double secs = val.size() - i > 12 ? 1e12 : std::stod(std::string(val.substr(i)));
    return i == 1 || secs <= 0 ? -1e18 : now + secs;
}

}  // namespace

bool cookieDomainMatches(std::string_view host, std::string_view domain) {
    std::string h = utf::asciiLower(host), d = utf::asciiLower(domain);
    if (h == d) return true;
    if (d.empty() || h.size() <= d.size()) return false;
    if (h.compare(h.size() - d.size(), d.size(), d) != 0) return false;
    if (h[h.size() - d.size() - 1] != '.') return false;
    return !isIpAddress(h);
}

bool cookiePathMatches(std::string_view requestPath, std::string_view cookiePath) {
    // With cookie path /docs, both /docs and /docs/a match but /docsx does not. A cookie path
    // ending in '/' matches anything that starts with it.
    if (requestPath == cookiePath) return true;
    if (requestPath.substr(0, cookiePath.size()) != cookiePath) return false;
    if (!cookiePath.empty() && cookiePath.back() == '/') return true;
    return requestPath.size() > cookiePath.size() && requestPath[cookiePath.size()] == '/';
}

std::string cookieDefaultPath(std::string_view path) {
    // Drops the last segment: /a/b/c gives /a/b, /a gives /, and an empty or relative path gives
    // /.
    if (path.empty() || path[0] != '/') return "/";
    size_t last = path.rfind('/');
    if (last == 0) return "/";
    return std::string(path.substr(0, last));
}

HttpCookieRef HttpCookie::make(Properties p) {
    if (p.name.empty() || p.domain.empty()) return nullptr;
    p.domain = utf::asciiLower(p.domain);
    // A leading dot marks a domain cookie. The dot is stripped here, and domain() puts it back.
    if (!p.domain.empty() && p.domain[0] == '.') {
        p.domain.erase(0, 1);
        p.hostOnly = false;
    }
    if (p.path.empty() || p.path[0] != '/') p.path = "/";
    return HttpCookieRef(new HttpCookie(std::move(p)));
}

std::string HttpCookie::domain() const { return p_.hostOnly ? p_.domain : "." + p_.domain; }

bool HttpCookie::matches(const Url& url, double now) const {
    if (isExpired(now)) return false;
    auto host = url.host();
    if (!host || host->empty()) return false;
    // A host-only cookie needs exactly its host, while a domain cookie also reaches subdomains.
    if (p_.hostOnly ? utf::asciiLower(*host) != p_.domain : !cookieDomainMatches(*host, p_.domain)) return false;
    if (!cookiePathMatches(requestPath(url), p_.path)) return false;
    if (p_.secure && url.schemeLower() != "https") return false;
    return true;
}

bool HttpCookie::sameIdentity(const HttpCookie& o) const {
    // Two cookies that differ only in their value or expiry have the same identity.
    return p_.name == o.p_.name && p_.domain == o.p_.domain && p_.path == o.p_.path && p_.hostOnly == o.p_.hostOnly;
}

std::string HttpCookie::description() const { return "<NSHTTPCookie " + p_.name + " for " + domain() + p_.path + ">"; }

namespace {

using PslHandle = platform::UniqueHandle<psl_ctx_t, psl_free>;

// The public-suffix list the system keeps up to date, else the one built into the library.
const psl_ctx_t* publicSuffixList() {
    static const PslHandle latest(psl_latest(nullptr));
    return latest ? latest.get() : psl_builtin();
}

// "com", "co.uk", "github.io": names under which anyone may register. Without a list only
// single-label names count.
bool isPublicSuffix(const std::string& domain) {
    // The list is asked without its catch-all rule, so single-label names are added by the dot
    // test.
    if (const psl_ctx_t* list = publicSuffixList())
        return psl_is_public_suffix2(list, domain.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0 ||
               domain.find('.') == std::string::npos;
    return domain.find('.') == std::string::npos;
}

// A "Domain" attribute must cover the host and must not be a public suffix, unless it is the
// host itself (then the cookie is host-only, RFC 6265 5.3 step 5). Without one the cookie is
// host-only.
bool setCookieDomain(HttpCookie::Properties& p, const std::string& host, const std::optional<std::string>& domainAttr) {
    // Example on host example.com: Domain=com is rejected as a public suffix, and Domain=other.com
    // is rejected because it does not cover the host. Domain=example.com makes a domain cookie
    // that subdomains also receive.
    if (!domainAttr || (*domainAttr == host && isPublicSuffix(host))) {
        p.hostOnly = true;
        p.domain = host;
        return true;
    }
    if (!cookieDomainMatches(host, *domainAttr)) return false;
    if (*domainAttr != host && isPublicSuffix(*domainAttr)) return false;
    p.hostOnly = false;
    p.domain = *domainAttr;
    return true;
}

}  // namespace

HttpCookieRef HttpCookie::parseSetCookie(std::string_view line, const Url& url, double now) {
    auto hostOpt = url.host();
    if (!hostOpt || hostOpt->empty()) return nullptr;
    std::string host = utf::asciiLower(*hostOpt);

    // Only the text before the first ';' is the name=value pair. A pair without '=' or with an
    // empty name drops the whole line, but an empty value is allowed.
    size_t semi = line.find(';');
    std::string_view pair = line.substr(0, semi);
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return nullptr;
    Properties p;
    p.name = std::string(trim(pair.substr(0, eq)));
    p.value = std::string(trim(pair.substr(eq + 1)));
    if (p.name.empty()) return nullptr;
    p.created = now;

    std::optional<double> expires, maxAge;
    std::optional<std::string> domainAttr;
    std::string pathAttr;
    std::string_view rest = semi == std::string_view::npos ? std::string_view() : line.substr(semi + 1);
    // Attribute names ignore case, and unknown attributes are skipped. A later Expires or Max-Age
    // that parses, a later non-empty Domain, or any later Path replaces the earlier one.
    while (!rest.empty()) {
        size_t next = rest.find(';');
        std::string_view av = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        size_t aeq = av.find('=');
        std::string attr = utf::asciiLower(trim(av.substr(0, aeq)));
        std::string_view val = aeq == std::string_view::npos ? std::string_view() : trim(av.substr(aeq + 1));
        if (attr == "expires") {
            if (auto t = parseCookieDate(val)) expires = t;
        } else if (attr == "max-age") {
            if (auto m = cookieMaxAge(val, now)) maxAge = m;
        } else if (attr == "domain") {
            std::string d = utf::asciiLower(val);
            if (!d.empty() && d[0] == '.') d.erase(0, 1);
            if (!d.empty()) domainAttr = d;
        } else if (attr == "path") {
            pathAttr = std::string(val);
        } else if (attr == "secure") {
            p.secure = true;
        } else if (attr == "httponly") {
            p.httpOnly = true;
        }
    }
    // Max-Age wins over Expires whatever their order. A zero or negative Max-Age sets the expiry
    // to one second before now, so the cookie is born expired.
    if (maxAge) p.expires = *maxAge < 0 ? now - 1 : *maxAge;
    else if (expires) p.expires = expires;

    if (!setCookieDomain(p, host, domainAttr)) return nullptr;
    // Without a Path starting with '/', the request path's directory is used: a response for /a/b
    // gives /a.
    p.path = (!pathAttr.empty() && pathAttr[0] == '/') ? pathAttr : cookieDefaultPath(requestPath(url));
    auto cookie = HttpCookieRef(new HttpCookie(std::move(p)));
    return cookie;
}

std::vector<std::string> HttpCookie::splitSetCookieValue(std::string_view joined) {
    std::vector<std::string> out;
    size_t start = 0;
    size_t attrStart = 0;  // start of the current attribute
    for (size_t i = 0; i < joined.size(); ++i) {
        char c = joined[i];
        if (c == ';') {
            attrStart = i + 1;
            continue;
        }
        if (c != ',') continue;
        std::string_view attr = trim(joined.substr(attrStart, i - attrStart));
        // "expires=Sun, 06 Nov ...": the comma after the week day belongs to the date.
        if (utf::asciiLower(attr.substr(0, 8)) == "expires=" && attr.size() <= 8 + 9) continue;
        // Empty middle pieces are kept here; parseSetCookie() drops them later because they have
        // no '='.
        out.emplace_back(trim(joined.substr(start, i - start)));
        start = attrStart = i + 1;
    }
    std::string_view last = trim(joined.substr(start));
    if (!last.empty()) out.emplace_back(last);
    return out;
}

std::vector<HttpCookieRef> HttpCookie::cookiesFromSetCookieLines(const std::vector<std::string>& lines, const Url& url,
                                                                 double now) {
    std::vector<HttpCookieRef> out;
    for (const auto& l : lines)
        if (auto c = parseSetCookie(l, url, now)) out.push_back(c);
    return out;
}

std::vector<HttpCookieRef> HttpCookie::cookiesWithResponseHeaderFields(const DictRef& headers, const Url& url,
                                                                       double now) {
    std::vector<HttpCookieRef> out;
    if (!headers) return out;
    for (const auto& e : *headers) {
        // Header names are matched without regard to case, and each value may hold several joined
        // lines.
        if (utf::asciiLower(e.key) != "set-cookie" || !e.value.isString()) continue;
        for (const auto& c : cookiesFromSetCookieLines(splitSetCookieValue(e.value.str()), url, now)) out.push_back(c);
    }
    return out;
}

std::string HttpCookie::requestHeaderValue(const std::vector<HttpCookieRef>& cookies) {
    std::string s;
    for (const auto& c : cookies) {
        if (!s.empty()) s += "; ";
        // Cookies are joined in the given order, as a=1; b=2, without their attributes.
        s += c->name() + "=" + c->value();
    }
    return s;
}

}  // namespace platform::net
