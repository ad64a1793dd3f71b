#include "platform/security/SealedBox.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "platform/crypto/Random.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Mutex.h"
#include "platform/security/KeychainFolder.h"

namespace platform::security {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr const char* kKeyFileName = ".seal-key";
constexpr const char* kKeyLockFileName = ".seal-key.lock";

using CipherContext = UniqueHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

// Reading the key file: the key, or why there is none.
enum class KeyState { Read, Missing, Damaged, Refused, Failed };

struct KeyFile {
    KeyState state = KeyState::Failed;
    std::optional<Secret> key;
};

// Reads the key file as a regular file of the user's own (KeychainFolder); one more byte than
// a key is enough to tell a damaged one, so a huge file is never read whole.
KeyFile readKey(const std::string& path) {
    KeychainFolder::File file = KeychainFolder::open(path, O_RDONLY, KeychainFolder::Content::Trusted);
    switch (file.outcome) {
        case KeychainFolder::Outcome::Opened: break;
        case KeychainFolder::Outcome::Missing: return {KeyState::Missing, std::nullopt};
        case KeychainFolder::Outcome::Refused: return {KeyState::Refused, std::nullopt};
        case KeychainFolder::Outcome::Failed: return {KeyState::Failed, std::nullopt};
    }
    std::string bytes(kKeySize + 1, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {KeyState::Failed, std::nullopt};
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != kKeySize) return {KeyState::Damaged, std::nullopt};
    bytes.resize(kKeySize);
    return {KeyState::Read, Secret(std::move(bytes))};
}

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
    return readKey(path).key;
}

// A damaged key opens nothing any more: it is moved aside (kept, for what it sealed) and a new
// one made, under a lock so that a process finding the same damage later takes the new key
// instead of setting it aside in turn.
std::optional<Secret> replaceDamagedKey(const std::string& folder, const std::string& path) {
    const FileLock lock =
        FileLock::acquire(KeychainFolder::open(FileUtil::join(folder, kKeyLockFileName), O_RDWR | O_CREAT,
                                               KeychainFolder::Content::Authenticated)
                              .fd);
    if (!lock.held()) return std::nullopt;
    KeyFile again = readKey(path);
    if (again.state == KeyState::Damaged &&
        !KeychainFolder::setAside(path, "is not a device key (changed or truncated)"))
        return std::nullopt;
    if (again.state == KeyState::Damaged || again.state == KeyState::Missing) return placeNewKey(path);
    return std::move(again.key);
}

// The device key, made once per keychain folder; none when the folder or key is refused.
std::optional<Secret> deviceKey() {
    static Mutex keyFileLock;  // guards reading and making the key file in this process
    MutexLock lock(keyFileLock);
    const std::optional<std::string> folder = KeychainFolder::path();
    if (!folder) return std::nullopt;
    const std::string path = FileUtil::join(*folder, kKeyFileName);
    KeyFile file = readKey(path);
    switch (file.state) {
        case KeyState::Read: return std::move(file.key);
        case KeyState::Missing: return placeNewKey(path);
        case KeyState::Damaged: return replaceDamagedKey(*folder, path);
        case KeyState::Refused:
        case KeyState::Failed: return std::nullopt;
    }
    return std::nullopt;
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

bool SealedBox::hasDeviceKey() { return deviceKey().has_value(); }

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
