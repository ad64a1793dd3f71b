#pragma once
// Signs a request (prepare) and sends it through the HTTP client without waiting; the outcome
// reaches the delegate on the main run loop (OAuth1Fetcher says which selector). The fetcher
// keeps itself alive from start() until the outcome or cancel(). Single use.
#include <memory>

#include "src/common/http/HttpRequest.h"
#include "src/sns/sharing/oauth/OAuth1Fetcher.h"

namespace sns::sharing::oauth {

class OAuth1AsynchronousDataFetcher;
using OAuth1AsynchronousDataFetcherRef = std::shared_ptr<OAuth1AsynchronousDataFetcher>;

class OAuth1AsynchronousDataFetcher final : public OAuth1Fetcher {
public:
    static OAuth1AsynchronousDataFetcherRef asynchronousFetcherWithRequest(OAuth1MutableURLRequestRef request,
                                                                           platform::ObjectRef delegate,
                                                                           FinishSelector didFinishSelector,
                                                                           FailSelector didFailSelector);

    // Signs and sends. A request without URL can make no connection: the fail selector runs at
    // once, with no response and no error.
    void start();
    // Cancels and drops the exchange; no selector runs.
    void cancel();

    const common::http::HttpRequestRef& connection() const { return connection_; }

    std::string className() const override { return "OAuth1AsynchronousDataFetcher"; }

private:
    using OAuth1Fetcher::OAuth1Fetcher;
    void connectionEnded(bool succeeded);

    common::http::HttpRequestRef connection_;
    // This fetcher, while its exchange runs.
    OAuth1AsynchronousDataFetcherRef running_;
};

}  // namespace sns::sharing::oauth
