#include "src/sns/sharing/oauth/OAuth1AsynchronousDataFetcher.h"

#include "src/sns/sharing/plumbing/URLRequestExchange.h"

namespace sns::sharing::oauth {

OAuth1AsynchronousDataFetcherRef OAuth1AsynchronousDataFetcher::asynchronousFetcherWithRequest(
    OAuth1MutableURLRequestRef request, platform::ObjectRef delegate, FinishSelector didFinishSelector,
    FailSelector didFailSelector) {
    return OAuth1AsynchronousDataFetcherRef(new OAuth1AsynchronousDataFetcher(
        std::move(request), std::move(delegate), std::move(didFinishSelector), std::move(didFailSelector)));
}

void OAuth1AsynchronousDataFetcher::start() {
    request()->prepare();
    // Any earlier exchange is cancelled and dropped before a new one is built.
    if (connection_) connection_->clearDelegatesAndCancel();
    connection_.reset();
    // This check comes after the old connection is already gone, so a restart without a URL leaves
    // nothing running.
    if (!request()->URL()) {
        reportFailed(nullptr, nullptr);
        return;
    }
    connection_ = URLRequestExchange::httpRequestFor(*request());
    // The blocks capture a weak pointer so the connection the fetcher owns does not hold the
    // fetcher; running_ gives the strong reference while the exchange runs.
    const std::weak_ptr<OAuth1AsynchronousDataFetcher> weak =
        std::static_pointer_cast<OAuth1AsynchronousDataFetcher>(shared_from_this());
    connection_->setCompletionBlock([weak] {
        if (auto me = weak.lock()) me->connectionEnded(true);
    });
    connection_->setFailedBlock([weak] {
        if (auto me = weak.lock()) me->connectionEnded(false);
    });
    // The self-reference is taken before starting, so the fetcher outlives its caller until
    // connectionEnded or cancel clears it.
    running_ = weak.lock();
    connection_->startAsynchronous();
}

void OAuth1AsynchronousDataFetcher::cancel() {
    if (connection_) connection_->clearDelegatesAndCancel();
    connection_.reset();
    running_.reset();
}

void OAuth1AsynchronousDataFetcher::connectionEnded(bool succeeded) {
    // Both members are moved out first. After cancel, or on a repeated end, connection_ is already
    // null and nothing is reported, and keep holds the fetcher through the selector call.
    const OAuth1AsynchronousDataFetcherRef keep = std::move(running_);
    const common::http::HttpRequestRef exchange = std::move(connection_);
    if (!exchange) return;
    if (succeeded) reportFinished(*exchange);
    else reportFailed(exchange.get(), exchange->error());
}

}  // namespace sns::sharing::oauth
