#include "src/sns/sharing/oauth/OAuth1HMAC_SHA1SignatureProvider.h"

#include "platform/crypto/Hmac.h"
#include "src/common/utils/Base64Codec.h"

namespace sns::sharing::oauth {

std::string OAuth1HMAC_SHA1SignatureProvider::signClearText(std::string_view text,
                                                            const platform::Secret& secret) const {
    // A 20-byte digest always encodes (28 characters, no line break).
    return common::utils::Base64Codec::stringByEncodingData(platform::crypto::hmacSha1(secret.reveal(), text))
        .value_or(std::string());
}

}  // namespace sns::sharing::oauth
