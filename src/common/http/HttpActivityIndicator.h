#pragma once
// The status-bar network activity indicator as the HTTP client keeps it: one flag, changed on
// the main thread. The client has no screen of its own; the UI layer mirrors the flag onto the
// application object by setting an observer.
#include <functional>

namespace common::http {

class HttpActivityIndicator {
public:
    using Observer = std::function<void(bool visible)>;

    static bool isVisible();
    // Main thread. The observer hears only changes.
    static void setVisible(bool visible);
    // Called at once with the current state, then with every change. Empty: none.
    static void setObserver(const Observer& observer);
};

}  // namespace common::http
