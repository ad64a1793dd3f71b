/*
 * Keeps the software keyboard's visibility in one process-wide `KeyboardState` and posts will-show
 * and will-hide notifications. Text inputs call `textInputDidBeginEditing` and
 * `textInputDidEndEditing`. A live `Handover` object blocks the hide while first responder moves
 * between inputs. Frames come from the main screen's bounds and the status bar orientation, with
 * the hidden frame slid off-screen by its own depth.
 */
#include "platform/ui/UIKeyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITypes.h"

namespace platform::ui {

namespace {

// Main-thread state, as the text inputs that drive it.
struct KeyboardState {
    // True from a begin until a hide that was actually posted.
    bool visible = false;
    // Count of live `Handover` objects; any value above zero blocks hiding.
    int handovers = 0;
};

KeyboardState& keyboardState() {
    // Function-local static: created on first use and shared by every caller.
    static KeyboardState state;
    return state;
}

void keyboardPost(const char* name, const CGRect& endFrame) {
    // The user info holds the end frame boxed as an `NSValue`, the fixed duration, and the curve
    // stored as an int.
    auto info =
        Dictionary::of({{UIKeyboardFrameEndUserInfoKey, Value(NSValue::valueWithCGRect(endFrame))},
                        {UIKeyboardAnimationDurationUserInfoKey, Value(UIKeyboard::kAnimationDuration)},
                        {UIKeyboardAnimationCurveUserInfoKey, Value(static_cast<int>(UIViewAnimationCurveEaseInOut))}});
    // Posted with a null sender object.
    NotificationCenter::defaultCenter().post(name, nullptr, info);
}

}  // namespace

CGRect UIKeyboard::shownFrame() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const double width = screen.size.width, height = screen.size.height;
    // Example on a 320x480 screen in landscape right: (320-162, 0, 162, 480) = (158,0,162,480).
    // Portrait and any unlisted value fall through to the bottom strip below.
    switch (UIApplication::sharedApplication()->statusBarOrientation()) {
        case UIInterfaceOrientationPortraitUpsideDown: return CGRectMake(0, 0, width, kPortraitHeight);
        case UIInterfaceOrientationLandscapeRight:
            return CGRectMake(width - kLandscapeHeight, 0, kLandscapeHeight, height);
        case UIInterfaceOrientationLandscapeLeft: return CGRectMake(0, 0, kLandscapeHeight, height);
        case UIInterfaceOrientationPortrait: break;
    }
    return CGRectMake(0, height - kPortraitHeight, width, kPortraitHeight);
}

CGRect UIKeyboard::hiddenFrame() {
    // Starts from the shown frame and moves it by its own depth away from the screen. Portrait
    // (0,264,320,216) becomes (0,480,320,216), just below the screen.
    CGRect frame = shownFrame();
    switch (UIApplication::sharedApplication()->statusBarOrientation()) {
        case UIInterfaceOrientationPortraitUpsideDown: frame.origin.y -= frame.size.height; break;
        case UIInterfaceOrientationLandscapeRight: frame.origin.x += frame.size.width; break;
        case UIInterfaceOrientationLandscapeLeft: frame.origin.x -= frame.size.width; break;
        case UIInterfaceOrientationPortrait: frame.origin.y += frame.size.height; break;
    }
    return frame;
}

bool UIKeyboard::isVisible() { return keyboardState().visible; }

void UIKeyboard::textInputDidBeginEditing() {
    // Posted again on a move between inputs, as the platform does.
    keyboardState().visible = true;
    // Posts even when already visible, so each begin yields a will-show notification.
    keyboardPost(UIKeyboardWillShowNotification, shownFrame());
}

void UIKeyboard::textInputDidEndEditing() {
    KeyboardState& state = keyboardState();
    // A repeated end while hidden posts nothing. While any `Handover` lives, the resigning input
    // cannot hide the keyboard, and the state stays visible.
    if (!state.visible || state.handovers > 0) return;
    state.visible = false;
    keyboardPost(UIKeyboardWillHideNotification, hiddenFrame());
}

// RAII counter: nesting is allowed, and hiding is possible again only after every `Handover` has
// been destroyed.
UIKeyboard::Handover::Handover() { ++keyboardState().handovers; }
UIKeyboard::Handover::~Handover() { --keyboardState().handovers; }

// Overwrites the whole state without posting anything.
void UIKeyboard::resetForTesting() { keyboardState() = KeyboardState{}; }

}  // namespace platform::ui
