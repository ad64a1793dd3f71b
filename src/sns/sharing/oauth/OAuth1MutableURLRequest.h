#pragma once
// A URL request that signs itself with OAuth 1.0: consumer, token, realm, signature method,
// timestamp, nonce and extra protocol parameters go into the signature base string and the
// "Authorization" header. prepare() signs once; later changes are not signed.
//
// Made by create(): the request's defaults (cache reload, 10 s time-out), then the virtual
// generateTimestamp() and generateNonce(), which a subclass may override; the second form
// takes a given nonce and timestamp and generates nothing.
//
// The base string follows RFC 5849 section 3.4.1, which is what providers check: the pairs of
// the query (any method) and of a form-encoded body are read as forms ("+" a blank, a value
// keeping any later "="), sorted by encoded name, then encoded value; the URL is normalised
// (lower-cased scheme and host, no default port, no fragment). A body of any other type (JSON,
// multipart, Atom) is not signed. The diagnostic log line of each signature lists the
// parameter names only, never a value (a token, a verifier or a password would show).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Secret.h"
#include "src/sns/sharing/oauth/OAuth1Consumer.h"
#include "src/sns/sharing/oauth/OAuth1SignatureProviding.h"
#include "src/sns/sharing/oauth/OAuth1Token.h"
#include "src/sns/sharing/plumbing/MutableURLRequest.h"

namespace sns::sharing::oauth {

class OAuth1MutableURLRequest;
using OAuth1MutableURLRequestRef = std::shared_ptr<OAuth1MutableURLRequest>;

class OAuth1MutableURLRequest : public MutableURLRequest {
public:
    // A nil token is the empty token, a nil realm the empty text, a nil provider HMAC-SHA1.
    template <class T = OAuth1MutableURLRequest>
    static std::shared_ptr<T> create(std::optional<platform::net::Url> url, OAuth1ConsumerRef consumer,
                                     OAuth1TokenRef token, const std::optional<std::string>& realm,
                                     OAuth1SignatureProviderRef provider) {
        std::shared_ptr<T> r(new T());
        OAuth1MutableURLRequest& base = *r;
        base.initWithURL(std::move(url), std::move(consumer), std::move(token), realm, std::move(provider));
        base.generateTimestamp();
        base.generateNonce();
        return r;
    }
    template <class T = OAuth1MutableURLRequest>
    static std::shared_ptr<T> create(std::optional<platform::net::Url> url, OAuth1ConsumerRef consumer,
                                     OAuth1TokenRef token, const std::optional<std::string>& realm,
                                     OAuth1SignatureProviderRef provider, std::string nonce, std::string timestamp) {
        std::shared_ptr<T> r(new T());
        OAuth1MutableURLRequest& base = *r;
        base.initWithURL(std::move(url), std::move(consumer), std::move(token), realm, std::move(provider));
        base.nonce_ = std::move(nonce);
        base.timestamp_ = std::move(timestamp);
        return r;
    }

    // Adds or replaces an extra protocol parameter (such as "oauth_verifier"). A missing name
    // or value adds nothing: the request is signed without it, and the service says whether
    // it needed one.
    void setOAuthParameterName(const std::optional<std::string>& name, const std::optional<std::string>& value);
    // Signs and sets the "Authorization" header; only the first call does anything.
    virtual void prepare();
    std::string signatureBaseString() const;

    const OAuth1ConsumerRef& consumer() const { return consumer_; }
    const OAuth1TokenRef& token() const { return token_; }
    const std::string& realm() const { return realm_; }
    const OAuth1SignatureProviderRef& signatureProvider() const { return signatureProvider_; }
    const std::string& timestamp() const { return timestamp_; }
    const std::string& nonce() const { return nonce_; }
    const std::string& signature() const { return signature_; }
    const std::map<std::string, std::string>& extraOAuthParameters() const { return extraOAuthParameters_; }
    bool didPrepare() const { return didPrepare_; }

    std::string className() const override { return "OAuth1MutableURLRequest"; }

protected:
    OAuth1MutableURLRequest() = default;

    // Seconds since 1970 in decimal (64-bit, so the text stays right after 2038).
    virtual void generateTimestamp();
    // A new UUID text.
    virtual void generateNonce();

    void setTimestamp(std::string timestamp) { timestamp_ = std::move(timestamp); }
    void setNonce(std::string nonce) { nonce_ = std::move(nonce); }
    void setSignature(std::string signature) { signature_ = std::move(signature); }
    void setDidPrepare(bool prepared) { didPrepare_ = prepared; }
    // Encoded consumer secret, "&", encoded token secret.
    platform::Secret signingKey() const;
    // "name=value" pairs of the base string, encoded and in pairPrecedes order. A request that
    // signs a further pair adds it here.
    virtual std::vector<std::string> sortedPairs() const;
    // Whether the body's pairs are signed: only for a form-encoded body.
    virtual bool bodyIsSigned() const;
    // The order of encoded "name=value" pairs: by name, then value, byte for byte (an encoded
    // name holds no "=").
    static bool pairPrecedes(std::string_view a, std::string_view b);
    // The token's key; empty without one.
    const std::string& tokenKey() const;

private:
    void initWithURL(std::optional<platform::net::Url> url, OAuth1ConsumerRef consumer, OAuth1TokenRef token,
                     const std::optional<std::string>& realm, OAuth1SignatureProviderRef provider);
    std::string authorizationHeader() const;

    OAuth1ConsumerRef consumer_;
    OAuth1TokenRef token_;
    std::string realm_;
    OAuth1SignatureProviderRef signatureProvider_;
    std::string timestamp_;
    std::string nonce_;
    std::string signature_;
    std::map<std::string, std::string> extraOAuthParameters_;
    bool didPrepare_ = false;
};

}  // namespace sns::sharing::oauth
