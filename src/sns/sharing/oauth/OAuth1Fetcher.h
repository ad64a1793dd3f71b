#pragma once
// What both fetchers share: the signed request, the delegate they report to with its finish and
// fail selectors, and the response and reply bytes of the exchange.
//
// The fetcher owns its delegate from creation until the outcome is reported, and holds it for
// the whole call to the selector, then lets it go: a delegate needs no reference to itself to
// live through its own callback, even when that callback drops the last other one.
//
// Finish: a reply arrived, whatever its status; the ticket says whether the status was below
// 400, and the bytes go beside it. Fail: no reply (no connection could be made, or the exchange
// broke); the ticket carries the response so far and never succeeds.
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "src/common/http/HttpSelector.h"
#include "src/sns/sharing/oauth/OAuth1ServiceTicket.h"

namespace common::http {
class HttpRequest;
}

namespace sns::sharing::oauth {

class OAuth1Fetcher : public platform::Object {
public:
    using FinishSelector = common::http::HttpSelector<const OAuth1ServiceTicketRef&, const std::string&>;
    using FailSelector = common::http::HttpSelector<const OAuth1ServiceTicketRef&, const platform::ErrorRef&>;

    const OAuth1MutableURLRequestRef& request() const { return request_; }
    const platform::ObjectRef& delegate() const { return delegate_; }
    const platform::net::HttpMessageRef& response() const { return response_; }
    const std::string& responseData() const { return responseData_; }

protected:
    OAuth1Fetcher(OAuth1MutableURLRequestRef request, platform::ObjectRef delegate, FinishSelector didFinishSelector,
                  FailSelector didFailSelector);

    // The exchange ended with a reply.
    void reportFinished(const common::http::HttpRequest& exchange);
    // The exchange (null when none could be made) ended without a reply, for `error`.
    void reportFailed(const common::http::HttpRequest* exchange, const platform::ErrorRef& error);

private:
    OAuth1ServiceTicketRef ticket(bool succeeded) const;

    OAuth1MutableURLRequestRef request_;
    platform::ObjectRef delegate_;
    FinishSelector didFinishSelector_;
    FailSelector didFailSelector_;
    platform::net::HttpMessageRef response_;
    std::string responseData_;
};

}  // namespace sns::sharing::oauth
