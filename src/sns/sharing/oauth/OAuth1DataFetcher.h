#pragma once
// Signs a request (prepare) and sends it through the HTTP client, blocking the caller until the
// exchange ends (the client's synchronous request); then reports as OAuth1Fetcher says.
#include <memory>

#include "src/sns/sharing/oauth/OAuth1Fetcher.h"

namespace sns::sharing::oauth {

class OAuth1DataFetcher;
using OAuth1DataFetcherRef = std::shared_ptr<OAuth1DataFetcher>;

class OAuth1DataFetcher final : public OAuth1Fetcher {
public:
    // A request without URL can make no connection: the fail selector, with no response and
    // no error.
    static OAuth1DataFetcherRef fetchDataWithRequest(OAuth1MutableURLRequestRef request, platform::ObjectRef delegate,
                                                     FinishSelector didFinishSelector, FailSelector didFailSelector);

    const platform::ErrorRef& error() const { return error_; }

    std::string className() const override { return "OAuth1DataFetcher"; }

private:
    using OAuth1Fetcher::OAuth1Fetcher;
    void fetch();

    platform::ErrorRef error_;
};

}  // namespace sns::sharing::oauth
