#pragma once
// MD5 and SHA-1 digests (OpenSSL EVP underneath) and hexadecimal helpers.
#include <memory>
#include <string>
#include <string_view>

namespace platform::crypto {

// 16 raw bytes.
std::string md5(std::string_view bytes);
// 20 raw bytes.
std::string sha1(std::string_view bytes);

// Two digits per byte, lower case unless asked otherwise.
std::string toHex(std::string_view bytes, bool upperCase = false);
// False (and `out` empty) on an odd length or a non-hex digit; either case is accepted.
[[nodiscard]] bool fromHex(std::string_view hex, std::string& out);

inline std::string md5Hex(std::string_view bytes) { return toHex(md5(bytes)); }
inline std::string sha1Hex(std::string_view bytes) { return toHex(sha1(bytes)); }

// Incremental digest for data that arrives in pieces (files, streamed bodies).
class Digest {
public:
    enum class Algorithm { MD5, SHA1 };
    explicit Digest(Algorithm algorithm);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(std::string_view bytes);
    // The raw digest; the object starts over afterwards.
    std::string finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::crypto
