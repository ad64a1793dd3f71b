/*
 * Logs one service out by its sharer class name through ShareCenter and then reports the send
 * finished with "Logged Out!"; the send never fails.
 */
#include "src/sns/sharing/builtin/ShareLogout.h"

#include "src/sns/sharing/lifecycle/ShareCenter.h"

namespace sns::sharing {

std::shared_ptr<SharerClass> ShareLogout::makeClass() {
    return SimpleSharerClass::create("ShareLogout",
                                     {.title = "Logout",
                                      .types = {ShareTypeURL, ShareTypeText, ShareTypeImage, ShareTypeFile},
                                      .make = [] { return platform::ui::UIViewController::make<ShareLogout>(); }});
}

bool ShareLogout::send(std::string_view sharerClassName) {
    // A strong reference to this sharer is held for the whole call, so it stays alive through the
    // logout and the finish report.
    const auto keep = selfAs<ShareLogout>();
    ShareCenter::logoutOfService(sharerClassName);
    finishWithCompletedText("Logged Out!");
    return true;
}

}  // namespace sns::sharing
