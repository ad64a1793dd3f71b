#pragma once
// "PLAINTEXT": the signature is the secret (the signing key) itself.
#include "src/sns/sharing/oauth/OAuth1SignatureProviding.h"

namespace sns::sharing::oauth {

class OAuth1PlaintextSignatureProvider final : public OAuth1SignatureProviding {
public:
    std::string name() const override { return "PLAINTEXT"; }
    std::string signClearText(std::string_view, const platform::Secret& secret) const override {
        return secret.reveal();
    }
};

}  // namespace sns::sharing::oauth
