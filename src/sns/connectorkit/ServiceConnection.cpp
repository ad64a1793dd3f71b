/*
 * Turns a ServiceCall into an HTTP request and its reply into a ServiceExchange. mayGo gates each
 * call before any request exists, so a refused call never reaches the network. requestFor moves
 * the user-info into a Basic header and switches off caching, persistence and the client's own
 * challenge handling. start runs the request asynchronously and delivers through a completion that
 * is cleared on first use; sendSynchronously blocks until the reply. deleteCookiesForHost works on
 * the shared jar independently of any call.
 */
#include "src/sns/connectorkit/ServiceConnection.h"

#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf.h"
#include "platform/network/HttpCookieStorage.h"
#include "platform/network/Url.h"
#include "src/common/utils/Base64Codec.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"

namespace sns::services {

namespace {

struct ServiceAddress {
    std::string url;  // without the user-info
    std::optional<std::string> basicAuthorization;
};

// Splits "user:password@" off the authority; the header carries the decoded pair.
ServiceAddress serviceAddressOf(const std::string& text) {
    const auto url = platform::net::Url::parse(text);
    // With no user-info, the address goes out unchanged and no header is added.
    if (!url || !url->encodedUser()) return {text, std::nullopt};
    const size_t authority = text.find("//") + 2;
    const size_t at = text.find('@', authority);
    ServiceAddress address{text.substr(0, authority) + text.substr(at + 1), std::nullopt};
    // The decoded user and password are joined as "u:p" and base64-encoded. No header is added if
    // encoding fails.
    const std::string pair = url->user().value_or("") + ":" + url->password().value_or("");
    if (auto encoded = common::utils::Base64Codec::stringByEncodingData(pair))
        address.basicAuthorization = "Basic " + *encoded;
    return address;
}

// A host-only cookie covers its host alone; a domain cookie (shown with a leading ".") also
// covers the hosts below its domain.
bool serviceCookieCoversHost(const std::string& domain, const std::string& host) {
    // A host-only cookie must equal the whole host, ignoring case; the caller has already
    // lower-cased the host.
    if (domain.empty() || domain.front() != '.') return platform::utf::asciiLower(domain) == host;
    const std::string below = platform::utf::asciiLower(domain);
    // ".example.com" covers "example.com" and "a.example.com" but not "badexample.com", since the
    // suffix keeps its dot.
    return host == below.substr(1) || host.ends_with(below);
}

}  // namespace

bool ServiceConnection::mayGo(const ServiceCall& call) {
    // A call without secrets may always go; one with secrets depends on the policy for its
    // address.
    return !call.carriesSecrets || ServiceTransportPolicy::maySendSecretsTo(call.url);
}

common::http::HttpRequestRef ServiceConnection::requestFor(const ServiceCall& call) {
    const ServiceAddress address = serviceAddressOf(call.url);
    common::http::HttpRequestRef request =
        common::http::HttpRequest::requestWithURL(platform::net::Url::parse(address.url));
    request->setRequestMethod(call.method);
    // The caller's headers go first, and an Authorization header from the address is added after
    // them.
    for (const auto& [name, value] : call.headers) request->addRequestHeader(name, value);
    if (address.basicAuthorization) request->addRequestHeader("Authorization", *address.basicAuthorization);
    if (!call.body.empty()) request->appendPostData(call.body);
    // The same value bounds both inactivity and the whole exchange.
    request->setTimeOutSeconds(call.timeOutSeconds);
    request->setOverallTimeOutSeconds(call.timeOutSeconds);
    // The client sends no stored credentials, answers no challenges and keeps nothing. Only the
    // headers the call names authenticate it.
    request->setDownloadCache(nullptr);
    request->setUseKeychainPersistence(false);
    request->setUseSessionPersistence(false);
    request->setShouldPresentCredentialsBeforeChallenge(false);
    request->setShouldAnswerServerChallenges(false);
    // Only calls that carry secrets get the redirect guard and the reply bound; other calls keep
    // the client's defaults.
    if (call.carriesSecrets) {
        request->setRedirectGuard(ServiceTransportPolicy::redirectGuard());
        request->setMaxBodyInMemory(kServiceReplyMaxBytes);
    }
    return request;
}

ServiceExchange ServiceConnection::exchangeOf(const common::http::HttpRequest& request) {
    return {request.responseStatusCode(), request.responseHeaders(), request.responseData().value_or(""),
            request.error()};
}

common::http::HttpRequestRef ServiceConnection::start(const ServiceCall& call, Completion completion) {
    if (!mayGo(call)) {
        // The refusal is still delivered later on the main run loop, as a started call would be,
        // and the caller gets null since nothing is running.
        platform::RunLoop::main().post([completion = std::move(completion)] {
            if (completion) completion({.error = ServiceTransportPolicy::insecureTransportError()});
        });
        return nullptr;
    }
    common::http::HttpRequestRef request = requestFor(call);
    // Shared by the success and failure blocks. Whichever runs first clears it, so the completion
    // fires at most once.
    auto deliver = std::make_shared<Completion>(std::move(completion));
    // Held weakly, so the blocks stored on the request do not keep it alive. If the request is
    // already gone, nothing is delivered.
    const std::weak_ptr<common::http::HttpRequest> weak = request;
    auto finish = [weak, deliver] {
        const auto finished = weak.lock();
        if (!finished || !*deliver) return;
        const Completion once = std::exchange(*deliver, nullptr);
        once(exchangeOf(*finished));
    };
    request->setCompletionBlock(finish);
    request->setFailedBlock(finish);
    request->startAsynchronous();
    return request;
}

ServiceExchange ServiceConnection::sendSynchronously(const ServiceCall& call) {
    // A refused synchronous call returns status 0 with the same error, and nothing is sent.
    if (!mayGo(call)) return {.error = ServiceTransportPolicy::insecureTransportError()};
    common::http::HttpRequestRef request = requestFor(call);
    request->startSynchronous();
    return exchangeOf(*request);
}

void ServiceConnection::deleteCookiesForHost(std::string_view host) {
    const std::string lowerHost = platform::utf::asciiLower(host);
    platform::net::HttpCookieStorage& jar = platform::net::HttpCookieStorage::shared();
    // Each cookie's domain is lower-cased in serviceCookieCoversHost, so matching ignores case on
    // both sides.
    for (const platform::net::HttpCookieRef& cookie : jar.cookies())
        if (serviceCookieCoversHost(cookie->domain(), lowerHost)) jar.deleteCookie(*cookie);
}

}  // namespace sns::services
