#include "platform/security/KeychainFileStorage.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "platform/foundation/FileLock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/KeychainFolder.h"
#include "platform/security/SealedBox.h"

namespace platform::security {

namespace {

constexpr const char* kStoreFileName = "keychain.sealed";
constexpr const char* kLockFileName = "keychain.lock";
// The file's first line, in the clear; also the associated data of the sealed rest, so a
// store of another format does not open as this one.
constexpr std::string_view kFormat = "tvapp-keychain 1\n";
// The data of an item in the stored list (the other keys are the attribute names).
constexpr const char* kDataKey = "v_Data";

void logFailure(std::string_view what, const std::string& path) { logf("Keychain: %@ (%@)", std::string(what), path); }

// The whole file behind an open descriptor.
bool readAll(int fd, std::string& out) {
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

std::optional<std::string> optionalText(const Value& v) {
    if (!v.isString()) return std::nullopt;
    return v.str();
}

// One stored entry; empty when it is not one this code wrote.
std::optional<KeychainItem> itemFromEntry(const Value& entry) {
    if (!entry.isDictionary() || !entry[kSecAttrService].isString() || !entry[kSecAttrAccount].isString())
        return std::nullopt;
    KeychainItem item;
    item.service = entry[kSecAttrService].str();
    item.account = entry[kSecAttrAccount].str();
    item.label = optionalText(entry[kSecAttrLabel]);
    item.accessibility = optionalText(entry[kSecAttrAccessible]);
    item.creationDate = entry[kSecAttrCreationDate].dateValue();
    item.modificationDate = entry[kSecAttrModificationDate].dateValue();
    if (const Value data = entry[kDataKey]; data.isData()) item.data = Secret(data.bytes());
    return item;
}

Value entryFromItem(const KeychainItem& item) {
    DictRef entry = item.attributes()->mutableCopy();
    entry->remove(kSecClass);
    if (item.data) entry->set(kDataKey, Value::data(item.data->reveal()));
    return Value(entry);
}

// What reading the store found.
enum class StoreState {
    Read,     // the items (none when there is no store yet)
    Damaged,  // a file of the user's own that is not a store this device wrote
    Refused,  // not a file to trust (a link, a FIFO, another account's) or the folder refused
    Failed,   // not read: the disk or the device key failed
};

struct StoreRead {
    StoreState state = StoreState::Failed;
    std::string why;  // for a damaged store
};

StoreRead damaged(std::string why) { return {StoreState::Damaged, std::move(why)}; }

// The items of the sealed property list. Every entry must be one this code wrote: a list with
// a malformed entry is damaged as a whole, never read as the entries before it.
StoreRead decodeStore(std::string_view bytes, std::vector<KeychainItem>& items) {
    if (bytes.substr(0, kFormat.size()) != kFormat) return damaged("is not in this keychain's format");
    const std::optional<Secret> plain = SealedBox::open(bytes.substr(kFormat.size()), kFormat);
    if (!plain) {
        if (!SealedBox::hasDeviceKey()) return {StoreState::Failed, {}};
        return damaged("does not open (changed, truncated, or sealed under another key)");
    }
    const Value list = PropertyList::parse(plain->reveal());
    std::vector<KeychainItem> read;
    if (list.isArray()) {
        for (const Value& entry : *list.array()) {
            std::optional<KeychainItem> item = itemFromEntry(entry);
            if (!item) break;
            read.push_back(std::move(*item));
        }
    }
    if (!list.isArray() || read.size() != list.array()->count()) return damaged("holds a malformed list");
    items = std::move(read);
    return {StoreState::Read, {}};
}

StoreRead readStore(const std::string& path, std::vector<KeychainItem>& items) {
    KeychainFolder::File file = KeychainFolder::open(path, O_RDONLY, KeychainFolder::Content::Authenticated);
    switch (file.outcome) {
        case KeychainFolder::Outcome::Opened: break;
        case KeychainFolder::Outcome::Missing: items.clear(); return {StoreState::Read, {}};
        case KeychainFolder::Outcome::Refused: return {StoreState::Refused, {}};
        case KeychainFolder::Outcome::Failed: return {StoreState::Failed, {}};
    }
    std::string bytes;
    if (!readAll(file.fd.get(), bytes)) {
        logFailure(std::string("the store cannot be read: ") + ::strerror(errno), path);
        return {StoreState::Failed, {}};
    }
    return decodeStore(bytes, items);
}

KeychainStatus statusOf(StoreState state) {
    switch (state) {
        case StoreState::Read: return kKeychainSuccess;
        case StoreState::Damaged:
        case StoreState::Refused: return kKeychainInvalidStore;
        case StoreState::Failed: return kKeychainIOError;
    }
    return kKeychainIOError;
}

// Reads the store while holding the lock; a damaged one is set aside and reads as a new, empty
// store, so one damaged file does not refuse every later login.
KeychainStatus readOrStartAnew(const std::string& path, std::vector<KeychainItem>& items) {
    const StoreRead got = readStore(path, items);
    if (got.state != StoreState::Damaged) return statusOf(got.state);
    if (!KeychainFolder::setAside(path, got.why)) return kKeychainInvalidStore;
    items.clear();
    return kKeychainSuccess;
}

KeychainStatus writeStore(const std::string& path, const std::vector<KeychainItem>& items) {
    ArrayRef list = Array::make();
    for (const KeychainItem& item : items) list->add(entryFromItem(item));
    std::string text;
    if (!PropertyList::serialize(Value(list), text)) {
        logFailure("the items cannot be written as a property list", path);
        return kKeychainIOError;
    }
    const Secret plain(std::move(text));
    const std::optional<std::string> sealed = SealedBox::seal(plain, kFormat);
    if (!sealed) {
        logFailure("the device key cannot be read or made", path);
        return kKeychainIOError;
    }
    if (!FileUtil::writeFileAtomically(path, std::string(kFormat) + *sealed, 0600)) {
        logFailure(std::string("the store cannot be written: ") + ::strerror(errno), path);
        return kKeychainIOError;
    }
    return kKeychainSuccess;
}

// The exclusive lock on the lock file of the folder; not held on failure (logged).
FileLock lockStore(const std::string& path) {
    FileLock lock =
        FileLock::acquire(KeychainFolder::open(path, O_RDWR | O_CREAT, KeychainFolder::Content::Authenticated).fd);
    if (!lock.held()) logFailure(std::string("the lock file cannot be locked: ") + ::strerror(errno), path);
    return lock;
}

// The paths of the store and its lock file in the trusted folder; none when it is refused.
struct StorePaths {
    std::string store;
    std::string lock;
};

std::optional<StorePaths> storePaths() {
    const std::optional<std::string> folder = KeychainFolder::path();
    if (!folder) return std::nullopt;
    return StorePaths{FileUtil::join(*folder, kStoreFileName), FileUtil::join(*folder, kLockFileName)};
}

}  // namespace

std::string KeychainFileStorage::storePath() { return FileUtil::join(Paths::keychainDirectory(), kStoreFileName); }

std::string KeychainFileStorage::lockPath() { return FileUtil::join(Paths::keychainDirectory(), kLockFileName); }

KeychainStatus KeychainFileStorage::read(std::vector<KeychainItem>& items) {
    const std::optional<StorePaths> paths = storePaths();
    if (!paths) return kKeychainInvalidStore;
    const StoreRead got = readStore(paths->store, items);
    if (got.state != StoreState::Damaged) return statusOf(got.state);
    // Setting aside is a change: made under the lock, on what the store holds then.
    const FileLock lock = lockStore(paths->lock);
    if (!lock.held()) return kKeychainIOError;
    return readOrStartAnew(paths->store, items);
}

KeychainStatus KeychainFileStorage::modify(const Change& change) {
    const std::optional<StorePaths> paths = storePaths();
    if (!paths) return kKeychainInvalidStore;
    const FileLock lock = lockStore(paths->lock);
    if (!lock.held()) return kKeychainIOError;
    std::vector<KeychainItem> items;
    if (const KeychainStatus s = readOrStartAnew(paths->store, items); s != kKeychainSuccess) return s;
    if (const KeychainStatus s = change(items); s != kKeychainSuccess) return s;
    return writeStore(paths->store, items);
}

}  // namespace platform::security
