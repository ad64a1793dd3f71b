#include "src/sns/clients/sina/SinaTransportPolicy.h"

#include <arpa/inet.h>

#include "platform/foundation/Utf.h"

namespace sns::clients::sina {

namespace {

bool sinaTransportIsLoopback(std::string host) {
    host = platform::utf::asciiLower(host);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

bool SinaTransportPolicy::maySendSecretsTo(const platform::net::Url& url) {
    const std::string scheme = url.schemeLower();
    if (scheme == "https") return true;
    return scheme == "http" && sinaTransportIsLoopback(url.host().value_or(""));
}

bool SinaTransportPolicy::maySendSecretsTo(const std::string& address) {
    const auto url = platform::net::Url::parse(address);
    return url && maySendSecretsTo(*url);
}

platform::ErrorRef SinaTransportPolicy::insecureTransportError() {
    return platform::Error::make(platform::kURLErrorDomain, kSinaInsecureTransportError,
                                 "The resource could not be loaded because a secure connection is required.");
}

std::string SinaTransportPolicy::loggableURL(const std::string& address) {
    const auto url = platform::net::Url::parse(address);
    if (!url || !url->isAbsolute()) return "(bad address)";
    return url->schemeLower() + "://" + url->host().value_or("") + url->encodedPath();
}

}  // namespace sns::clients::sina
