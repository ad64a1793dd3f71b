/*
 * Thin wrappers that turn bytes into the digest, HMAC and Base64 forms the microblog client sends.
 */
#include "src/sns/clients/sina/SinaEncode.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hmac.h"
#include "src/common/utils/Base64Codec.h"

namespace sns::clients::sina {

std::string SinaEncode::MD5EncodedString(std::string_view bytes) {
    // The true argument asks toHex for upper-case digits.
    return platform::crypto::toHex(platform::crypto::md5(bytes), true);
}

std::string SinaEncode::HMACSHA1EncodedDataWithKey(std::string_view bytes, std::string_view key) {
    // The platform call takes the key first and the message second.
    return platform::crypto::hmacSha1(key, bytes);
}

std::optional<std::string> SinaEncode::base64EncodedString(std::string_view bytes) {
    return common::utils::Base64Codec::stringByEncodingData(bytes);
}

}  // namespace sns::clients::sina
