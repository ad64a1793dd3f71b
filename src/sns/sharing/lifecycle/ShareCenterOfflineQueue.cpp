// ShareCenter: the offline queue, a property list of entries with one side file per entry
// that carries an image or file, under the caches folder.
#include "src/sns/sharing/lifecycle/ShareCenter.h"

#include "platform/crypto/Random.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SetAside.h"
#include "platform/ui/UIImage.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/ShareOfflineSharer.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"

namespace sns::sharing {

using platform::FileUtil;
using platform::Value;

namespace {

// "<sharer id>-<type>-<seconds since 1970>-<random signed 32-bit number>".
std::string shareOfflineMakeUid(std::string_view sharerId, int type) {
    const auto seconds = static_cast<long long>(platform::Clock::now());
    const auto random = static_cast<int32_t>(platform::crypto::Random::next32());
    return platform::format("%@-%i-%lld-%i",
                            {Value(std::string(sharerId)), Value(type), Value(seconds), Value(random)});
}

// The bytes an entry's side file holds: an image item's image as JPEG, a file item's data.
std::optional<std::string> shareOfflineSideFileBytes(const ShareItem& item) {
    if (item.shareType() == ShareTypeImage && item.image())
        return platform::ui::UIImageJPEGRepresentation(item.image(), 1.0);
    if (item.shareType() == ShareTypeFile && item.data()) return item.data();
    return std::nullopt;
}

bool shareOfflineIsIdChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool shareOfflineIsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the run of characters the predicate takes, starting at `at`, ends.
size_t shareOfflineRunEnd(std::string_view text, size_t at, bool (*takes)(char)) {
    while (at < text.size() && takes(text[at])) ++at;
    return at;
}

// The replay of an entry, or null for one that cannot be replayed safely.
ShareOfflineSharerRef shareOfflineReplayOf(const Value& entry) {
    if (!entry.isDictionary()) return nullptr;
    const Value item = entry.dict()->get("item");
    const Value sharer = entry.dict()->get("sharer");
    const Value uid = entry.dict()->get("uid");
    if (!item.isDictionary() || !sharer.isString() || !uid.isString()) return nullptr;
    if (!ShareCenter::isValidSharerId(sharer.str()) || !ShareCenter::isValidOfflineUid(uid.str())) return nullptr;
    if (!SharerClass::named(sharer.str())) return nullptr;
    ShareItemRef rebuilt = ShareItem::itemFromDictionary(item.dict());
    if (!rebuilt) return nullptr;
    return ShareOfflineSharer::create(std::move(rebuilt), sharer.str(), uid.str());
}

bool shareOfflineIsReplaying(const platform::OperationQueue& queue, const std::string& uid) {
    for (const platform::OperationRef& op : queue.operations())
        if (auto replay = std::dynamic_pointer_cast<ShareOfflineSharer>(op); replay && replay->uid() == uid)
            return true;
    return false;
}

// Held around each read-change-write of the list, so that launches queueing or replaying at
// once lose no entry. The lock file lies beside the queue's folder, not in it.
platform::FileLock shareOfflineLockList() {
    const std::string path = FileUtil::join(platform::Paths::cachesDirectory(), kShareOfflineLockName);
    platform::FileLock lock = platform::FileLock::acquire(path);
    if (!lock.held()) platform::logf("[ShareCenter] the offline queue cannot be locked: %@", path);
    return lock;
}

// The list to change, read under the lock: the stored one, or a new one when there is none. A
// list that does not read is moved aside (kept for a look, never overwritten) and a new one
// started; null when it cannot be moved.
platform::ArrayRef shareOfflineListToChange() {
    const std::string path = ShareCenter::offlineQueueListPath();
    if (!FileUtil::fileExists(path)) return platform::Array::make();
    if (platform::ArrayRef list = ShareCenter::getOfflineQueueList()) return list;
    const std::optional<std::string> aside = platform::SetAside::move(path, kShareOfflineCorruptSuffix);
    if (!aside) {
        platform::logf("[ShareCenter] the offline queue does not read and cannot be moved aside: %@", path);
        return nullptr;
    }
    platform::logf("[ShareCenter] the offline queue does not read: moved aside to %@, starting a new one", *aside);
    return platform::Array::make();
}

}  // namespace

std::string ShareCenter::offlineQueuePath() {
    std::string path = FileUtil::join(platform::Paths::cachesDirectory(), kShareOfflineFolder);
    if (!FileUtil::isDirectory(path) && !FileUtil::createDirectories(path))
        platform::logf("[ShareCenter] the offline queue folder cannot be made: %@", path);
    return path;
}

std::string ShareCenter::offlineQueueListPath() { return FileUtil::join(offlineQueuePath(), kShareOfflineListName); }

platform::ArrayRef ShareCenter::getOfflineQueueList() {
    const std::string path = offlineQueueListPath();
    if (!FileUtil::fileExists(path)) return nullptr;
    platform::ErrorRef error;
    const Value list =
        platform::PropertyList::readFile(path, &error, platform::PropertyList::Mutability::MutableContainers);
    if (list.isArray()) return list.array();
    platform::logf("[ShareCenter] the offline queue cannot be read: %@",
                   error ? error->localizedDescription() : std::string("not a list"));
    return nullptr;
}

bool ShareCenter::saveOfflineQueueList(const platform::ArrayRef& list) {
    platform::ErrorRef error;
    if (list && platform::PropertyList::writeFile(Value(list), offlineQueueListPath(), &error)) return true;
    platform::logf("[ShareCenter] the offline queue was not saved: %@",
                   error ? error->localizedDescription() : std::string("no list"));
    return false;
}

bool ShareCenter::isValidSharerId(std::string_view sharerId) {
    return !sharerId.empty() && shareOfflineRunEnd(sharerId, 0, shareOfflineIsIdChar) == sharerId.size();
}

// "[A-Za-z0-9_]+-[0-9]+-[0-9]+--?[0-9]+", whole.
bool ShareCenter::isValidOfflineUid(std::string_view uid) {
    size_t at = shareOfflineRunEnd(uid, 0, shareOfflineIsIdChar);
    if (at == 0) return false;
    for (int number = 0; number < 3; ++number) {
        if (at >= uid.size() || uid[at] != '-') return false;
        ++at;
        if (number == 2 && at < uid.size() && uid[at] == '-') ++at;  // the random number's sign
        const size_t end = shareOfflineRunEnd(uid, at, shareOfflineIsDigit);
        if (end == at) return false;
        at = end;
    }
    return at == uid.size();
}

std::optional<std::string> ShareCenter::offlineSideFilePath(std::string_view uid) {
    if (!isValidOfflineUid(uid)) return std::nullopt;
    return FileUtil::join(offlineQueuePath(), uid);
}

bool ShareCenter::addToOfflineQueue(const ShareItemRef& item, std::string_view sharerId) {
    if (!item || !settingFlag("allowOffline")) return false;
    // The id becomes part of a file name.
    if (!isValidSharerId(sharerId)) {
        platform::log("[ShareCenter] not queued: the sharer id cannot name a file");
        return false;
    }
    const std::string uid = shareOfflineMakeUid(sharerId, item->shareType());
    const std::optional<std::string> sidePath = offlineSideFilePath(uid);
    if (!sidePath) return false;
    if (const std::optional<std::string> bytes = shareOfflineSideFileBytes(*item)) {
        if (!FileUtil::writeFileAtomically(*sidePath, *bytes)) {
            platform::logf("[ShareCenter] not queued: the side file %@ was not written", uid);
            return false;
        }
    }
    const platform::FileLock lock = shareOfflineLockList();
    const platform::ArrayRef list = lock.held() ? shareOfflineListToChange() : nullptr;
    if (!list) {
        FileUtil::removeItem(*sidePath);
        return false;
    }
    list->add(Value(platform::Dictionary::of({{"item", Value(item->dictionaryRepresentation())},
                                              {"sharer", Value(std::string(sharerId))},
                                              {"uid", Value(uid)}})));
    if (saveOfflineQueueList(list)) return true;
    // The entry is not in the list: its side file would never be read.
    FileUtil::removeItem(*sidePath);
    return false;
}

bool ShareCenter::removeFromOfflineQueue(std::string_view uid) {
    const platform::FileLock lock = shareOfflineLockList();
    if (!lock.held()) return false;
    const platform::ArrayRef list = shareOfflineListToChange();
    if (!list) return false;
    platform::ArrayRef kept = platform::Array::make();
    for (const Value& entry : *list)
        if (!entry.isDictionary() || entry.dict()->get("uid") != Value(std::string(uid))) kept->add(entry);
    if (kept->count() == list->count()) return true;
    return saveOfflineQueueList(kept);
}

std::shared_ptr<platform::OperationQueue> ShareCenter::offlineQueue() {
    if (!offlineQueue_) {
        offlineQueue_ = platform::OperationQueue::create();
        offlineQueue_->setName("ShareCenter offline queue");
    }
    return offlineQueue_;
}

void ShareCenter::flushOfflineQueue() {
    if (!connected()) return;
    const platform::ArrayRef list = getOfflineQueueList();
    if (!list) return;
    const std::shared_ptr<platform::OperationQueue> queue = currentHelper()->offlineQueue();
    for (const Value& entry : *list) {
        ShareOfflineSharerRef replay = shareOfflineReplayOf(entry);
        if (!replay) {
            platform::log("[ShareCenter] an offline entry that cannot be replayed is passed over");
            continue;
        }
        if (!shareOfflineIsReplaying(*queue, replay->uid())) queue->addOperation(replay);
    }
}

}  // namespace sns::sharing
