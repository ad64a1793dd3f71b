/*
 * Runs a whole long press in one call: `press` checks the enabled flag and `shouldBegin`, records
 * the window point, then sets Began and Ended in turn, sending the actions after each, and ends
 * back at Possible.
 */
#include "platform/ui/UILongPressGestureRecognizer.h"

namespace platform::ui {

std::shared_ptr<UILongPressGestureRecognizer> UILongPressGestureRecognizer::create(const TargetAction& action) {
    auto r = std::make_shared<UILongPressGestureRecognizer>();
    r->addTarget(action);
    return r;
}

bool UILongPressGestureRecognizer::press(CGPoint pointInWindow) {
    if (!isEnabled() || !shouldBegin()) return false;
    // Holds a strong reference so the recognizer survives its own actions.
    auto self = selfAs<UILongPressGestureRecognizer>();  // an action may drop the view holding it
    setLocationInWindow(pointInWindow);
    for (UIGestureRecognizerState phase : {UIGestureRecognizerStateBegan, UIGestureRecognizerStateEnded}) {
        setState(phase);
        sendActions();
    }
    // Reset so the next press starts from Possible.
    setState(UIGestureRecognizerStatePossible);
    return true;
}

}  // namespace platform::ui
