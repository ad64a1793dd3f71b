#pragma once
// Where the connectors may send secrets (keys, tokens, passwords, signed calls) and how they
// name an address in a log. A secret goes over https, or over plain http only to this machine
// ("localhost" and the names below it, which libcurl sends to loopback, 127.0.0.0/8, ::1); TLS
// is always verified by the HTTP client. A logged address shows its scheme, host and path
// only: queries carry codes and tokens. A request carrying secrets re-checks the rule at every
// redirect (redirectGuard) and does not follow one to an address it would refuse. Its reply is
// the service's own answer and is bounded at kServiceReplyMaxBytes, whichever layer sends it.
#include <cstdint>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpRedirectGuard.h"

namespace sns::services {

// The largest reply a service sends to a call carrying secrets (its JSON, XML or Thrift
// answers, statuses and tokens run to kilobytes; a long list, to a megabyte or so).
inline constexpr uint64_t kServiceReplyMaxBytes = 4ull << 20;

// NSURLErrorAppTransportSecurityRequiresSecureConnection.
inline constexpr long kServiceInsecureTransportError = -1022;

class ServiceTransportPolicy {
public:
    static bool maySendSecretsTo(const platform::net::Url& url);
    // The same for an address text (false when it does not parse).
    static bool maySendSecretsTo(const std::string& address);
    // The refusal for any other address (NSURLErrorDomain, -1022).
    static platform::ErrorRef insecureTransportError();
    // For a request carrying secrets: a redirect to an address secrets may not go to fails it
    // with insecureTransportError(), unsent.
    static common::http::HttpRedirectGuard redirectGuard();
    // "scheme://host/path" of an address, or "(bad address)".
    static std::string loggableURL(const std::string& address);
};

}  // namespace sns::services
