#include "platform/ui/UIKeyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UITypes.h"

namespace platform::ui {

namespace {

// Main-thread state, as the text inputs that drive it.
struct KeyboardState {
    bool visible = false;
    int handovers = 0;
};

KeyboardState& keyboardState() {
    static KeyboardState state;
    return state;
}

void keyboardPost(const char* name, const CGRect& endFrame) {
    auto info =
        Dictionary::of({{UIKeyboardFrameEndUserInfoKey, Value(NSValue::valueWithCGRect(endFrame))},
                        {UIKeyboardAnimationDurationUserInfoKey, Value(UIKeyboard::kAnimationDuration)},
                        {UIKeyboardAnimationCurveUserInfoKey, Value(static_cast<int>(UIViewAnimationCurveEaseInOut))}});
    NotificationCenter::defaultCenter().post(name, nullptr, info);
}

}  // namespace

CGRect UIKeyboard::shownFrame() { return CGRectMake(0, 264, 320, 216); }

bool UIKeyboard::isVisible() { return keyboardState().visible; }

void UIKeyboard::textInputDidBeginEditing() {
    // Posted again on a move between inputs, as the platform does.
    keyboardState().visible = true;
    keyboardPost(UIKeyboardWillShowNotification, shownFrame());
}

void UIKeyboard::textInputDidEndEditing() {
    KeyboardState& state = keyboardState();
    if (!state.visible || state.handovers > 0) return;
    state.visible = false;
    CGRect below = shownFrame();
    below.origin.y += below.size.height;
    keyboardPost(UIKeyboardWillHideNotification, below);
}

UIKeyboard::Handover::Handover() { ++keyboardState().handovers; }
UIKeyboard::Handover::~Handover() { --keyboardState().handovers; }

void UIKeyboard::resetForTesting() { keyboardState() = KeyboardState{}; }

}  // namespace platform::ui
