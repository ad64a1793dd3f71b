#pragma once
// UITapGestureRecognizer: taps with a number of taps and fingers (one and one by default).
#include <memory>

#include "platform/ui/UIGestureRecognizer.h"

namespace platform::ui {

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    // initWithTarget:action: (an empty action makes one without targets).
    static std::shared_ptr<UITapGestureRecognizer> create(const TargetAction& action = {});

    int numberOfTapsRequired() const noexcept { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n; }
    int numberOfTouchesRequired() const noexcept { return touches_; }
    void setNumberOfTouchesRequired(int n) { touches_ = n; }
    // Whether a tap of `taps` taps with `touches` fingers fits.
    bool accepts(int taps, int touches) const { return taps == taps_ && touches == touches_; }

    std::string className() const override { return "UITapGestureRecognizer"; }

private:
    int taps_ = 1;
    int touches_ = 1;
};

}  // namespace platform::ui
