#pragma once
// UIGestureRecognizer: targets and actions (each pair once), a state, and the view it is
// attached to (weak). The event source (UIWindow::sendTap for taps) drives recognition; the
// actions run with the state at Ended (Recognized), after which it returns to Possible.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UITypes.h"

namespace platform::ui {

class UIView;
class UIGestureRecognizer;

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }
};

class UIGestureRecognizer : public Object {
public:
    ~UIGestureRecognizer() override;

    void addTarget(const TargetAction& action);
    void removeTarget(const Object* target);  // null removes every target
    size_t targetCount() const noexcept { return actions_.size(); }

    std::shared_ptr<UIView> view() const { return view_.lock(); }
    UIGestureRecognizerState state() const noexcept { return state_; }
    void setState(UIGestureRecognizerState s) { state_ = s; }
    bool isEnabled() const noexcept { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool cancelsTouchesInView() const noexcept { return cancelsTouches_; }
    void setCancelsTouchesInView(bool b) { cancelsTouches_ = b; }
    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }

    // Where the gesture happened, in `view`'s coordinates (window coordinates for null).
    CGPoint locationInView(const UIView* view) const;

    // Event source side: whether the delegate lets it begin; then recognition at a window
    // point, sending every action with the state Ended.
    bool shouldBegin();
    void recognize(CGPoint pointInWindow);
    // UIView::addGestureRecognizer / removeGestureRecognizer.
    void attachToView(const std::shared_ptr<UIView>& view) { view_ = view; }

    std::string className() const override { return "UIGestureRecognizer"; }

protected:
    void sendActions();
    void setLocationInWindow(CGPoint point) { location_ = point; }

private:
    std::vector<TargetAction> actions_;
    std::weak_ptr<UIView> view_;
    std::weak_ptr<Object> delegate_;
    UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    CGPoint location_;  // window coordinates
};

}  // namespace platform::ui
