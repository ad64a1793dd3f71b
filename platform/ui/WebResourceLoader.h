#pragma once
// How a web view fetches what a page names: the page itself when it is loaded by address, and
// its pictures. Loaders are registered per URL scheme, process-wide, by the layer that owns
// the network (the HTTP client installs one for "http" and "https"; the application adds its
// own schemes). "data:" addresses need no loader: they are decoded here.
//
// A loader answers each load exactly once, on the main run loop, with the bytes or an error.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace platform::ui {

// The request a web view loads (what NSURLRequest carries for it).
struct WebRequest {
    enum class CachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };

    WebRequest() = default;
    WebRequest(std::string u, std::string m = "GET", std::string b = {})
        : url(std::move(u)), method(std::move(m)), body(std::move(b)) {}
    std::string url;
    std::string method = "GET";
    std::string body;
    // ReloadIgnoringLocalCacheData: the page is fetched anew, never answered from a cache.
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
    // Seconds without progress before the load fails; 0 leaves the loader's own.
    double timeoutInterval = 0;
};

// What a load brings back.
struct WebResource {
    std::string url;               // the address finally answered (after redirects)
    std::string data;              // the body as sent
    std::string mimeType;          // "text/html", "image/png"; may be empty
    std::string textEncodingName;  // the charset the server named; may be empty
};

class WebResourceLoader {
public:
    using Completion = std::function<void(WebResource resource, ErrorRef error)>;
    // Asked on the main run loop before a page load follows a redirect, with the next hop's
    // request (its method and body as the redirect leaves them): true follows it; false stops
    // the load there, the hop is never fetched and `done` is not called.
    using RedirectHandler = std::function<bool(const WebRequest& hop)>;

    virtual ~WebResourceLoader() = default;
    // Starts loading `url`; `done` runs once on the main run loop. `maxBytes` bounds the body
    // (0: no bound): a longer body ends the load with an error instead of its data.
    virtual void load(const std::string& url, size_t maxBytes, Completion done) = 0;
    // A page: the request as given (method, body), each redirect put to `redirect` first. The
    // resource's address is the last one followed, with its fragment (or the fragment of the
    // address before it when it has none, as browsers keep it). By default a plain load of the
    // address, for loaders that know neither bodies nor redirects.
    virtual void loadPage(const WebRequest& request, size_t maxBytes, const RedirectHandler& redirect, Completion done);
};

class WebResourceLoading {
public:
    // The loader for a scheme (lower case, no colon); null removes it.
    static void registerLoader(const std::string& scheme, std::shared_ptr<WebResourceLoader> loader);
    // The loader for the URL's scheme, or null.
    static std::shared_ptr<WebResourceLoader> loaderForURL(const std::string& url);
    // Drops every registered loader (tests start from none).
    static void removeAllLoadersForTesting();

    // A "data:" address decoded (base64 or percent-encoded; the media type's charset kept);
    // empty when the address is not a well-formed data URL.
    static std::optional<WebResource> decodeDataURL(const std::string& url);
    // Bytes in a text encoding (an IANA name) as UTF-8 text. An empty or unknown name reads
    // UTF-8; bytes that do not belong to the encoding become U+FFFD.
    static std::string decodeText(const std::string& data, const std::string& textEncodingName);
};

// NSURLErrorUnsupportedURL: no loader answers the address.
inline constexpr long kURLErrorUnsupportedURL = -1002;
// NSURLErrorDataLengthExceedsMaximum: a body larger than the load allows.
inline constexpr long kURLErrorDataLengthExceedsMaximum = -1103;

}  // namespace platform::ui
