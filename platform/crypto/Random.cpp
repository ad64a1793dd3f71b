#include "platform/crypto/Random.h"

#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace platform::crypto {

void Random::fill(void* buffer, size_t length) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const int chunk = length > INT_MAX ? INT_MAX : static_cast<int>(length);
        if (RAND_bytes(p, chunk) != 1) {
            // Weak randomness would be silently unsafe; there is no sound way to go on.
            std::fputs("fatal: the system random generator failed\n", stderr);
            std::abort();
        }
        p += chunk;
        length -= static_cast<size_t>(chunk);
    }
}

std::string Random::bytes(size_t length) {
    std::string out(length, '\0');
    if (length) fill(out.data(), length);
    return out;
}

uint32_t Random::next32() {
    uint32_t v;
    fill(&v, sizeof v);
    return v;
}

uint32_t Random::uniform(uint32_t upperBound) {
    if (upperBound < 2) return 0;
    // Reject the values below 2^32 mod upperBound so that every residue is equally likely.
    const uint32_t min = static_cast<uint32_t>(-upperBound) % upperBound;
    for (;;) {
        const uint32_t r = next32();
        if (r >= min) return r % upperBound;
    }
}

}  // namespace platform::crypto
