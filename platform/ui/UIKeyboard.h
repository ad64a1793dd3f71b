#pragma once
// The keyboard's notifications. The software keyboard is not drawn; whoever shows it (tests,
// tools) posts these with the keyboard's end frame as an NSValue of a CGRect.
namespace platform::ui {

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

}  // namespace platform::ui
