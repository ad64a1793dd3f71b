// Sharer: every outcome posted on the default centre, then told to the share delegate.
#include "platform/foundation/NotificationCenter.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerDelegate.h"

namespace sns::sharing {

namespace {

// The delegate's role, or null when it takes none (it is told nothing then).
SharerDelegateOperations* sharerDelegateRole(const platform::ObjectRef& delegate) {
    // A delegate that does not derive from SharerDelegateOperations, or a null delegate, gives
    // null here, and then no delegate call is made.
    return dynamic_cast<SharerDelegateOperations*>(delegate.get());
}

}  // namespace

// The sharer itself is the sender, which requires it to be owned by a shared_ptr.
void Sharer::post(std::string_view name, const platform::DictRef& userInfo) {
    platform::NotificationCenter::defaultCenter().post(name, shared_from_this(), userInfo);
}

void Sharer::sendDidStart() {
    // keep holds the sharer alive while observers or the delegate may drop their references. The
    // delegate is copied first, so the same delegate is told even if an observer replaces
    // shareDelegate_.
    const auto keep = selfAs<Sharer>();
    const platform::ObjectRef delegate = shareDelegate_;
    post(kShareSendDidStartNotification);
    if (auto* role = sharerDelegateRole(delegate)) role->sharerStartedSending(*this);
}

void Sharer::sendDidFinish() {
    const auto keep = selfAs<Sharer>();
    const platform::ObjectRef delegate = shareDelegate_;
    post(kShareSendDidFinish);
    if (auto* role = sharerDelegateRole(delegate)) role->sharerFinishedSending(*this);
}

void Sharer::sendDidCancel() {
    const auto keep = selfAs<Sharer>();
    const platform::ObjectRef delegate = shareDelegate_;
    post(kShareSendDidCancel);
    if (auto* role = sharerDelegateRole(delegate)) role->sharerCancelledSending(*this);
}

// This overload never asks for a relogin.
void Sharer::sendDidFailWithError(const platform::ErrorRef& error) { sendDidFailWithError(error, false); }

void Sharer::sendDidFailWithError(const platform::ErrorRef& error, bool shouldRelogin) {
    const auto keep = selfAs<Sharer>();
    const platform::ObjectRef delegate = shareDelegate_;
    // Stored before posting, so observers and the delegate can read it through lastError().
    lastError_ = error;
    post(kShareSendDidFailWithError);
    if (auto* role = sharerDelegateRole(delegate)) role->sharerFailedWithError(*this, error, shouldRelogin);
}

void Sharer::authDidFinish(bool success) {
    const auto keep = selfAs<Sharer>();
    const platform::ObjectRef delegate = shareDelegate_;
    // Observers find the outcome in userInfo under "success".
    post(kShareAuthDidFinish, platform::Dictionary::of({{"success", platform::Value(success)}}));
    if (auto* role = sharerDelegateRole(delegate)) role->sharerAuthDidFinish(*this, success);
}

}  // namespace sns::sharing
