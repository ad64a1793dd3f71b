/*
 * The constructor is private, so items come only from create inside a shared_ptr. The prepared
 * note's shared pointer is read and replaced only while noteLock_ is held.
 */
#include "src/sns/services/evernote/ShareEvernoteItem.h"

namespace sns::services::evernote {

std::shared_ptr<ShareEvernoteItem> ShareEvernoteItem::create() {
    return std::shared_ptr<ShareEvernoteItem>(new ShareEvernoteItem);
}

std::shared_ptr<clients::evernote::edam::EDAMNote> ShareEvernoteItem::note() const {
    const platform::MutexLock lock(noteLock_);
    return note_;
}

void ShareEvernoteItem::setNote(std::shared_ptr<clients::evernote::edam::EDAMNote> note) {
    const platform::MutexLock lock(noteLock_);
    note_ = std::move(note);
}

}  // namespace sns::services::evernote
