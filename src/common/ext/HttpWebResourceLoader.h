#pragma once
// What web views name over the network: pages and pictures loaded by the HTTP client through
// a download cache (the shared one unless another is given), so that a picture shown once
// comes from disk the next time. Answers arrive on the main run loop, like every request's.
//
// The UI layer cannot reach the HTTP client; start-up (or a test) installs this loader for
// the "http" and "https" schemes.
#include <memory>
#include <string>

#include "platform/ui/WebResourceLoader.h"

namespace common::http {

class HttpCacheDelegate;

class HttpWebResourceLoader : public platform::ui::WebResourceLoader {
public:
    // A null cache: the shared download cache.
    static std::shared_ptr<HttpWebResourceLoader> create(std::shared_ptr<HttpCacheDelegate> cache = nullptr);
    // Registers a loader over the cache for "http" and "https".
    static void install(std::shared_ptr<HttpCacheDelegate> cache = nullptr);

    // A body past `maxBytes` (by its announced length, or once received) ends the load with
    // NSURLErrorDataLengthExceedsMaximum; an address that does not parse with
    // NSURLErrorBadURL. Any HTTP status answers with its body, as a browser shows error pages.
    // Redirects are followed as they come.
    void load(const std::string& url, size_t maxBytes, Completion done) override;
    // As load, with the page's method and body (a body goes out as a form,
    // "application/x-www-form-urlencoded"), its time-out when it names one, and no cache at all
    // when it reloads ignoring local data; each redirect is offered to `redirect` before the
    // request follows it (a 301, 302 or 303 after a POST leaves as a GET, as browsers send it).
    void loadPage(const platform::ui::WebRequest& page, size_t maxBytes, const RedirectHandler& redirect,
                  Completion done) override;

    explicit HttpWebResourceLoader(std::shared_ptr<HttpCacheDelegate> cache);

private:
    std::shared_ptr<HttpCacheDelegate> cache_;
};

}  // namespace common::http
