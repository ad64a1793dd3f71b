#pragma once
// Persistent credential storage: the default user name and password for a protection space
// (host, port, protocol and realm of a server, or of an HTTP proxy), kept across launches in
// one owner-only file (0600) in the keychain folder (0700), replaced atomically. Passwords are
// sealed at rest and never logged.
#include <optional>
#include <string>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/Secret.h"

namespace platform::net {

struct ProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol;  // "http", "https", or "http-proxy" for a proxy
    std::string realm;
    bool proxy = false;
};

struct StoredCredential {
    std::string user;
    Secret password;
};

class CredentialStorage {
public:
    static CredentialStorage& shared();

    std::optional<StoredCredential> defaultCredential(const ProtectionSpace& space);
    // False when the file could not be written (the credential is then not kept).
    [[nodiscard]] bool setDefaultCredential(const StoredCredential& credential, const ProtectionSpace& space);
    // Removes the space's default credential when there is one.
    void removeDefaultCredential(const ProtectionSpace& space);

    // The storage file (in the keychain folder of the current application root).
    static std::string storagePath();

private:
    CredentialStorage() = default;
    // Guards reading and replacing the file: one change at a time.
    Mutex lock_;
};

}  // namespace platform::net
