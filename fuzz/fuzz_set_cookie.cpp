// Set-Cookie fields arrive from any server: every field must parse or be refused cleanly, a
// cookie must never be set for a domain its URL does not belong to, and what the cookie file
// keeps must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/network/HttpCookie.h"
#include "platform/network/HttpCookieFile.h"
#include "platform/network/Url.h"

using namespace platform::net;

namespace {
constexpr double kNow = 1700000000.0;

bool sameCookie(const HttpCookie& a, const HttpCookie& b) {
    const auto &p = a.properties(), &q = b.properties();
    return p.name == q.name && p.value == q.value && p.domain == q.domain && p.path == q.path && p.secure == q.secure &&
           p.httpOnly == q.httpOnly && p.hostOnly == q.hostOnly;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Url from = *Url::parse("https://www.example.co.uk/a/b");
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<HttpCookieRef> cookies;
    for (const std::string& line : HttpCookie::splitSetCookieValue(text)) {
        HttpCookieRef c = HttpCookie::parseSetCookie(line, from, kNow);
        if (!c) continue;
        if (!cookieDomainMatches("www.example.co.uk", c->properties().domain)) abort();
        if (c->properties().domain == "co.uk" || c->properties().domain == "uk") abort();
        (void)c->matches(from, kNow);
        cookies.push_back(c);
    }
    (void)HttpCookie::requestHeaderValue(cookies);

    std::vector<HttpCookieRef> persistent;
    for (const auto& c : cookies)
        if (!c->isSessionOnly() && !c->isExpired(kNow) && *c->expiresDate() < 1e15) persistent.push_back(c);
    const std::vector<HttpCookieRef> back = cookiesFromFileText(cookieFileText(persistent), kNow);
    if (back.size() != persistent.size()) abort();
    for (size_t i = 0; i < back.size(); ++i)
        if (!sameCookie(*back[i], *persistent[i])) abort();
    return 0;
}
