#pragma once
// Cookie storage: session cookies in memory, persistent ones (with an expiry) also in a file in
// the storage's folder (owner-only, replaced atomically, reloaded when the storage is made
// again). Each change is saved once, by a writer thread, so callers on the network thread never
// wait for the disk. The jar keeps the limits browsers apply: a cookie whose name and value
// exceed 4,096 bytes is refused, and past 50 cookies for one domain or 3,000 in all the oldest
// go first. Safe to use from any thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/network/HttpCookie.h"

namespace platform::net {

class HttpCookieFileWriter;

class HttpCookieStorage {
public:
    static constexpr size_t kMaxCookieBytes = 4096;
    static constexpr size_t kMaxCookiesPerDomain = 50;
    static constexpr size_t kMaxCookies = 3000;

    // The process-wide storage in the application's data folder ("Cookies" under the caches
    // folder).
    static HttpCookieStorage& shared();

    // `folder` empty: memory only. The folder is created when the first persistent cookie is
    // saved.
    explicit HttpCookieStorage(std::string folder);
    // Writes what is still pending.
    ~HttpCookieStorage();
    HttpCookieStorage(const HttpCookieStorage&) = delete;
    HttpCookieStorage& operator=(const HttpCookieStorage&) = delete;

    // setCookie: replaces a cookie with the same name, domain and path; an expired one only
    // deletes it.
    void setCookie(const HttpCookieRef& cookie);
    // setCookies:forURL:mainDocumentURL: — each cookie that may be set from `url`, saved once.
    void setCookies(const std::vector<HttpCookieRef>& cookies, const Url& url);
    void deleteCookie(const HttpCookie& cookie);
    void removeAll();
    // Cookies to send to `url`: longer paths first, then older first.
    std::vector<HttpCookieRef> cookiesForUrl(const Url& url) const;
    std::vector<HttpCookieRef> cookies() const;

    // Waits until every change so far is in the file; false when that took longer than the
    // time-out.
    [[nodiscard]] bool flush(double timeoutSeconds);

    const std::string& filePath() const noexcept { return file_; }
    // Cookie files written so far.
    uint64_t fileWriteCountForTesting();

private:
    void load();
    // Stores one cookie; true when the file's contents changed.
    bool storeLocked(const HttpCookieRef& cookie) REQUIRES(mutex_);
    void enforceLimitsLocked(const std::string& domain) REQUIRES(mutex_);
    void saveLocked() REQUIRES(mutex_);

    mutable platform::Mutex mutex_;
    std::string folder_, file_;
    std::vector<HttpCookieRef> cookies_ GUARDED_BY(mutex_);
    std::unique_ptr<HttpCookieFileWriter> writer_;  // none for a memory-only storage
};

}  // namespace platform::net
