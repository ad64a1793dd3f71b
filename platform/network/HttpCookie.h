#pragma once
// One HTTP cookie (RFC 6265): made from a Set-Cookie header for the URL that sent it, and
// matched against the URLs it may be sent to.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/network/Url.h"

namespace platform::net {

class HttpCookie;
using HttpCookieRef = std::shared_ptr<const HttpCookie>;

class HttpCookie : public Object {
public:
    struct Properties {
        std::string name;
        std::string value;
        // Lower-case host. For a domain cookie (hostOnly false) it is shown with a leading "."
        // by domain(), as the platform does.
        std::string domain;
        std::string path = "/";
        std::optional<double> expires;  // absent: a session cookie
        bool secure = false;
        bool httpOnly = false;
        bool hostOnly = true;
        double created = 0;
    };
    // Null without a name or domain.
    static HttpCookieRef make(Properties p);

    // Every cookie the Set-Cookie fields of a response set for `url`. A dictionary value that
    // joins several Set-Cookie lines with ", " is split again (commas inside Expires dates are
    // kept). Malformed cookies and cookies for another domain are dropped; a cookie whose
    // expiry is past is returned too (it deletes a stored one).
    static std::vector<HttpCookieRef> cookiesWithResponseHeaderFields(const DictRef& headers, const Url& url,
                                                                      double now);
    static std::vector<HttpCookieRef> cookiesFromSetCookieLines(const std::vector<std::string>& lines, const Url& url,
                                                                double now);
    static HttpCookieRef parseSetCookie(std::string_view line, const Url& url, double now);
    // "a=1; b=2"
    static std::string requestHeaderValue(const std::vector<HttpCookieRef>& cookies);
    // Splits a joined Set-Cookie value into single cookies.
    static std::vector<std::string> splitSetCookieValue(std::string_view joined);

    const std::string& name() const noexcept { return p_.name; }
    const std::string& value() const noexcept { return p_.value; }
    // "example.com" for a host-only cookie, ".example.com" for a domain cookie.
    std::string domain() const;
    const std::string& path() const noexcept { return p_.path; }
    const std::optional<double>& expiresDate() const noexcept { return p_.expires; }
    bool isSessionOnly() const noexcept { return !p_.expires.has_value(); }
    bool isSecure() const noexcept { return p_.secure; }
    bool isHttpOnly() const noexcept { return p_.httpOnly; }
    bool isHostOnly() const noexcept { return p_.hostOnly; }
    const Properties& properties() const noexcept { return p_; }

    bool isExpired(double now) const { return p_.expires && *p_.expires <= now; }
    // Domain, path, secure and expiry rules for sending to `url`.
    bool matches(const Url& url, double now) const;
    // Same name, domain (as stored) and path: a later one replaces the earlier.
    bool sameIdentity(const HttpCookie& o) const;

    std::string className() const override { return "NSHTTPCookie"; }
    // Name and domain only: values can be session secrets.
    std::string description() const override;

private:
    explicit HttpCookie(Properties p) : p_(std::move(p)) {}
    Properties p_;
};

// RFC 6265 section 5.1.3 and 5.1.4.
bool cookieDomainMatches(std::string_view host, std::string_view domain);
bool cookiePathMatches(std::string_view requestPath, std::string_view cookiePath);
// The default path of a request path (section 5.1.4).
std::string cookieDefaultPath(std::string_view requestPath);

}  // namespace platform::net
