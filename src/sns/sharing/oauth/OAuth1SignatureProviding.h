#pragma once
// The role of a signature method: its name for the "oauth_signature_method" parameter, and the
// signature of a text under a secret (the signing key).
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Secret.h"

namespace sns::sharing::oauth {

class OAuth1SignatureProviding {
public:
    virtual ~OAuth1SignatureProviding() = default;
    virtual std::string name() const = 0;
    virtual std::string signClearText(std::string_view text, const platform::Secret& secret) const = 0;
};

using OAuth1SignatureProviderRef = std::shared_ptr<OAuth1SignatureProviding>;

}  // namespace sns::sharing::oauth
