/*
 * Keeps a recognizer's action list without duplicates, consults its delegate, and runs a
 * recognition. recognize stores the window point, sets the state to Ended, sends a copy of the
 * actions and then resets the state to Possible. locationInView converts the stored window point
 * into the asked view's coordinates.
 */
#include "platform/ui/UIGestureRecognizer.h"

#include <algorithm>

#include "platform/ui/UITapGestureRecognizer.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::addTarget(const TargetAction& action) {
    if (action.empty()) return;
    // A duplicate action is ignored.
    if (std::find(actions_.begin(), actions_.end(), action) != actions_.end()) return;
    actions_.push_back(action);
}

void UIGestureRecognizer::removeTarget(const Object* target) {
    // A null target removes every action.
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                  [target](const TargetAction& a) { return !target || a.targets(target); }),
                   actions_.end());
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    if (!view) return location_;
    // A null source view means the point is taken in window coordinates.
    return view->convertPointFromView(location_, nullptr);
}

bool UIGestureRecognizer::shouldBegin() {
    // With no live delegate, or one without the delegate role, the answer is yes.
    if (auto d = delegate_.lock())
        if (auto* role = dynamic_cast<UIGestureRecognizerDelegate*>(d.get()))
            return role->gestureRecognizerShouldBegin(*this);
    return true;
}

void UIGestureRecognizer::recognize(CGPoint pointInWindow) {
    location_ = pointInWindow;
    state_ = UIGestureRecognizerStateEnded;
    sendActions();
    // Actions see Ended during the call; the reset lets the next recognition start from Possible.
    state_ = UIGestureRecognizerStatePossible;
}

void UIGestureRecognizer::sendActions() {
    auto self = selfAs<UIGestureRecognizer>();
    // A copy, so actions that add or remove targets while running do not disturb the loop.
    auto actions = actions_;
    for (const auto& a : actions) a.send(this);
}

std::shared_ptr<UITapGestureRecognizer> UITapGestureRecognizer::create(const TargetAction& action) {
    auto r = std::make_shared<UITapGestureRecognizer>();
    // An empty action leaves the recognizer with no targets.
    r->addTarget(action);
    return r;
}

}  // namespace platform::ui
