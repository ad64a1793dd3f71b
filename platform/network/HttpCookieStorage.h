#pragma once
// Cookie storage: session cookies in memory, persistent ones (with an expiry) also in a file in
// the storage's folder (owner-only, replaced atomically, reloaded when the storage is made
// again). Safe to use from any thread.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/network/HttpCookie.h"

namespace platform::net {

class HttpCookieStorage {
public:
    // The process-wide storage in the application's data folder ("Cookies" under the caches
    // folder).
    static HttpCookieStorage& shared();

    // `folder` empty: memory only. The folder is created when the first persistent cookie is
    // saved.
    explicit HttpCookieStorage(std::string folder);
    HttpCookieStorage(const HttpCookieStorage&) = delete;
    HttpCookieStorage& operator=(const HttpCookieStorage&) = delete;

    // setCookie: replaces a cookie with the same name, domain and path; an expired one only
    // deletes it.
    void setCookie(const HttpCookieRef& cookie);
    // setCookies:forURL:mainDocumentURL: — each cookie that may be set from `url`.
    void setCookies(const std::vector<HttpCookieRef>& cookies, const Url& url);
    void deleteCookie(const HttpCookie& cookie);
    void removeAll();
    // Cookies to send to `url`: longer paths first, then older first.
    std::vector<HttpCookieRef> cookiesForUrl(const Url& url) const;
    std::vector<HttpCookieRef> cookies() const;

    const std::string& filePath() const noexcept { return file_; }

private:
    void load();
    void saveLocked();

    mutable std::mutex mutex_;
    std::string folder_, file_;
    std::vector<HttpCookieRef> cookies_;
};

}  // namespace platform::net
