#include "src/common/ext/HttpWebResourceLoader.h"

#include "platform/foundation/RunLoop.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpRequest.h"

namespace common::http {

namespace {

constexpr long kWebLoaderBadURL = -1000;

platform::ErrorRef webLoaderError(long code, std::string description) {
    return platform::Error::make(platform::kURLErrorDomain, code, std::move(description));
}

std::string webLoaderHeader(const platform::DictRef& headers, std::string_view name) {
    if (!headers) return {};
    platform::Value v = headers->get(name);
    return v.isString() ? v.str() : std::string();
}

// One answer per load, whichever of the request's callbacks comes first.
struct WebLoad {
    platform::ui::WebResourceLoader::Completion done;
    size_t maxBytes = 0;
    bool answered = false;

    void answer(platform::ui::WebResource resource, platform::ErrorRef error) {
        if (answered) return;
        answered = true;
        auto callback = std::move(done);
        done = nullptr;
        callback(std::move(resource), std::move(error));
    }
    bool tooLarge(unsigned long long bytes) const { return maxBytes > 0 && bytes > maxBytes; }
    void answerTooLarge() {
        answer({}, webLoaderError(platform::ui::kURLErrorDataLengthExceedsMaximum, "resource exceeds maximum size"));
    }
};

}  // namespace

std::shared_ptr<HttpWebResourceLoader> HttpWebResourceLoader::create(std::shared_ptr<HttpCacheDelegate> cache) {
    return std::make_shared<HttpWebResourceLoader>(std::move(cache));
}

HttpWebResourceLoader::HttpWebResourceLoader(std::shared_ptr<HttpCacheDelegate> cache)
    : cache_(cache ? std::move(cache) : HttpDownloadCache::sharedCache()) {}

void HttpWebResourceLoader::install(std::shared_ptr<HttpCacheDelegate> cache) {
    auto loader = create(std::move(cache));
    platform::ui::WebResourceLoading::registerLoader("http", loader);
    platform::ui::WebResourceLoading::registerLoader("https", loader);
}

void HttpWebResourceLoader::load(const std::string& url, size_t maxBytes, Completion done) {
    auto state = std::make_shared<WebLoad>();
    state->done = std::move(done);
    state->maxBytes = maxBytes;
    auto parsed = platform::net::Url::parse(url);
    if (!parsed) {
        platform::RunLoop::main().post([state] { state->answer({}, webLoaderError(kWebLoaderBadURL, "bad URL")); });
        return;
    }
    auto request = HttpRequest::requestWithURL(parsed, cache_);
    std::weak_ptr<HttpRequest> weak = request;
    request->setHeadersReceivedBlock([state, weak](const platform::DictRef&) {
        auto r = weak.lock();
        if (!r || !state->tooLarge(r->contentLength())) return;
        state->answerTooLarge();
        r->cancel();
    });
    request->setCompletionBlock([state, weak, url] {
        auto r = weak.lock();
        if (!r) return;
        platform::ui::WebResource resource;
        resource.data = r->responseData().value_or(std::string());
        if (state->tooLarge(resource.data.size())) {
            state->answerTooLarge();
            return;
        }
        auto finalURL = r->url();
        resource.url = finalURL ? finalURL->absoluteString() : url;
        HttpRequest::parseMimeType(&resource.mimeType, &resource.textEncodingName,
                                   webLoaderHeader(r->responseHeaders(), "Content-Type"));
        state->answer(std::move(resource), nullptr);
    });
    request->setFailedBlock([state, weak] {
        auto r = weak.lock();
        auto error = r ? r->error() : nullptr;
        state->answer({}, error ? error : webLoaderError(-1, "unknown error"));
    });
    request->startAsynchronous();
}

}  // namespace common::http
