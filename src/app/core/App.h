#pragma once
// App: registration of this installation and its push token with the maker's shared backend
// (SnsApiBaseURL), so that pushes reach it. Main thread; blocks run there.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "src/common/http/HttpFormDataRequest.h"

namespace app::core {

class App {
public:
    using JsonBlock = std::function<void(const platform::Value& reply)>;
    using FailureBlock = std::function<void(const platform::ErrorRef& error)>;

    // Nothing is sent and null answered without a token. Otherwise a form POST to
    // "<SnsApiBaseURL>/mod/device/ios.php" of "username" (the logged-in user's, else the device
    // identifier), "platform" (the bundle identifier), "version" (the short version string, else
    // the bundle version), "udid" (the device identifier: the per-install random one) and
    // "deviceToken". Success gets the reply's JSON (absent when not JSON); failure the
    // request's error.
    static common::http::HttpFormDataRequestRef addDevice(const std::string& deviceIdentifier,
                                                          const std::optional<std::string>& deviceToken,
                                                          JsonBlock success, FailureBlock failure);

    // The application's short version string, or its bundle version when there is none.
    static std::string applicationVersion();
};

}  // namespace app::core
