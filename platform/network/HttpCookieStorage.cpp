/*
 * Keeps the cookie jar in memory, loads persistent cookies from the storage's file when
 * constructed, and hands a snapshot of the whole jar to the file writer after a change. Mutations
 * take mutex_, go through storeLocked() or erase directly, then call saveLocked(), which only
 * schedules a write. Lookups copy matching cookies out under the lock.
 */
#include "platform/network/HttpCookieStorage.h"

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Paths.h"
#include "platform/network/HttpCookieFile.h"

namespace platform::net {

namespace {

constexpr const char* kFileName = "Cookies.txt";
constexpr double kExitFlushSeconds = 5;

bool olderCookie(const HttpCookieRef& a, const HttpCookieRef& b) {
    return a->properties().created < b->properties().created;
}

bool fitsCookieSize(const HttpCookie& c) {
    return c.name().size() + c.value().size() <= HttpCookieStorage::kMaxCookieBytes;
}

}  // namespace

HttpCookieStorage& HttpCookieStorage::shared() {
    // The lambda runs once under the language's thread-safe initialisation of function statics, so
    // the storage is built and the exit hook registered once.
    static HttpCookieStorage& storage = []() -> HttpCookieStorage& {
        static NoDestructor<HttpCookieStorage> made(FileUtil::join(Paths::cachesDirectory(), "Cookies"));
        // Never destroyed (requests may use it until the end), so a change made just before the
        // process exits is written at exit.
        std::atexit([] { (void)shared().flush(kExitFlushSeconds); });
        return *made;
    }();
    return storage;
}

HttpCookieStorage::HttpCookieStorage(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty()) {
        file_ = FileUtil::join(folder_, kFileName);
        writer_ = std::make_unique<HttpCookieFileWriter>(folder_, file_);
    }
    // load() runs before any other thread can see this object, and storeLocked() there schedules
    // no save, so loading does not rewrite the file.
    load();
}

HttpCookieStorage::~HttpCookieStorage() = default;

void HttpCookieStorage::load() {
    if (file_.empty()) return;
    std::string text;
    if (!FileUtil::readFile(file_, text)) return;
    std::vector<HttpCookieRef> loaded = cookiesFromFileText(text, Clock::now());
    platform::MutexLock lock(mutex_);
    for (const auto& c : loaded) storeLocked(c);
}

void HttpCookieStorage::saveLocked() {
    mutex_.assertHeld();
    // schedule() takes its argument by value, so the writer gets its own copy of the pointer list
    // and later changes to cookies_ leave it as it was.
    if (writer_) writer_->schedule(cookies_);
}

bool HttpCookieStorage::flush(double timeoutSeconds) { return !writer_ || writer_->flush(timeoutSeconds); }

uint64_t HttpCookieStorage::fileWriteCountForTesting() { return writer_ ? writer_->writeCountForTesting() : 0; }

bool HttpCookieStorage::storeLocked(const HttpCookieRef& cookie) {
    mutex_.assertHeld();
    if (!fitsCookieSize(*cookie)) return false;
    // persistentChange is what an expired cookie returns: it is set for any cookie with an expiry,
    // and also when the cookie it replaces had one.
    bool persistentChange = !cookie->isSessionOnly();
    auto it = std::find_if(cookies_.begin(), cookies_.end(),
                           [&](const HttpCookieRef& c) { return c->sameIdentity(*cookie); });
    HttpCookieRef stored = cookie;
    if (it != cookies_.end()) {
        persistentChange = persistentChange || !(*it)->isSessionOnly();
        // A replacement keeps the creation time of the cookie it replaces (RFC 6265 5.3 step 11).
        auto p = cookie->properties();
        p.created = (*it)->properties().created;
        stored = HttpCookie::make(p);
        cookies_.erase(it);
    }
    // An expired cookie only removes the one it replaces; it is not stored itself.
    if (cookie->isExpired(Clock::now())) return persistentChange;
    cookies_.push_back(stored);
    enforceLimitsLocked(stored->properties().domain);
    return true;
}

// Past a limit, expired cookies go first, then the oldest of the domain, then the oldest of all.
void HttpCookieStorage::enforceLimitsLocked(const std::string& domain) {
    mutex_.assertHeld();
    const auto sameDomain = [&](const HttpCookieRef& c) { return c->properties().domain == domain; };
    // Domains are compared as stored, without the leading dot, so host-only and domain cookies of
    // one host share one per-domain count.
    const bool overDomain = size_t(std::count_if(cookies_.begin(), cookies_.end(), sameDomain)) > kMaxCookiesPerDomain;
    if (!overDomain && cookies_.size() <= kMaxCookies) return;
    const double now = Clock::now();
    // Expired cookies are removed first: 51 cookies for one domain, one of them expired, end at 50
    // with no live cookie lost.
    std::erase_if(cookies_, [&](const HttpCookieRef& c) { return c->isExpired(now); });
    while (size_t(std::count_if(cookies_.begin(), cookies_.end(), sameDomain)) > kMaxCookiesPerDomain) {
        auto oldest = cookies_.end();
        for (auto it = cookies_.begin(); it != cookies_.end(); ++it)
            if (sameDomain(*it) && (oldest == cookies_.end() || olderCookie(*it, *oldest))) oldest = it;
        cookies_.erase(oldest);
    }
    while (cookies_.size() > kMaxCookies)
        cookies_.erase(std::min_element(cookies_.begin(), cookies_.end(), olderCookie));
}

void HttpCookieStorage::setCookie(const HttpCookieRef& cookie) {
    if (!cookie) return;
    platform::MutexLock lock(mutex_);
    if (storeLocked(cookie)) saveLocked();
}

void HttpCookieStorage::setCookies(const std::vector<HttpCookieRef>& cookies, const Url& url) {
    auto host = url.host();
    if (!host) return;
    platform::MutexLock lock(mutex_);
    bool changed = false;
    for (const auto& c : cookies) {
        if (!c) continue;
        const auto& p = c->properties();
        // With equal length, a domain match means the host equals the cookie's domain, so a
        // host-only cookie is accepted only from that exact host; a domain cookie also from its
        // subdomains.
        bool allowed = p.hostOnly ? cookieDomainMatches(*host, p.domain) && host->size() == p.domain.size()
                                  : cookieDomainMatches(*host, p.domain);
        if (allowed && storeLocked(c)) changed = true;
    }
    if (changed) saveLocked();
}

void HttpCookieStorage::deleteCookie(const HttpCookie& cookie) {
    platform::MutexLock lock(mutex_);
    auto it =
        std::find_if(cookies_.begin(), cookies_.end(), [&](const HttpCookieRef& c) { return c->sameIdentity(cookie); });
    if (it == cookies_.end()) return;
    bool persistent = !(*it)->isSessionOnly();
    cookies_.erase(it);
    // Removing a session cookie leaves the file's contents as they were, so no write is scheduled.
    if (persistent) saveLocked();
}

void HttpCookieStorage::removeAll() {
    platform::MutexLock lock(mutex_);
    cookies_.clear();
    saveLocked();
}

std::vector<HttpCookieRef> HttpCookieStorage::cookiesForUrl(const Url& url) const {
    double now = Clock::now();
    std::vector<HttpCookieRef> out;
    {
        platform::MutexLock lock(mutex_);
        for (const auto& c : cookies_)
            if (c->matches(url, now)) out.push_back(c);
    }
    // Sorting runs after the lock is released: a cookie with path "/a/b" comes before one with
    // "/", and among equal path lengths the earlier created one leads.
    std::stable_sort(out.begin(), out.end(), [](const HttpCookieRef& a, const HttpCookieRef& b) {
        if (a->path().size() != b->path().size()) return a->path().size() > b->path().size();
        return olderCookie(a, b);
    });
    return out;
}

std::vector<HttpCookieRef> HttpCookieStorage::cookies() const {
    double now = Clock::now();
    platform::MutexLock lock(mutex_);
    std::vector<HttpCookieRef> out;
    for (const auto& c : cookies_)
        if (!c->isExpired(now)) out.push_back(c);
    return out;
}

}  // namespace platform::net
