#include "platform/security/SealedBox.h"

#include <openssl/evp.h>

#include "platform/crypto/Random.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/Paths.h"

namespace platform::security {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr const char* kKeyFileName = ".seal-key";

using CipherContext = UniqueHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

// The device key, made once per keychain folder. Key files are owner-only.
std::optional<Secret> deviceKey() {
    static Mutex keyFileLock;  // guards reading and making the key file
    MutexLock lock(keyFileLock);
    const std::string path = FileUtil::join(Paths::keychainDirectory(), kKeyFileName);
    std::string bytes;
    if (FileUtil::readFile(path, bytes) && bytes.size() == kKeySize) return Secret(std::move(bytes));
    bytes = crypto::Random::bytes(kKeySize);
    if (!FileUtil::writeFileAtomically(path, bytes, 0600)) return std::nullopt;
    return Secret(std::move(bytes));
}

const unsigned char* u8(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* u8(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace

std::optional<std::string> SealedBox::seal(const Secret& plain) {
    auto key = deviceKey();
    if (!key) return std::nullopt;
    const std::string& text = plain.reveal();
    std::string out = crypto::Random::bytes(kNonceSize);
    out.resize(kNonceSize + text.size() + kTagSize);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(key->reveal()), u8(out)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), u8(out) + kNonceSize, &n, u8(text), static_cast<int>(text.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), u8(out) + kNonceSize + n, &n) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, u8(out) + kNonceSize + text.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<Secret> SealedBox::open(std::string_view sealed) {
    if (sealed.size() < kNonceSize + kTagSize) return std::nullopt;
    auto key = deviceKey();
    if (!key) return std::nullopt;
    const std::string in(sealed);
    const size_t length = in.size() - kNonceSize - kTagSize;
    std::string plain(length, '\0');
    std::string tag = in.substr(kNonceSize + length);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(key->reveal()), u8(in)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), u8(plain), &n, u8(in) + kNonceSize, static_cast<int>(length)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, u8(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), u8(plain) + n, &n) != 1)
        return std::nullopt;
    return Secret(std::move(plain));
}

}  // namespace platform::security
