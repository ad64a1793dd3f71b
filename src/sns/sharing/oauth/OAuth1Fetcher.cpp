/*
 * Turns an ended exchange into a service ticket and one selector call on the delegate. Both report
 * paths move delegate_ out first, so a fetcher reports at most once and a later report finds no
 * delegate.
 */
#include "src/sns/sharing/oauth/OAuth1Fetcher.h"

#include "src/common/http/HttpRequest.h"
#include "src/sns/sharing/plumbing/URLRequestExchange.h"

namespace sns::sharing::oauth {

namespace {
// Statuses below this count as success: 200 gives didSucceed true, while 404 gives false but still
// takes the finish path.
constexpr int kFirstFailingStatus = 400;
}  // namespace

OAuth1Fetcher::OAuth1Fetcher(OAuth1MutableURLRequestRef request, platform::ObjectRef delegate,
                             FinishSelector didFinishSelector, FailSelector didFailSelector)
    : request_(std::move(request)),
      delegate_(std::move(delegate)),
      didFinishSelector_(std::move(didFinishSelector)),
      didFailSelector_(std::move(didFailSelector)) {}

OAuth1ServiceTicketRef OAuth1Fetcher::ticket(bool succeeded) const {
    auto t = std::make_shared<OAuth1ServiceTicket>();
    t->request = request_;
    t->response = response_;
    t->didSucceed = succeeded;
    return t;
}

void OAuth1Fetcher::reportFinished(const common::http::HttpRequest& exchange) {
    response_ = URLRequestExchange::responseOf(exchange);
    // A missing body becomes an empty string, so the finish selector always gets bytes.
    responseData_ = exchange.responseData().value_or(std::string());
    const OAuth1ServiceTicketRef t = ticket(exchange.responseStatusCode() < kFirstFailingStatus);
    const platform::ObjectRef delegate = std::move(delegate_);
    // If the delegate does not answer the selector, the outcome is dropped without notice.
    if (delegate && didFinishSelector_.isAnsweredBy(*delegate)) didFinishSelector_.perform(*delegate, t, responseData_);
}

void OAuth1Fetcher::reportFailed(const common::http::HttpRequest* exchange, const platform::ErrorRef& error) {
    // With no exchange, response_ keeps its earlier value, which is null for a fresh fetcher.
    if (exchange) response_ = URLRequestExchange::responseOf(*exchange);
    const OAuth1ServiceTicketRef t = ticket(false);
    const platform::ObjectRef delegate = std::move(delegate_);
    if (delegate && didFailSelector_.isAnsweredBy(*delegate)) didFailSelector_.perform(*delegate, t, error);
}

}  // namespace sns::sharing::oauth
