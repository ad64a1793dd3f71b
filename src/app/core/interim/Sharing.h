#pragma once
// Stand-in of the framework's logout sharer, as the settings screens will use it: logs a sharer
// class out by its name through the real sharing framework (ShareCenter::logoutOfService) and
// shows "Logged Out!". Main thread only.
#include <string_view>

namespace app::core::interim {

class ShareLogout {
public:
    // NO for a name no sharer class is registered under.
    [[nodiscard]] static bool send(std::string_view sharerClass);
};

}  // namespace app::core::interim
