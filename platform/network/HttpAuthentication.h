#pragma once
// HTTP authentication from a challenge (a 401 or 407 response): the scheme, realm and what
// it needs, and applying a user name and password to the next request message. Basic and
// Digest (MD5, MD5-sess, qop "auth") are spoken here. NTLM needs its legs on one connection,
// so applying NTLM credentials only keeps them for the read stream, which answers the legs
// itself. A challenge offering only other schemes (Negotiate) gives no authentication object.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"
#include "platform/network/HttpMessage.h"

namespace platform::net {

// Reasons an authentication is no longer valid (domain kNetworkErrorDomain, the platform's HTTP
// stream numbers).
inline constexpr long kHttpAuthenticationTypeUnsupported = -1000;
inline constexpr long kHttpAuthenticationBadUserName = -1001;
inline constexpr long kHttpAuthenticationBadPassword = -1002;

class HttpAuthentication;
using HttpAuthenticationRef = std::shared_ptr<HttpAuthentication>;

class HttpAuthentication : public Object {
public:
    // From a 401 (WWW-Authenticate) or 407 (Proxy-Authenticate) response; the strongest
    // scheme offered that is spoken (Digest, then NTLM, then Basic). Null otherwise.
    static HttpAuthenticationRef createFromResponse(const HttpMessage& response);

    // "Basic", "Digest" or "NTLM".
    const std::string& method() const noexcept { return scheme_; }
    const std::optional<std::string>& realm() const noexcept { return realm_; }
    bool isProxy() const noexcept { return proxy_; }
    bool isNtlm() const noexcept { return scheme_ == "NTLM"; }
    bool requiresAccountDomain() const noexcept { return isNtlm(); }
    bool requiresUserNameAndPassword() const noexcept { return true; }

    // Whether applying credentials again can succeed. After credentials were applied, a
    // further challenge seen through noteResponse() makes it invalid (bad password), except a
    // Digest challenge that only says the nonce is stale.
    bool isValid(ErrorRef* error = nullptr) const;
    // Tells the authentication about the response to a request it was applied to.
    void noteResponse(const HttpMessage& response);

    // Sets "Authorization" (or "Proxy-Authorization") on the request. False when the request
    // has no URL or the user name is empty. A Digest answer is made for the request the header
    // rides on: for a proxy in front of an https URL that is the tunnel's "CONNECT host:port",
    // otherwise the request's own method and path.
    bool applyCredentials(HttpMessage& request, const std::string& user, const Secret& password);
    // The same with an account domain. NTLM sets no header: the credentials are kept for the
    // stream (ntlmUser() and friends).
    bool applyCredentials(HttpMessage& request, const std::string& user, const Secret& password,
                          const std::string& domain);
    // NTLM credentials applied last (empty user before any).
    const std::string& ntlmUser() const noexcept { return ntlmUser_; }
    const std::string& ntlmDomain() const noexcept { return ntlmDomain_; }
    const Secret& ntlmPassword() const noexcept { return ntlmPassword_; }

    std::string className() const override { return "CFHTTPAuthentication"; }
    std::string description() const override;

    // One challenge of a WWW-Authenticate value: scheme and parameters (names lower-cased).
    struct Challenge {
        std::string scheme;
        std::vector<std::pair<std::string, std::string>> params;
        std::optional<std::string> param(std::string_view name) const;
    };
    static std::vector<Challenge> parseChallenges(std::string_view headerValue);

private:
    HttpAuthentication() = default;
    bool adopt(const Challenge& c);
    // The method and request-target a Digest answer covers.
    struct DigestTarget {
        std::string method, uri;
    };
    DigestTarget digestTarget(const HttpMessage& request) const;

    std::string scheme_;
    bool proxy_ = false;
    std::optional<std::string> realm_;
    std::string nonce_, opaque_, algorithm_;
    bool qopAuth_ = false;
    unsigned nonceCount_ = 0;
    bool applied_ = false;
    bool rejected_ = false;
    std::string ntlmUser_, ntlmDomain_;
    Secret ntlmPassword_;
};

}  // namespace platform::net
