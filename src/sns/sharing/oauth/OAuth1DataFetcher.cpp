/*
 * Blocking variant: the factory runs fetch before returning, so the delegate has already been told
 * by the time the caller holds the fetcher. fetch signs, sends synchronously, keeps the error and
 * reports failure or finish.
 */
#include "src/sns/sharing/oauth/OAuth1DataFetcher.h"

#include "src/common/http/HttpRequest.h"
#include "src/sns/sharing/plumbing/URLRequestExchange.h"

namespace sns::sharing::oauth {

OAuth1DataFetcherRef OAuth1DataFetcher::fetchDataWithRequest(OAuth1MutableURLRequestRef request,
                                                             platform::ObjectRef delegate,
                                                             FinishSelector didFinishSelector,
                                                             FailSelector didFailSelector) {
    OAuth1DataFetcherRef fetcher(new OAuth1DataFetcher(std::move(request), std::move(delegate),
                                                       std::move(didFinishSelector), std::move(didFailSelector)));
    fetcher->fetch();
    return fetcher;
}

void OAuth1DataFetcher::fetch() {
    request()->prepare();
    // On this path error_ stays null, so error() cannot tell a missing URL apart from success.
    if (!request()->URL()) {
        reportFailed(nullptr, nullptr);
        return;
    }
    const common::http::HttpRequestRef exchange = URLRequestExchange::httpRequestFor(*request());
    exchange->startSynchronous();
    // Any client error means failure even if a status arrived. A reply without error, such as
    // status 500, still goes to finish with a ticket that did not succeed.
    error_ = exchange->error();
    if (error_) reportFailed(exchange.get(), error_);
    else reportFinished(*exchange);
}

}  // namespace sns::sharing::oauth
