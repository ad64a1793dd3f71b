#pragma once
// ShareOfflineSharer: the replay of one offline queue entry, an operation on ShareCenter's
// offline queue. Its thread only waits; the sharer's work runs on the main thread: the sharer
// is made by its class name, given the item (an image or a file read back from the entry's side
// file), made quiet and sent, with this operation as its share delegate. The entry leaves the
// queue only when the send finished: the list is rewritten without it, then its side file goes.
// A failed, cancelled or unauthorised send, or one that does not end within the wait limit,
// keeps both for a later replay.
//
// Thread-safe; main() must not run on the main thread (it waits for it).
#include <condition_variable>
#include <memory>
#include <string>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/Operation.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerDelegate.h"

namespace sns::sharing {

class ShareOfflineSharer;
using ShareOfflineSharerRef = std::shared_ptr<ShareOfflineSharer>;

class ShareOfflineSharer : public platform::Operation, public SharerDelegateOperations {
public:
    // How long a replay waits for its send to end.
    static constexpr double kDefaultWaitSeconds = 120;

    // initWithItem:forSharer:uid:
    static ShareOfflineSharerRef create(ShareItemRef item, std::string sharerId, std::string uid);

    // Nothing when it should not run; else the share on the main thread, then the wait for its
    // end (at most the wait limit).
    void main() override;
    // Also ends a wait under way.
    void cancel() override;
    // NO once cancelled, finished or ready to finish.
    bool shouldRun() const;
    // Main thread: makes, fills and sends the sharer.
    void share();
    // Main thread: the replay is over, sent or not.
    void finish(bool sent);

    void sharerFinishedSending(Sharer& sharer) override;
    void sharerFailedWithError(Sharer& sharer, const platform::ErrorRef& error, bool shouldRelogin) override;
    void sharerCancelledSending(Sharer& sharer) override;

    const ShareItemRef& item() const noexcept { return item_; }
    const std::string& sharerId() const noexcept { return sharerId_; }
    const std::string& uid() const noexcept { return uid_; }
    bool readyToFinish() const;
    // Whether the send finished (and the entry left the queue).
    bool sent() const;

    // The wait limit of the replays that start from now on.
    static void setWaitSecondsForTesting(double seconds);

    std::string className() const override { return "ShareOfflineSharer"; }

private:
    ShareOfflineSharer(ShareItemRef item, std::string sharerId, std::string uid);
    // The side file's image or bytes into the item; NO when it cannot be read.
    bool restoreSideFile();
    // The entry out of the list, then its side file.
    void removeEntry();

    const ShareItemRef item_;
    const std::string sharerId_;
    const std::string uid_;
    SharerRef sharer_;  // main thread only

    mutable platform::Mutex mutex_;
    std::condition_variable changed_;
    bool readyToFinish_ GUARDED_BY(mutex_) = false;
    bool sent_ GUARDED_BY(mutex_) = false;
};

}  // namespace sns::sharing
