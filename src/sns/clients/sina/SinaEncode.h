#pragma once
// Digest and Base64 helpers of the microblog client, over bytes (a text's are its UTF-8 bytes).
// Class operations only.
#include <optional>
#include <string>
#include <string_view>

namespace sns::clients::sina {

class SinaEncode {
public:
    // The MD5 digest as 32 upper-case hexadecimal digits.
    static std::string MD5EncodedString(std::string_view bytes);
    // The 20-byte HMAC-SHA1 of the bytes, keyed with the key's UTF-8 bytes.
    static std::string HMACSHA1EncodedDataWithKey(std::string_view bytes, std::string_view key);
    // Standard Base64 with "=" fill; nothing for no bytes (Base64Codec's rule).
    static std::optional<std::string> base64EncodedString(std::string_view bytes);
};

}  // namespace sns::clients::sina
