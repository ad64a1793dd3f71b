#pragma once
// "HMAC-SHA1": Base64 of the HMAC-SHA1 digest of the text's UTF-8 bytes, keyed by the secret's.
#include "src/sns/sharing/oauth/OAuth1SignatureProviding.h"

namespace sns::sharing::oauth {

class OAuth1HMAC_SHA1SignatureProvider final : public OAuth1SignatureProviding {
public:
    std::string name() const override { return "HMAC-SHA1"; }
    std::string signClearText(std::string_view text, const platform::Secret& secret) const override;
};

}  // namespace sns::sharing::oauth
