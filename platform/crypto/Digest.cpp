/*
 * Computes MD5 and SHA-1 digests through OpenSSL's EVP interface, either in one call or
 * incrementally, and converts bytes to and from hexadecimal. The one-shot functions hash a whole
 * buffer through oneShot. Digest keeps an EVP context in Impl, fed by update() and read by
 * finish(), which reinitializes it so the object can hash again. Each OpenSSL failure throws
 * std::runtime_error.
 */
#include "platform/crypto/Digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "platform/foundation/Handle.h"

namespace platform::crypto {

namespace {

// OpenSSL normally frees its state from an exit handler, but the HTTP client's network thread
// outlives exit and may still hash a cache key or talk TLS then. Asked before anything else
// touches the library, so the handler is never registered; the state goes with the process.
[[maybe_unused]] const bool digestKeepsOpenSslAtExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// Anything other than MD5 maps to SHA-1.
const EVP_MD* mdFor(Digest::Algorithm a) { return a == Digest::Algorithm::MD5 ? EVP_md5() : EVP_sha1(); }

std::string oneShot(const EVP_MD* md, std::string_view bytes) {
    // EVP_MAX_MD_SIZE bounds every digest; len receives the actual size, 16 for MD5 or 20 for
    // SHA-1.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr) != 1) throw std::runtime_error("digest failed");
    return std::string(reinterpret_cast<const char*>(out), len);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string md5(std::string_view bytes) { return oneShot(EVP_md5(), bytes); }
std::string sha1(std::string_view bytes) { return oneShot(EVP_sha1(), bytes); }

std::string toHex(std::string_view bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // High nibble first: byte 0xA7 gives "a7".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool fromHex(std::string_view hex, std::string& out) {
    out.clear();
    // out is cleared first so it is empty on every failure. The bytes build in a local string and
    // move into out only after each pair is valid: "0aF" (odd) and "zz" both return false.
    if (hex.size() % 2 != 0) return false;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]);
        const int lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>((hi << 4) | lo);
    }
    out = std::move(bytes);
    return true;
}

struct Digest::Impl {
    const EVP_MD* md;
    UniqueHandle<EVP_MD_CTX, EVP_MD_CTX_free> ctx;
};

Digest::Digest(Algorithm algorithm) : impl_(new Impl{mdFor(algorithm), decltype(Impl::ctx)(EVP_MD_CTX_new())}) {
    if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx.get(), impl_->md, nullptr) != 1)
        throw std::runtime_error("digest set-up failed");
}

Digest::~Digest() = default;

void Digest::update(std::string_view bytes) {
    if (EVP_DigestUpdate(impl_->ctx.get(), bytes.data(), bytes.size()) != 1) throw std::runtime_error("digest failed");
}

std::string Digest::finish() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Reinitializing right after the final step is what lets the object start over; a failure in
    // either step throws.
    if (EVP_DigestFinal_ex(impl_->ctx.get(), out, &len) != 1 ||
        EVP_DigestInit_ex(impl_->ctx.get(), impl_->md, nullptr) != 1)
        throw std::runtime_error("digest failed");
    return std::string(reinterpret_cast<const char*>(out), len);
}

}  // namespace platform::crypto
