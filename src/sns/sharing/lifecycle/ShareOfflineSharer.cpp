/*
 * Replays one queued offline share. main() runs on a worker thread: it posts share() to the main
 * loop, then sleeps on a condition variable until finish() marks the replay ready, the operation
 * is cancelled, or the wait limit passes. share() rebuilds the sharer from its id, restores the
 * side file into the item and sends quietly. The sharer's delegate callbacks all lead to finish(),
 * which records the first outcome under mutex_ and wakes the wait. Only a finished send removes
 * the queue entry and its side file; every other ending keeps both for another replay.
 */
#include "src/sns/sharing/lifecycle/ShareOfflineSharer.h"

#include <atomic>
#include <chrono>

#include "platform/foundation/Check.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIImage.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"

namespace sns::sharing {

namespace {

// One process-wide atomic holds the wait limit, and each main() reads it once for its deadline, so
// a change affects only waits that start later.
std::atomic<double>& shareOfflineWaitSeconds() {
    static std::atomic<double> seconds{ShareOfflineSharer::kDefaultWaitSeconds};
    return seconds;
}

}  // namespace

ShareOfflineSharerRef ShareOfflineSharer::create(ShareItemRef item, std::string sharerId, std::string uid) {
    return ShareOfflineSharerRef(new ShareOfflineSharer(std::move(item), std::move(sharerId), std::move(uid)));
}

ShareOfflineSharer::ShareOfflineSharer(ShareItemRef item, std::string sharerId, std::string uid)
    : item_(std::move(item)), sharerId_(std::move(sharerId)), uid_(std::move(uid)) {}

void ShareOfflineSharer::setWaitSecondsForTesting(double seconds) { shareOfflineWaitSeconds() = seconds; }

bool ShareOfflineSharer::readyToFinish() const {
    platform::MutexLock lock(mutex_);
    return readyToFinish_;
}

bool ShareOfflineSharer::sent() const {
    platform::MutexLock lock(mutex_);
    return sent_;
}

bool ShareOfflineSharer::shouldRun() const { return !isCancelled() && !isFinished() && !readyToFinish(); }

void ShareOfflineSharer::main() {
    if (!shouldRun()) return;
    // The share runs on the main loop: waiting for it there would never end.
    TVAPP_DCHECK(!platform::RunLoop::isMainThread());
    const auto self = selfAs<ShareOfflineSharer>();
    // The lambda holds self, so the operation stays alive until the posted share has run, even
    // after main() returns.
    platform::RunLoop::main().post([self] { self->share(); });
    // The seconds go through duration<double> before the cast, so a fraction survives: 0.5 gives
    // now plus 500 ms, and 120 gives now plus two minutes.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(shareOfflineWaitSeconds().load()));
    platform::MutexLock lock(mutex_);
    // The predicate is checked again under mutex_ on every wake-up; ended is false only when the
    // deadline passed with neither condition true.
    const bool ended =
        lock.waitUntil(changed_, deadline, [&]() REQUIRES(mutex_) { return readyToFinish_ || isCancelled(); });
    lock.unlock();
    // The wait returns quietly only when finish already ran and no cancel came. A cancel that
    // arrives with or after finish still posts finish(false), which then does nothing because
    // readyToFinish_ is set.
    if (ended && !isCancelled()) return;
    // Given up (or cancelled): the sharer is let go on the main loop; the entry stays.
    platform::logf("[ShareOfflineSharer] the replay of %@ ended without an answer", uid_);
    // finish is posted rather than called because sharer_ belongs to the main thread.
    platform::RunLoop::main().post([self] { self->finish(false); });
}

void ShareOfflineSharer::cancel() {
    platform::Operation::cancel();
    // Notifying while holding mutex_ keeps a waiter that has just checked the predicate from
    // missing the cancel.
    platform::MutexLock lock(mutex_);
    changed_.notify_all();
}

void ShareOfflineSharer::share() {
    // A replay that was given up before this posted call ran does not start a send.
    if (readyToFinish()) return;
    sharer_ = Sharer::create(sharerId_);
    if (!sharer_ || !item_) return finish(false);
    sharer_->setItem(item_);
    sharer_->setQuiet(true);
    sharer_->setShareDelegate(selfAs<ShareOfflineSharer>());
    // An unauthorised sharer is not asked to log in, because the replay is quiet and has no
    // screen.
    if (!sharer_->isAuthorized() || !restoreSideFile()) return finish(false);
    // Offline again: sending would queue the item a second time.
    if (!ShareCenter::connected()) return finish(false);
    // When tryToSend answers YES, the sharer's delegate callbacks end the replay later.
    if (!sharer_->tryToSend()) finish(false);
}

bool ShareOfflineSharer::restoreSideFile() {
    const int type = item_->shareType();
    // Only image and file items have a side file; every other type has nothing to restore.
    if (type != ShareTypeImage && type != ShareTypeFile) return true;
    const std::optional<std::string> path = ShareCenter::offlineSideFilePath(uid_);
    std::string bytes;
    if (!path || !platform::FileUtil::readFile(*path, bytes)) {
        platform::logf("[ShareOfflineSharer] the side file of %@ cannot be read", uid_);
        return false;
    }
    if (type == ShareTypeFile) {
        item_->setData(std::move(bytes));
        return true;
    }
    // Bytes that do not decode to an image fail the restore, so the entry is kept.
    ShareItem::ImageRef image = platform::ui::UIImage::imageWithData(bytes);
    if (!image) return false;
    item_->setImage(std::move(image));
    return true;
}

void ShareOfflineSharer::removeEntry() {
    // The list is rewritten first, so a side file is never deleted while its entry is still
    // listed.
    if (!ShareCenter::removeFromOfflineQueue(uid_)) return;  // still listed: its file must stay
    if (const std::optional<std::string> path = ShareCenter::offlineSideFilePath(uid_))
        if (platform::FileUtil::fileExists(*path)) platform::FileUtil::removeItem(*path);
}

void ShareOfflineSharer::finish(bool sent) {
    {
        platform::MutexLock lock(mutex_);
        // Only the first call counts: a later callback or a posted timeout finds readyToFinish_
        // set and leaves sent_ as it was.
        if (readyToFinish_) return;
        readyToFinish_ = true;
        sent_ = sent;
        changed_.notify_all();
    }
    // The sharer is detached after the lock is released, so it no longer reports to this
    // operation.
    if (sharer_) sharer_->setShareDelegate(nullptr);
    sharer_.reset();
}

void ShareOfflineSharer::sharerFinishedSending(Sharer&) {
    // A send that finishes after the replay was given up removes nothing.
    if (readyToFinish()) return;
    removeEntry();
    finish(true);
}

void ShareOfflineSharer::sharerFailedWithError(Sharer&, const platform::ErrorRef&, bool) { finish(false); }

void ShareOfflineSharer::sharerCancelledSending(Sharer&) { finish(false); }

}  // namespace sns::sharing
