#pragma once
// The whole screen drawn to a PNG as a person sees it. A fading overlay's final values apply at
// once in the headless UI, so the overlay's message box (BIndicator) is drawn as it stands
// before its fade starts; the views are left as they were.
#include <string>

namespace common::ext {

// False when the picture cannot be written.
[[nodiscard]] bool writeScreenAsSeen(const std::string& path);

}  // namespace common::ext
