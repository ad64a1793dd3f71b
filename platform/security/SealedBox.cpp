#include "platform/security/SealedBox.h"

#include <errno.h>
#include <openssl/evp.h>
#include <unistd.h>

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

// A new key put in place only where none is: made under a name of this process's own and moved
// without replacing, so two processes making the first key at once both end up with the one
// that landed first (a second key would leave what the first sealed unreadable).
std::optional<Secret> placeNewKey(const std::string& path) {
    std::string bytes = crypto::Random::bytes(kKeySize);
    const std::string mine = path + ".new." + std::to_string(::getpid());
    if (!FileUtil::writeFileAtomically(mine, bytes, 0600)) return std::nullopt;
    if (FileUtil::moveItem(mine, path)) return Secret(std::move(bytes));
    const int e = errno;
    ::unlink(mine.c_str());
    if (e != EEXIST) return std::nullopt;
    std::string landed;
    if (FileUtil::readFile(path, landed) && landed.size() == kKeySize) return Secret(std::move(landed));
    return std::nullopt;
}

// The device key, made once per keychain folder. Key files are owner-only.
std::optional<Secret> deviceKey() {
    static Mutex keyFileLock;  // guards reading and making the key file in this process
    MutexLock lock(keyFileLock);
    const std::string path = FileUtil::join(Paths::keychainDirectory(), kKeyFileName);
    std::string bytes;
    if (FileUtil::readFile(path, bytes)) {
        if (bytes.size() == kKeySize) return Secret(std::move(bytes));
        // A damaged key opens nothing any more: replaced.
        bytes = crypto::Random::bytes(kKeySize);
        if (!FileUtil::writeFileAtomically(path, bytes, 0600)) return std::nullopt;
        return Secret(std::move(bytes));
    }
    return placeNewKey(path);
}

const unsigned char* u8(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* u8(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Feeds the associated data (nothing when empty) to a started cipher.
bool addAssociatedData(EVP_CIPHER_CTX* ctx, std::string_view associatedData, bool encrypt) {
    if (associatedData.empty()) return true;
    int n = 0;
    const int length = static_cast<int>(associatedData.size());
    return encrypt ? EVP_EncryptUpdate(ctx, nullptr, &n, u8(associatedData), length) == 1
                   : EVP_DecryptUpdate(ctx, nullptr, &n, u8(associatedData), length) == 1;
}

}  // namespace

std::optional<std::string> SealedBox::seal(const Secret& plain, std::string_view associatedData) {
    auto key = deviceKey();
    if (!key) return std::nullopt;
    const std::string& text = plain.reveal();
    std::string out = crypto::Random::bytes(kNonceSize);
    out.resize(kNonceSize + text.size() + kTagSize);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(key->reveal()), u8(out)) != 1 ||
        !addAssociatedData(ctx.get(), associatedData, true) ||
        EVP_EncryptUpdate(ctx.get(), u8(out) + kNonceSize, &n, u8(text), static_cast<int>(text.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), u8(out) + kNonceSize + n, &n) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, u8(out) + kNonceSize + text.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<Secret> SealedBox::open(std::string_view sealed, std::string_view associatedData) {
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
        !addAssociatedData(ctx.get(), associatedData, false) ||
        EVP_DecryptUpdate(ctx.get(), u8(plain), &n, u8(in) + kNonceSize, static_cast<int>(length)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, u8(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), u8(plain) + n, &n) != 1)
        return std::nullopt;
    return Secret(std::move(plain));
}

}  // namespace platform::security
