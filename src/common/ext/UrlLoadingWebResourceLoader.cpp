/*
 * Implements the loader declared in the header. load wraps the caller's completion in a
 * WebLoadClient, parses the address and asks the URL loading layer for a protocol that reports to
 * that client. Data callbacks append to one string, finish hands those bytes on with the requested
 * address, and failure passes the protocol's error. Every path ends in answer, which empties the
 * completion before calling it, so later callbacks find nothing to call. When no protocol starts,
 * the unsupported-URL answer is posted to the main run loop instead of being given inline.
 */
#include "src/common/ext/UrlLoadingWebResourceLoader.h"

#include "platform/foundation/RunLoop.h"
#include "platform/network/Url.h"
#include "platform/network/UrlProtocol.h"

namespace common::ext {

namespace {

// Shared by the size, unsupported-address and unknown-failure answers, all in the URL error
// domain.
platform::ErrorRef loaderError(long code, std::string description) {
    return platform::Error::make(platform::kURLErrorDomain, code, std::move(description));
}

// One load: gathers the protocol's bytes and answers once. It keeps its protocol until then.
class WebLoadClient : public platform::net::UrlProtocolClient {
public:
    // A maxBytes of zero means no limit; see protocolDidLoadData.
    WebLoadClient(std::string url, size_t maxBytes, platform::ui::WebResourceLoader::Completion done)
        : url_(std::move(url)), maxBytes_(maxBytes), done_(std::move(done)) {}

    // True until answer has run, since answer empties done_.
    bool pending() const noexcept { return static_cast<bool>(done_); }
    void setProtocol(std::shared_ptr<platform::net::UrlProtocol> protocol) { protocol_ = std::move(protocol); }

    void protocolDidLoadData(platform::net::UrlProtocol& protocol, const std::string& data) override {
        if (!done_) return;
        data_ += data;
        // Example: with maxBytes 100, chunks of 60 and 60 make 120 bytes, so the second chunk
        // fails the load; a body of exactly 100 passes.
        if (maxBytes_ == 0 || data_.size() <= maxBytes_) return;
        // Stops further delivery; any callback that still arrives meets the emptied done_ and is
        // dropped.
        protocol.stopLoading();
        answer({}, loaderError(platform::ui::kURLErrorDataLengthExceedsMaximum, "resource exceeds maximum size"));
    }
    // After an earlier answer this still runs, but answer returns at once.
    void protocolDidFinishLoading(platform::net::UrlProtocol&) override {
        platform::ui::WebResource resource;
        resource.url = url_;
        resource.data = std::move(data_);
        answer(std::move(resource), nullptr);
    }
    void protocolDidFailWithError(platform::net::UrlProtocol&, const platform::ErrorRef& error) override {
        // A null error from the protocol becomes a generic error with code -1, so the caller is
        // never handed a failure without an error.
        answer({}, error ? error : loaderError(-1, "unknown error"));
    }

    void answer(platform::ui::WebResource resource, platform::ErrorRef error) {
        if (!done_) return;
        // done_ is moved out and nulled before the call, so a callback re-entered from inside done
        // returns early.
        auto done = std::move(done_);
        done_ = nullptr;
        // Drops the client's hold on its protocol, ending the mutual hold described in load.
        protocol_.reset();
        done(std::move(resource), std::move(error));
    }

private:
    std::string url_;
    size_t maxBytes_;
    platform::ui::WebResourceLoader::Completion done_;
    std::string data_;
    std::shared_ptr<platform::net::UrlProtocol> protocol_;
};

}  // namespace

// Each call registers a new loader instance for the scheme.
void UrlLoadingWebResourceLoader::install(const std::string& scheme) {
    platform::ui::WebResourceLoading::registerLoader(scheme, std::make_shared<UrlLoadingWebResourceLoader>());
}

void UrlLoadingWebResourceLoader::load(const std::string& url, size_t maxBytes, Completion done) {
    auto client = std::make_shared<WebLoadClient>(url, maxBytes, std::move(done));
    const std::optional<platform::net::Url> parsed = platform::net::Url::parse(url);
    // A parse failure and a refused start both lead to the unsupported-URL answer below.
    auto protocol = parsed ? platform::net::UrlLoading::startLoading(*parsed, client) : nullptr;
    if (!protocol) {
        // The posted closure holds the client until it runs, so the answer arrives after load has
        // returned.
        platform::RunLoop::main().post(
            [client] { client->answer({}, loaderError(platform::ui::kURLErrorUnsupportedURL, "unsupported URL")); });
        return;
    }
    // The client and its protocol hold each other until the answer; one given inline needs no hold.
    if (client->pending()) client->setProtocol(std::move(protocol));
}

}  // namespace common::ext
