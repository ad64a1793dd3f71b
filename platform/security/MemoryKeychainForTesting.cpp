/*
 * Keeps the items in one vector under one mutex, so each read or change happens whole with respect
 * to other threads. modify works on a copy and stores it only when the change succeeds. A status
 * set with answerNextCall stands in for exactly one following read or modify.
 */
#include "platform/security/MemoryKeychainForTesting.h"

namespace platform::security {

KeychainStatus MemoryKeychainForTesting::takeScriptedStatus() {
    lock_.assertHeld();
    // Resetting after taking keeps a scripted status to one call; a scripted success acts like
    // none.
    const KeychainStatus s = nextStatus_.value_or(kKeychainSuccess);
    nextStatus_.reset();
    return s;
}

KeychainStatus MemoryKeychainForTesting::read(std::vector<KeychainItem>& items) {
    MutexLock lock(lock_);
    // Counted before the scripted status is taken, so a call answered with a scripted failure
    // still counts.
    ++reads_;
    if (const KeychainStatus s = takeScriptedStatus(); s != kKeychainSuccess) return s;
    items = items_;
    return kKeychainSuccess;
}

KeychainStatus MemoryKeychainForTesting::modify(const Change& change) {
    MutexLock lock(lock_);
    ++changes_;
    if (const KeychainStatus s = takeScriptedStatus(); s != kKeychainSuccess) return s;
    // A failing change leaves items_ as they were, because it only ever sees this copy.
    std::vector<KeychainItem> items = items_;
    if (const KeychainStatus s = change(items); s != kKeychainSuccess) return s;
    items_ = std::move(items);
    return kKeychainSuccess;
}

void MemoryKeychainForTesting::answerNextCall(KeychainStatus status) {
    MutexLock lock(lock_);
    nextStatus_ = status;
}

void MemoryKeychainForTesting::addItemWithoutData(std::string service, std::string account) {
    MutexLock lock(lock_);
    KeychainItem item;
    item.service = std::move(service);
    item.account = std::move(account);
    items_.push_back(std::move(item));
}

int MemoryKeychainForTesting::reads() const {
    MutexLock lock(lock_);
    return reads_;
}

int MemoryKeychainForTesting::changes() const {
    MutexLock lock(lock_);
    return changes_;
}

std::vector<KeychainItem> MemoryKeychainForTesting::items() const {
    MutexLock lock(lock_);
    return items_;
}

}  // namespace platform::security
