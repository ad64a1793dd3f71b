#pragma once
// The signed request the professional network's access leg wants: the standard OAuth 1.0
// request with the callback address among the signed pairs and, right after the realm, in the
// "Authorization" header:
//   OAuth realm, oauth_callback (when set), oauth_consumer_key, oauth_token (when set),
//   oauth_signature_method, oauth_signature, oauth_timestamp, oauth_nonce, oauth_version,
//   then the extra protocol parameters (such as oauth_verifier) by name.
// The body's pairs are signed only when it is form-encoded, as the base request signs.
// prepare() signs once.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/sns/sharing/oauth/OAuth1MutableURLRequest.h"

namespace sns::services::linkedin {

class ShareLinkedInOAuth1MutableURLRequest final : public sharing::oauth::OAuth1MutableURLRequest {
public:
    using Ref = std::shared_ptr<ShareLinkedInOAuth1MutableURLRequest>;

    static Ref create(std::optional<platform::net::Url> url, sharing::oauth::OAuth1ConsumerRef consumer,
                      sharing::oauth::OAuth1TokenRef token, const std::optional<std::string>& realm,
                      sharing::oauth::OAuth1SignatureProviderRef provider, std::string callback);
    static Ref create(std::optional<platform::net::Url> url, sharing::oauth::OAuth1ConsumerRef consumer,
                      sharing::oauth::OAuth1TokenRef token, const std::optional<std::string>& realm,
                      sharing::oauth::OAuth1SignatureProviderRef provider, std::string nonce, std::string timestamp,
                      std::string callback);

    const std::string& callback() const noexcept { return callback_; }
    void setCallback(std::string callback) { callback_ = std::move(callback); }

    void prepare() override;

    std::string className() const override { return "ShareLinkedInOAuth1MutableURLRequest"; }

private:
    friend class sharing::oauth::OAuth1MutableURLRequest;
    ShareLinkedInOAuth1MutableURLRequest() = default;

    // The inherited pairs and, when set, the callback's.
    std::vector<std::string> sortedPairs() const override;
    std::string authorizationHeaderWithCallback() const;

    std::string callback_;
};

}  // namespace sns::services::linkedin
