#include "platform/security/KeychainFileStorage.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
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

// The items of the sealed property list; kKeychainInvalidStore when it is not ours.
KeychainStatus decodeStore(std::string_view bytes, const std::string& path, std::vector<KeychainItem>& items) {
    if (bytes.substr(0, kFormat.size()) != kFormat) {
        logFailure("the store is not in this keychain's format; left as it is", path);
        return kKeychainInvalidStore;
    }
    const std::optional<Secret> plain = SealedBox::open(bytes.substr(kFormat.size()), kFormat);
    if (!plain) {
        logFailure("the store does not open (changed, truncated, or sealed on another device); left as it is", path);
        return kKeychainInvalidStore;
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
    if (!list.isArray() || read.size() != list.array()->count()) {
        logFailure("the store's list is malformed; left as it is", path);
        return kKeychainInvalidStore;
    }
    items = std::move(read);
    return kKeychainSuccess;
}

KeychainStatus readStore(const std::string& path, std::vector<KeychainItem>& items) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        const int e = errno;
        if (e == ENOENT) {
            items.clear();
            return kKeychainSuccess;
        }
        logFailure(std::string("the store cannot be opened: ") + ::strerror(e), path);
        return e == ELOOP ? kKeychainInvalidStore : kKeychainIOError;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0) {
        logFailure("the store is not an owner-only file; refused", path);
        return kKeychainInvalidStore;
    }
    std::string bytes;
    if (!readAll(fd.get(), bytes)) {
        logFailure(std::string("the store cannot be read: ") + ::strerror(errno), path);
        return kKeychainIOError;
    }
    return decodeStore(bytes, path, items);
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

// An exclusive lock on the lock file, held until the descriptor closes; invalid on failure.
UniqueFd lockStore(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return fd;
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return UniqueFd();
    }
    return fd;
}

}  // namespace

std::string KeychainFileStorage::storePath() { return FileUtil::join(Paths::keychainDirectory(), kStoreFileName); }

std::string KeychainFileStorage::lockPath() { return FileUtil::join(Paths::keychainDirectory(), kLockFileName); }

KeychainStatus KeychainFileStorage::read(std::vector<KeychainItem>& items) { return readStore(storePath(), items); }

KeychainStatus KeychainFileStorage::modify(const Change& change) {
    const UniqueFd lock = lockStore(lockPath());
    if (!lock.valid()) {
        logFailure(std::string("the lock file cannot be locked: ") + ::strerror(errno), lockPath());
        return kKeychainIOError;
    }
    const std::string path = storePath();
    std::vector<KeychainItem> items;
    if (const KeychainStatus s = readStore(path, items); s != kKeychainSuccess) return s;
    if (const KeychainStatus s = change(items); s != kKeychainSuccess) return s;
    return writeStore(path, items);
}

}  // namespace platform::security
