/*
 * Keeps credentials in one property list file: a dictionary keyed by spaceKey whose entries hold a
 * User string and the sealed Password bytes. Every call rereads the whole file under lock_, and
 * changes write the whole dictionary back with mode 0600, so two changes in this process never
 * lose each other. A missing or unreadable file reads as empty.
 */
#include "platform/network/CredentialStorage.h"

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/security/SealedBox.h"

namespace platform::net {

namespace {

constexpr const char* kCredentialFileName = "HttpCredentials.plist";

// One entry per protection space; the key names every part of it.
std::string spaceKey(const ProtectionSpace& s) {
    return std::string(s.proxy ? "proxy " : "server ") + s.protocol + "://" + s.host + ":" + std::to_string(s.port) +
           " realm=" + s.realm;
}

DictRef readAll(const std::string& path) {
    Value v = PropertyList::readFile(path, nullptr, PropertyList::Mutability::MutableContainers);
    // Anything other than a mutable dictionary counts as empty, so the next change replaces it.
    if (v.dict() && v.dict()->isMutable()) return v.dict();
    return Dictionary::make();
}

}  // namespace

CredentialStorage& CredentialStorage::shared() {
    static NoDestructor<CredentialStorage> s(std::in_place, [] { return CredentialStorage(); });
    return *s;
}

std::string CredentialStorage::storagePath() { return FileUtil::join(Paths::keychainDirectory(), kCredentialFileName); }

std::optional<StoredCredential> CredentialStorage::defaultCredential(const ProtectionSpace& space) {
    MutexLock lock(lock_);
    DictRef all = readAll(storagePath());
    Value entry = all->get(spaceKey(space));
    if (!entry.dict()) return std::nullopt;
    auto password = security::SealedBox::open(entry["Password"].bytes());
    // An entry whose password cannot be unsealed, or whose User is not a string, counts as absent.
    if (!password || !entry["User"].isString()) return std::nullopt;
    return StoredCredential{entry["User"].str(), *password};
}

bool CredentialStorage::setDefaultCredential(const StoredCredential& credential, const ProtectionSpace& space) {
    // Sealing happens before the lock is taken; when it fails the file is left unchanged.
    auto sealed = security::SealedBox::seal(credential.password);
    if (!sealed) return false;
    MutexLock lock(lock_);
    DictRef all = readAll(storagePath());
    all->set(spaceKey(space), Dictionary::of({{"User", Value(credential.user)}, {"Password", Value::data(*sealed)}}));
    return PropertyList::writeFile(Value(all), storagePath(), nullptr, 0600);
}

void CredentialStorage::removeDefaultCredential(const ProtectionSpace& space) {
    MutexLock lock(lock_);
    DictRef all = readAll(storagePath());
    // No entry means nothing to remove, so the file is not rewritten.
    if (!all->has(spaceKey(space))) return;
    all->remove(spaceKey(space));
    (void)PropertyList::writeFile(Value(all), storagePath(), nullptr, 0600);
}

}  // namespace platform::net
