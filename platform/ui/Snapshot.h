#pragma once
// Snapshots: a view or window drawn to pixels with Cairo and Pango, for a person to look at
// (and for tests that probe solid areas). The view is drawn in its own bounds, at 2x by default.
#include <string>

#include "platform/ui/CGImage.h"

namespace platform::ui {

class UIView;

class Snapshot {
public:
    // Lays the tree out first. Null for an empty view.
    static CGImageRef render(UIView& view, double scale = 2);
    // False when the view is empty or the file cannot be written.
    [[nodiscard]] static bool writePNG(UIView& view, const std::string& path, double scale = 2);
};

}  // namespace platform::ui
