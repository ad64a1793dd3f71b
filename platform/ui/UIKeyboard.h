#pragma once
// The software keyboard. It is not drawn; it shows while a text input (a text field or a text
// view) is first responder. As one starts editing, "will show" is posted; as the last one stops
// (no other text input taking over), "will hide". Both carry the keyboard's end frame in screen
// coordinates (an NSValue of a CGRect: (0, 264, 320, 216) on the 320 x 480 screen, hidden:
// below it), the animation duration (0.25 s) and the animation curve. Main thread only.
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
    // The frame the keyboard takes when shown.
    static CGRect shownFrame();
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
