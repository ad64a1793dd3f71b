#pragma once
// ShareEvernoteItem: a share item that may carry a prepared note; the fields the note already
// has set take the place of what the note sharer would fill in. The note is read on the
// sharer's worker thread, so its accessors hold a lock.
#include <memory>

#include "platform/foundation/Mutex.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"

namespace sns::clients::evernote::edam {
class EDAMNote;
}

namespace sns::services::evernote {

class ShareEvernoteItem : public sharing::ShareItem {
public:
    static std::shared_ptr<ShareEvernoteItem> create();

    std::shared_ptr<clients::evernote::edam::EDAMNote> note() const;
    void setNote(std::shared_ptr<clients::evernote::edam::EDAMNote> note);

    std::string className() const override { return "ShareEvernoteItem"; }

private:
    ShareEvernoteItem() = default;

    mutable platform::Mutex noteLock_;
    std::shared_ptr<clients::evernote::edam::EDAMNote> note_ GUARDED_BY(noteLock_);
};

}  // namespace sns::services::evernote
