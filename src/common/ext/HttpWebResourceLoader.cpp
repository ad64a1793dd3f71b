/*
 * Answers web-view loads over the HTTP client. Each load keeps its own WebLoad state, shared by
 * the request's header, completion and failure blocks and by an optional redirect delegate.
 * Whichever block reaches WebLoad::answer first delivers the one result; later calls are ignored.
 * A refused redirect drops the load without any answer.
 */
#include "src/common/ext/HttpWebResourceLoader.h"

#include "platform/foundation/RunLoop.h"
#include "platform/network/Url.h"
#include "platform/ui/WebURL.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestDelegate.h"

namespace common::http {

namespace {

// The error code given for an address that does not parse.
constexpr long kWebLoaderBadURL = -1000;

platform::ErrorRef webLoaderError(long code, std::string description) {
    return platform::Error::make(platform::kURLErrorDomain, code, std::move(description));
}

// Returns an empty string for a null dictionary or a value that is not a string.
std::string webLoaderHeader(const platform::DictRef& headers, std::string_view name) {
    if (!headers) return {};
    platform::Value v = headers->get(name);
    return v.isString() ? v.str() : std::string();
}

// One answer per load, whichever of the request's callbacks comes first.
struct WebLoad {
    platform::ui::WebResourceLoader::Completion done;
    // Zero means no limit: tooLarge is false for any size then.
    size_t maxBytes = 0;
    bool answered = false;
    // The address of the last hop followed, as offered (fragment included).
    std::string address;

    // Marks itself answered and moves the callback out before calling it, so an answer given from
    // inside the callback is ignored.
    void answer(platform::ui::WebResource resource, platform::ErrorRef error) {
        if (answered) return;
        answered = true;
        auto callback = std::move(done);
        done = nullptr;
        callback(std::move(resource), std::move(error));
    }
    // Refused at a redirect: nothing more is answered.
    void drop() {
        // Marks the load answered and drops the callback without calling it, so no block answers
        // afterwards.
        answered = true;
        done = nullptr;
    }
    // With maxBytes 1000, a length of 1000 passes and 1001 is too large.
    bool tooLarge(unsigned long long bytes) const { return maxBytes > 0 && bytes > maxBytes; }
    void answerTooLarge() {
        answer({}, webLoaderError(platform::ui::kURLErrorDataLengthExceedsMaximum, "resource exceeds maximum size"));
    }
};

// Offers each redirect of a page load to the web view before the request follows it.
class WebLoaderRedirects final : public platform::Object, public HttpRedirectDelegate {
public:
    WebLoaderRedirects(std::shared_ptr<WebLoad> load, platform::ui::WebResourceLoader::RedirectHandler offer)
        : load_(std::move(load)), offer_(std::move(offer)) {}

    // The hop keeps the fragment of the current address, the request's method, and any post body.
    // If the handler refuses, the load is dropped and the request cancelled. If it accepts, the
    // hop's address becomes the current one before the request follows the new URL.
    void requestWillRedirectToURL(HttpRequest& request, const platform::net::Url& newURL) override {
        platform::ui::WebRequest hop{platform::ui::web_url::keepingFragment(newURL.absoluteString(), load_->address),
                                     request.requestMethod()};
        if (auto body = request.postBody()) hop.body = *body;
        if (!offer_(hop)) {
            load_->drop();
            request.clearDelegatesAndCancel();
            return;
        }
        load_->address = hop.url;
        request.redirectToURL(newURL);
    }
    std::string className() const override { return "WebLoaderRedirects"; }

private:
    std::shared_ptr<WebLoad> load_;
    platform::ui::WebResourceLoader::RedirectHandler offer_;
};

// The request's blocks answer the load; they also keep the redirect delegate (which the
// request holds weakly) for as long as the load runs.
void webLoaderSetBlocks(const HttpRequestRef& request, const std::shared_ptr<WebLoad>& state,
                        const platform::ObjectRef& redirects) {
    // The blocks live on the request itself, so they hold it only weakly and do nothing once it is
    // gone.
    std::weak_ptr<HttpRequest> weak = request;
    // Ends the load early when the announced content length is past the limit; the cancel that
    // follows is not answered again, because the load is already answered.
    request->setHeadersReceivedBlock([state, weak](const platform::DictRef&) {
        auto r = weak.lock();
        if (!r || !state->tooLarge(r->contentLength())) return;
        state->answerTooLarge();
        r->cancel();
    });
    request->setCompletionBlock([state, weak, redirects] {
        auto r = weak.lock();
        if (!r) return;
        platform::ui::WebResource resource;
        resource.data = r->responseData().value_or(std::string());
        // Checks the received data as well, for responses that announced no length, or a smaller
        // one.
        if (state->tooLarge(resource.data.size())) {
            state->answerTooLarge();
            return;
        }
        auto finalURL = r->url();
        // Uses the request's final URL with the current address's fragment kept; without a URL it
        // uses the current address as it stands.
        resource.url = finalURL ? platform::ui::web_url::keepingFragment(finalURL->absoluteString(), state->address)
                                : state->address;
        HttpRequest::parseMimeType(&resource.mimeType, &resource.textEncodingName,
                                   webLoaderHeader(r->responseHeaders(), "Content-Type"));
        state->answer(std::move(resource), nullptr);
    });
    request->setFailedBlock([state, weak, redirects] {
        auto r = weak.lock();
        auto error = r ? r->error() : nullptr;
        // Falls back to code -1 when the request is gone or carries no error.
        state->answer({}, error ? error : webLoaderError(-1, "unknown error"));
    });
}

}  // namespace

std::shared_ptr<HttpWebResourceLoader> HttpWebResourceLoader::create(std::shared_ptr<HttpCacheDelegate> cache) {
    return std::make_shared<HttpWebResourceLoader>(std::move(cache));
}

// A null cache becomes the shared download cache.
HttpWebResourceLoader::HttpWebResourceLoader(std::shared_ptr<HttpCacheDelegate> cache)
    : cache_(cache ? std::move(cache) : HttpDownloadCache::sharedCache()) {}

void HttpWebResourceLoader::install(std::shared_ptr<HttpCacheDelegate> cache) {
    auto loader = create(std::move(cache));
    platform::ui::WebResourceLoading::registerLoader("http", loader);
    platform::ui::WebResourceLoading::registerLoader("https", loader);
}

// With no redirect handler, no delegate is set and the request follows redirects itself.
void HttpWebResourceLoader::load(const std::string& url, size_t maxBytes, Completion done) {
    loadPage(platform::ui::WebRequest{url}, maxBytes, nullptr, std::move(done));
}

void HttpWebResourceLoader::loadPage(const platform::ui::WebRequest& page, size_t maxBytes,
                                     const RedirectHandler& redirect, Completion done) {
    auto state = std::make_shared<WebLoad>();
    state->done = std::move(done);
    state->maxBytes = maxBytes;
    state->address = page.url;
    auto parsed = platform::net::Url::parse(page.url);
    // The bad-URL answer is posted to the main run loop, so done is never called from inside
    // loadPage.
    if (!parsed) {
        platform::RunLoop::main().post([state] { state->answer({}, webLoaderError(kWebLoaderBadURL, "bad URL")); });
        return;
    }
    auto request = HttpRequest::requestWithURL(parsed, cache_);
    // Reloading while ignoring local data removes the cache from this request alone.
    if (page.cachePolicy == platform::ui::WebRequest::CachePolicy::ReloadIgnoringLocalCacheData)
        request->setDownloadCache(nullptr);
    // A time-out of zero or less keeps the request's own time-out.
    if (page.timeoutInterval > 0) request->setTimeOutSeconds(page.timeoutInterval);
    request->setRequestMethod(page.method);
    if (!page.body.empty()) {
        request->appendPostData(page.body);
        request->addRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    }
    // Stays null without a handler; the completion and failure blocks hold it so the weakly held
    // delegate lives as long as the load.
    platform::ObjectRef redirects;
    if (redirect) redirects = std::make_shared<WebLoaderRedirects>(state, redirect);
    request->setDelegate(redirects);
    webLoaderSetBlocks(request, state, redirects);
    request->startAsynchronous();
}

}  // namespace common::http
