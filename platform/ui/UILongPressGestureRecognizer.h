#pragma once
// UILongPressGestureRecognizer: a finger held still on the view. A press (the automation layer's
// longPressView) reports Began when the hold is recognised, then Ended when the finger lifts;
// the actions run for each, and the state returns to Possible.
#include <memory>

#include "platform/ui/UIGestureRecognizer.h"

namespace platform::ui {

class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    // initWithTarget:action: (an empty action makes one without targets).
    static std::shared_ptr<UILongPressGestureRecognizer> create(const TargetAction& action = {});

    double minimumPressDuration() const noexcept { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }

    // Event source side: a whole press at a window point. False when disabled or the delegate
    // refuses; nothing is sent then.
    bool press(CGPoint pointInWindow);

    std::string className() const override { return "UILongPressGestureRecognizer"; }

private:
    double minimumPressDuration_ = 0.5;
};

}  // namespace platform::ui
