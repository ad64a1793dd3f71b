#pragma once
// ShareLogout ("Logout"): logs a service out by its sharer class name (the class's logout,
// through ShareCenter) and shows "Logged Out!"; a name no class is registered under only shows
// the text. The settings screen's account cells use it.
#include <memory>
#include <string_view>

#include "src/sns/sharing/builtin/SimpleSharer.h"

namespace sns::sharing {

class ShareLogout : public SimpleSharer {
public:
    static std::shared_ptr<SharerClass> makeClass();

    using Sharer::send;
    // Always YES: the outcome is the "ShareSendDidFinish" report.
    bool send(std::string_view sharerClassName);
};

}  // namespace sns::sharing
