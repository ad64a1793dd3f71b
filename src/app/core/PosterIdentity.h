#pragma once
// PosterIdentity: the author fields ("uid", "username") a post, a comment or feedback carries.
// With a logged-in user (BUser::user()) they are that user's; without one, the device's
// per-install identifier and "<current address>手机网友".
#include <string>

namespace app::core {

struct PosterIdentity {
    std::string uid;
    std::string username;

    // From the registry and the device, now. Main thread.
    static PosterIdentity current();
};

}  // namespace app::core
