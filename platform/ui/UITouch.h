#pragma once
// UITouch: one finger of an event, with its view, window and location.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UITypes.h"

namespace platform::ui {

class UIView;
class UIWindow;

class UITouch : public Object {
public:
    // A touch at `pointInWindow` on `view` (the hit-tested view) in `window`.
    static std::shared_ptr<UITouch> create(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIWindow>& window,
                                           CGPoint pointInWindow, UITouchPhase phase = UITouchPhaseBegan);

    std::shared_ptr<UIView> view() const { return view_.lock(); }
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    // The location in `view`'s coordinates (window coordinates for null).
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    CGPoint locationInWindow() const noexcept { return location_; }

    UITouchPhase phase() const noexcept { return phase_; }
    int tapCount() const noexcept { return tapCount_; }
    double timestamp() const noexcept { return timestamp_; }

    // The event source moves the touch along.
    void setPhase(UITouchPhase phase) { phase_ = phase; }
    void moveTo(CGPoint pointInWindow);
    void setTapCount(int count) { tapCount_ = count; }
    void setTimestamp(double t) { timestamp_ = t; }

    std::string className() const override { return "UITouch"; }

private:
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIWindow> window_;
    CGPoint location_;
    CGPoint previous_;
    UITouchPhase phase_ = UITouchPhaseBegan;
    int tapCount_ = 1;
    double timestamp_ = 0;
};

}  // namespace platform::ui
