#pragma once
// HMAC-SHA1 (OpenSSL EVP_MAC underneath).
#include <string>
#include <string_view>

namespace platform::crypto {

// 20 raw bytes.
std::string hmacSha1(std::string_view key, std::string_view data);

}  // namespace platform::crypto
