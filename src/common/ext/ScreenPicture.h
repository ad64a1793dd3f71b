#pragma once
// The whole screen drawn to a PNG as a person sees it. A fading overlay's final values apply at
// once in the headless UI, so the overlay's message box (BIndicator) is drawn as it stands
// before its fade starts; the views are left as they were.
#include <string>
#include <vector>

namespace common::ext {

// False when the picture cannot be written.
[[nodiscard]] bool writeScreenAsSeen(const std::string& path);

// Whether the pictures the screens asked for have come, asked once a turn of the main run loop
// while waiting to picture a screen: true once none is still loading at two asks in a row (the
// answers reach their views a turn after their requests end). Each ask lays the windows out
// first, so the rows the picture will show have asked for theirs.
class PicturesArrived {
public:
    bool check();
    // The addresses still loading at the last check.
    const std::vector<std::string>& loading() const noexcept { return loading_; }

private:
    std::vector<std::string> loading_;
    bool noneBefore_ = false;
};

}  // namespace common::ext
