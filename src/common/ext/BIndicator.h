#pragma once
// BIndicator: the one process-wide message overlay. A full-size transparent layer over the
// target view (the key window by default) holds the message box (MessageBox.h, tag 999) at
// (half the width, 0.4 of the height); the layer takes every touch on that view while shown.
// A new message replaces the current layer at once. Fading scales the box to 0.1 and clears it
// over 0.2 s after the delay, then removes the layer it faded: a fade that ends after a newer
// message was shown leaves that newer layer alone.
//
// Main thread only; the slot is a plain process-wide variable.
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class UIView;
}

namespace common::ext {

inline constexpr int kIndicatorBoxTag = 999;

class BIndicator {
public:
    using ViewRef = std::shared_ptr<platform::ui::UIView>;

    // Builds the box, replaces the current overlay by a new layer in the view, and answers the
    // box. A null view shows nothing and answers null.
    static ViewRef createIndicator(bool withSpinner, const std::optional<std::string>& message, const ViewRef& view);
    // Text only, then fadeOutWithDelay(seconds); answers the layer.
    static ViewRef showMessage(const std::optional<std::string>& message, float seconds, const ViewRef& view);
    static ViewRef showMessage(const std::optional<std::string>& message, float seconds);
    // showMessage(message, 1.0).
    static ViewRef showMessageAndFadeOut(const std::optional<std::string>& message);
    // Spinner and text; stays until faded out. Answers the layer.
    static ViewRef showMessageInView(const std::optional<std::string>& message, const ViewRef& view);
    static ViewRef showMessage(const std::optional<std::string>& message);
    static void fadeOutWithDelay(float seconds);
    // fadeOutWithDelay(1.0): never at once.
    static void fadeOut();

    // The layer shown now, or null.
    static ViewRef currentOverlay();
};

}  // namespace common::ext
