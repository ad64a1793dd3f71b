#include "platform/network/HttpCookieStorage.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"

namespace platform::net {

namespace {

constexpr const char* kFileName = "Cookies.txt";
constexpr const char* kHeader = "# cookies v1";

std::string escapeField(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescapeField(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

HttpCookieStorage& HttpCookieStorage::shared() {
    static HttpCookieStorage* storage = new HttpCookieStorage(FileUtil::join(Paths::cachesDirectory(), "Cookies"));
    return *storage;
}

HttpCookieStorage::HttpCookieStorage(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty()) file_ = FileUtil::join(folder_, kFileName);
    load();
}

void HttpCookieStorage::load() {
    if (file_.empty()) return;
    std::string text;
    if (!FileUtil::readFile(file_, text)) return;
    double now = Clock::now();
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) return;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            f.push_back(unescapeField(line.substr(start, tab - start)));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (f.size() != 9) continue;  // a damaged line loses only itself
        HttpCookie::Properties p;
        p.name = f[0];
        p.value = f[1];
        p.domain = f[2];
        p.path = f[3];
        char* end = nullptr;
        double exp = std::strtod(f[4].c_str(), &end);
        if (f[4].empty() || *end) continue;
        p.expires = exp;
        p.secure = f[5] == "1";
        p.httpOnly = f[6] == "1";
        p.hostOnly = f[7] == "1";
        p.created = std::strtod(f[8].c_str(), nullptr);
        auto c = HttpCookie::make(p);
        if (c && !c->isExpired(now)) cookies_.push_back(c);
    }
}

void HttpCookieStorage::saveLocked() {
    if (file_.empty()) return;
    std::string out = std::string(kHeader) + "\n";
    for (const auto& c : cookies_) {
        if (c->isSessionOnly()) continue;
        const auto& p = c->properties();
        char num[64];
        std::snprintf(num, sizeof num, "%.3f", *p.expires);
        char created[64];
        std::snprintf(created, sizeof created, "%.6f", p.created);
        out += escapeField(p.name) + "\t" + escapeField(p.value) + "\t" + escapeField(p.domain) + "\t" +
               escapeField(p.path) + "\t" + num + "\t" + (p.secure ? "1" : "0") + "\t" + (p.httpOnly ? "1" : "0") +
               "\t" + (p.hostOnly ? "1" : "0") + "\t" + created + "\n";
    }
    FileUtil::createDirectories(folder_, 0700);
    FileUtil::writeFileAtomically(file_, out, 0600);
}

void HttpCookieStorage::setCookie(const HttpCookieRef& cookie) {
    if (!cookie) return;
    std::lock_guard<std::mutex> lock(mutex_);
    bool persistentChange = !cookie->isSessionOnly();
    auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](const HttpCookieRef& c) { return c->sameIdentity(*cookie); });
    HttpCookieRef stored = cookie;
    if (it != cookies_.end()) {
        persistentChange = persistentChange || !(*it)->isSessionOnly();
        // A replacement keeps the creation time of the cookie it replaces (RFC 6265 5.3 step 11).
        auto p = cookie->properties();
        p.created = (*it)->properties().created;
        stored = HttpCookie::make(p);
        cookies_.erase(it);
    }
    if (!cookie->isExpired(Clock::now())) cookies_.push_back(stored);
    if (persistentChange) saveLocked();
}

void HttpCookieStorage::setCookies(const std::vector<HttpCookieRef>& cookies, const Url& url) {
    auto host = url.host();
    if (!host) return;
    for (const auto& c : cookies) {
        if (!c) continue;
        const auto& p = c->properties();
        bool allowed = p.hostOnly ? cookieDomainMatches(*host, p.domain) && host->size() == p.domain.size()
                                  : cookieDomainMatches(*host, p.domain);
        if (allowed) setCookie(c);
    }
}

void HttpCookieStorage::deleteCookie(const HttpCookie& cookie) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](const HttpCookieRef& c) { return c->sameIdentity(cookie); });
    if (it == cookies_.end()) return;
    bool persistent = !(*it)->isSessionOnly();
    cookies_.erase(it);
    if (persistent) saveLocked();
}

void HttpCookieStorage::removeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    cookies_.clear();
    saveLocked();
}

std::vector<HttpCookieRef> HttpCookieStorage::cookiesForUrl(const Url& url) const {
    double now = Clock::now();
    std::vector<HttpCookieRef> out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& c : cookies_)
            if (c->matches(url, now)) out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(), [](const HttpCookieRef& a, const HttpCookieRef& b) {
        if (a->path().size() != b->path().size()) return a->path().size() > b->path().size();
        return a->properties().created < b->properties().created;
    });
    return out;
}

std::vector<HttpCookieRef> HttpCookieStorage::cookies() const {
    double now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HttpCookieRef> out;
    for (const auto& c : cookies_)
        if (!c->isExpired(now)) out.push_back(c);
    return out;
}

}  // namespace platform::net
