#include "platform/crypto/Hmac.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace platform::crypto {

std::string hmacSha1(std::string_view key, std::string_view data) {
    // An empty key is a valid HMAC key; hand OpenSSL a real pointer either way.
    static const unsigned char kEmpty[1] = {0};
    const void* k = key.empty() ? static_cast<const void*>(kEmpty) : static_cast<const void*>(key.data());
    const unsigned char* d = data.empty() ? kEmpty : reinterpret_cast<const unsigned char*>(data.data());
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t len = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA1", nullptr, k, key.size(), d, data.size(), out, sizeof out, &len))
        throw std::runtime_error("HMAC-SHA1 failed");
    return std::string(reinterpret_cast<const char*>(out), len);
}

}  // namespace platform::crypto
