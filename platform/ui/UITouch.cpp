/*
 * Creates and moves touches. Locations are stored in window coordinates and converted into a
 * view's coordinates only when asked.
 */
#include "platform/ui/UITouch.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

namespace platform::ui {

std::shared_ptr<UITouch> UITouch::create(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIWindow>& window,
                                         CGPoint pointInWindow, UITouchPhase phase) {
    auto t = std::make_shared<UITouch>();
    t->view_ = view;
    t->window_ = window;
    // Both start equal, so the first previous location equals the current one.
    t->location_ = t->previous_ = pointInWindow;
    t->phase_ = phase;
    t->timestamp_ = Clock::now();
    return t;
}

void UITouch::moveTo(CGPoint p) {
    // The last location becomes the previous one, so one step of history is kept.
    previous_ = location_;
    location_ = p;
}

CGPoint UITouch::locationInView(const UIView* view) const {
    if (!view) return location_;
    return view->convertPointFromView(location_, window().get());
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    if (!view) return previous_;
    return view->convertPointFromView(previous_, window().get());
}

}  // namespace platform::ui
