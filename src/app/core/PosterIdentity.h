#pragma once
// PosterIdentity: the author fields ("uid", "username") a post, a comment or feedback carries.
// With a logged-in user (G "USER") they are that user's; without one, the device's per-install
// identifier and "<current address>手机网友".
#include <string>

namespace app::core {

// What the logged-in user record answers for authorship; the user class takes this role.
class PosterUser {
public:
    virtual ~PosterUser() = default;
    virtual std::string posterUid() const = 0;
    virtual std::string posterUsername() const = 0;
};

struct PosterIdentity {
    std::string uid;
    std::string username;

    // From the registry and the device, now. Main thread.
    static PosterIdentity current();
};

}  // namespace app::core
