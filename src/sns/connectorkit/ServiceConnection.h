#pragma once
// How a service connector talks to its service: one exchange over the HTTP client, either
// started (the outcome delivered once on the main run loop) or sent synchronously within the
// call's time-out. No download cache; cookies go through the shared jar; TLS is verified as the
// client does. Credentials written into the address ("user:password@") leave it and travel
// only as a Basic "Authorization" header, so no address that is logged carries them. A call that
// carries secrets (the default) is refused, unsent, over plain http to any host but this
// machine (ServiceTransportPolicy), and so is any redirect it is sent that leads there: the
// call then fails with the same error. Its reply is the service's own answer, bounded at
// kServiceReplyMaxBytes (ServiceTransportPolicy.h); a secret-free call (a picture, an upload's address) keeps the
// client-wide bound.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "src/common/http/HttpRequest.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"

namespace sns::services {

struct ServiceCall {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body{};
    double timeOutSeconds = 60;
    // Keys, tokens, passwords or signatures travel with the call; a connector clears it only
    // for a call that may go over plain http to the outside.
    bool carriesSecrets = true;
};

// What came back: the status (0 when no reply arrived), header fields, body and the error.
struct ServiceExchange {
    int status = 0;
    platform::DictRef headers{};
    std::string body{};
    platform::ErrorRef error;
};

class ServiceConnection {
public:
    using Completion = std::function<void(const ServiceExchange&)>;

    // The running request, for cancelling (null when refused); `completion` runs once, on the
    // main run loop.
    static common::http::HttpRequestRef start(const ServiceCall& call, Completion completion);
    static ServiceExchange sendSynchronously(const ServiceCall& call);
    // Every cookie of the shared jar whose domain covers `host`; other hosts keep theirs.
    static void deleteCookiesForHost(std::string_view host);

private:
    static bool mayGo(const ServiceCall& call);
    static common::http::HttpRequestRef requestFor(const ServiceCall& call);
    static ServiceExchange exchangeOf(const common::http::HttpRequest& request);
};

}  // namespace sns::services
