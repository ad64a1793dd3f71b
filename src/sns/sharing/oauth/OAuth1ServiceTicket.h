#pragma once
// The outcome of one fetch: the request, the response (null when no connection could be
// made), and whether the HTTP status was below 400. The fetchers pass the reply bytes beside
// the ticket and leave `data` empty.
#include <memory>
#include <optional>
#include <string>

#include "platform/network/HttpMessage.h"
#include "src/sns/sharing/oauth/OAuth1MutableURLRequest.h"

namespace sns::sharing::oauth {

struct OAuth1ServiceTicket {
    OAuth1MutableURLRequestRef request;
    platform::net::HttpMessageRef response;
    std::optional<std::string> data;
    bool didSucceed = false;
};

using OAuth1ServiceTicketRef = std::shared_ptr<OAuth1ServiceTicket>;

}  // namespace sns::sharing::oauth
