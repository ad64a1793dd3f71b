#pragma once
// The software keyboard. It is not drawn; it shows while a text input (a text field or a text
// view) is first responder. As one starts editing, "will show" is posted; as the last one stops
// (no other text input taking over), "will hide". Both carry the keyboard's end frame in screen
// coordinates (an NSValue of a CGRect), the animation duration (0.25 s) and the animation curve.
// Screen coordinates never turn, so the frame follows the status bar's orientation: the keyboard
// lies along the interface's foot, 216 deep upright and 162 deep on its side. Upright it is
// (0, 264, 320, 216) on the 320 x 480 screen; upside down the foot is the screen's top edge,
// landscape right its right edge and landscape left its left edge (the two turned orientations
// whose top lies at the screen's far edge being upside down and landscape left). Hidden, it lies
// just past that edge. Main thread only.
#include "platform/ui/Geometry.h"

namespace platform::ui {

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* UIKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

class UIKeyboard {
public:
    static constexpr double kAnimationDuration = 0.25;
    static constexpr double kPortraitHeight = 216;
    static constexpr double kLandscapeHeight = 162;
    // The frame the keyboard takes when shown, in the status bar's orientation.
    static CGRect shownFrame();
    // Where it goes when hidden: just past the interface's foot.
    static CGRect hiddenFrame();
    static bool isVisible();

    // The text inputs call these as they gain and lose first responder.
    static void textInputDidBeginEditing();
    static void textInputDidEndEditing();

    // Held by a text input while it takes first responder from another: the one that resigns
    // meanwhile does not hide the keyboard.
    class Handover {
    public:
        Handover();
        ~Handover();
        Handover(const Handover&) = delete;
        Handover& operator=(const Handover&) = delete;
    };

    // Hidden, as at process start (no notification).
    static void resetForTesting();
};

}  // namespace platform::ui
