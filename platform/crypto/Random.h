#pragma once
// Cryptographically secure random numbers (OpenSSL RAND_bytes underneath).
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::crypto {

class Random {
public:
    static void fill(void* buffer, size_t length);
    static std::string bytes(size_t length);
    static uint32_t next32();
    // Uniform in [0, upperBound) without modulo bias; 0 when upperBound < 2.
    static uint32_t uniform(uint32_t upperBound);
};

}  // namespace platform::crypto
