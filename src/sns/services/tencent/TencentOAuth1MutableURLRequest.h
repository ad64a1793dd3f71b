#pragma once
// The Tencent microblog's OAuth 1.0 request: every protocol parameter and the signature go in
// the query instead of an "Authorization" header. prepare() (once) signs, then the URL becomes
// "<address without query>?<normalised parameters>&oauth_signature=<signature>"; no header
// is set. The nonce is decimal, 123400..9999998, from the secure random source; the
// timestamp whole seconds.
//
// The normalised parameters are the protocol pairs, the extra protocol parameters, the query's
// pairs and, when the body is form-encoded, the body's, each "name=value"
// percent-encoded, sorted by name, then value (as the base request signs) and joined by
// "&". A POST form keeps its body, so its parameters travel in both query and body.
//
// The signed URL, the parameter text and the base string carry the token: a log line names
// only the path.
#include <memory>
#include <string>

#include "src/sns/sharing/oauth/OAuth1MutableURLRequest.h"

namespace sns::services::tencent {

inline constexpr unsigned kTencentNonceLowest = 123400;
inline constexpr unsigned kTencentNonceSpan = 9876599;  // nonces 123400..9999998

class TencentOAuth1MutableURLRequest : public sharing::oauth::OAuth1MutableURLRequest {
public:
    void prepare() override;
    std::string normalizeRequestParameters() const;
    // "METHOD&<encoded address>&<encoded normalised parameters>", the address normalised as
    // the base request signs it (lower-case scheme and host, no default port, no query); the
    // request still goes to the address as configured.
    std::string signatureBaseString() const;

    std::string className() const override { return "TencentOAuth1MutableURLRequest"; }

protected:
    void generateTimestamp() override;
    void generateNonce() override;

private:
    friend class sharing::oauth::OAuth1MutableURLRequest;
    TencentOAuth1MutableURLRequest() = default;
};

}  // namespace sns::services::tencent
