/*
 * Decides whether an address may carry secrets and turns an address into a log-safe text.
 * maySendSecretsTo allows https always and plain http only when the host is a loopback name or
 * address; the text overload parses first and defers to the Url one. The redirect guard's refusal
 * and the log form reuse these same checks.
 */
#include "src/sns/connectorkit/ServiceTransportPolicy.h"

#include <arpa/inet.h>

#include "platform/foundation/Utf.h"

namespace sns::services {

namespace {

bool serviceTransportIsLoopback(std::string host) {
    host = platform::utf::asciiLower(host);
    // The size check leaves "[]" as it is, and it then fails both parses.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

bool ServiceTransportPolicy::maySendSecretsTo(const platform::net::Url& url) {
    const std::string scheme = url.schemeLower();
    if (scheme == "https") return true;
    // A URL without a host is checked as "", which matches no loopback name or address.
    return scheme == "http" && serviceTransportIsLoopback(url.host().value_or(""));
}

bool ServiceTransportPolicy::maySendSecretsTo(const std::string& address) {
    const auto url = platform::net::Url::parse(address);
    return url && maySendSecretsTo(*url);
}

platform::ErrorRef ServiceTransportPolicy::insecureTransportError() {
    return platform::Error::make(platform::kURLErrorDomain, kServiceInsecureTransportError,
                                 "The resource could not be loaded because a secure connection is required.");
}

common::http::HttpRedirectGuard ServiceTransportPolicy::redirectGuard() {
    // No credential headers are listed; the refusal returns null to let a redirect through.
    return {.credentialHeaders = {}, .refusal = [](const platform::net::Url& target) -> platform::ErrorRef {
                return maySendSecretsTo(target) ? nullptr : insecureTransportError();
            }};
}

std::string ServiceTransportPolicy::loggableURL(const std::string& address) {
    const auto url = platform::net::Url::parse(address);
    if (!url || !url->isAbsolute()) return "(bad address)";
    return url->schemeLower() + "://" + url->host().value_or("") + url->encodedPath();
}

}  // namespace sns::services
