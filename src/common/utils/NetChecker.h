#pragma once
// The application's one-call network test.
namespace common::utils {

class NetChecker {
public:
    // The internet status OR the local Wi-Fi status (3: mobile route and local Wi-Fi at once).
    static int status();
    // Whether status() is not 0.
    static bool isAvailable();
};

}  // namespace common::utils
