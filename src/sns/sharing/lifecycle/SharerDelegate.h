#pragma once
// What a sharer tells its share delegate, and the delegate every sharer starts with.
//
// SharerDelegateOperations is the role a share delegate takes to be told (a delegate without it
// is told nothing); each operation does nothing unless overridden. ShareItemGate is the role of
// a share menu's delegate that may stop a share (answers YES unless overridden).
//
// SharerDelegate, the default: the progress box shows "Saving to <title>" and then "Saved!";
// a failure hides it and, unless the sharer is quiet or its pending action is a share or a send
// (1 or 3), shows the "Error" alert; a failure that asks for a relogin starts the login again.
// Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"

namespace sns::sharing {

class Sharer;

class SharerDelegateOperations {
public:
    virtual ~SharerDelegateOperations() = default;
    virtual void sharerStartedSending(Sharer&) {}
    virtual void sharerFinishedSending(Sharer&) {}
    virtual void sharerFailedWithError(Sharer&, const platform::ErrorRef&, bool /*shouldRelogin*/) {}
    virtual void sharerCancelledSending(Sharer&) {}
    virtual void sharerAuthDidFinish(Sharer&, bool /*success*/) {}
};

class ShareItemGate {
public:
    virtual ~ShareItemGate() = default;
    // NO stops the share.
    virtual bool aboutToShareItem(const ShareItemRef&, Sharer&) { return true; }
};

class SharerDelegate : public platform::Object, public SharerDelegateOperations {
public:
    static std::shared_ptr<SharerDelegate> create() { return std::make_shared<SharerDelegate>(); }

    void sharerStartedSending(Sharer& sharer) override;
    void sharerFinishedSending(Sharer& sharer) override;
    void sharerFailedWithError(Sharer& sharer, const platform::ErrorRef& error, bool shouldRelogin) override;

    std::string className() const override { return "SharerDelegate"; }
};

}  // namespace sns::sharing
