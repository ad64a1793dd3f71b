/*
 * Implements a control's state, its target/action table and its touch tracking. Each state setter
 * does nothing on an unchanged value; on a change it calls the stateDidChange hook and then asks
 * for a redraw. entries_ keeps each action once with a mask of events, and sending walks a copy of
 * the matching entries. A touch sequence runs began → moved* → ended or cancelled: began sets
 * tracking_ and inside_, moved compares the new position with inside_, and ended or cancelled
 * clear tracking_. A disabled control never starts tracking, so the whole sequence goes to UIView
 * instead.
 */
#include "platform/ui/UIControl.h"

#include <algorithm>

#include "platform/ui/UITouch.h"

namespace platform::ui {

void UIControl::setEnabled(bool enabled) {
    // An early return means the hook and the redraw run only on real changes.
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // The hook runs before the redraw request, so a subclass can adjust itself for the new state
    // first.
    stateDidChange();
    setNeedsDisplay();
}

void UIControl::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
    setNeedsDisplay();
}

void UIControl::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

UIControlState UIControl::state() const {
    // Bits are ORed onto Normal, e.g. highlighted and disabled together give both bits.
    UIControlState s = UIControlStateNormal;
    if (highlighted_) s |= UIControlStateHighlighted;
    if (!enabled_) s |= UIControlStateDisabled;
    if (selected_) s |= UIControlStateSelected;
    return s;
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment a) {
    hAlign_ = a;
    setNeedsLayout();
}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment a) {
    vAlign_ = a;
    setNeedsLayout();
}

void UIControl::addTarget(const TargetAction& action, UIControlEvents events) {
    // Empty actions and empty masks are ignored, so no entry ever starts with a zero mask.
    if (action.empty() || events == 0) return;
    for (auto& e : entries_) {
        // A known action only gains bits and keeps its place from first registration.
        if (e.action == action) {
            e.events |= events;
            return;
        }
    }
    entries_.push_back({action, events});
}

void UIControl::removeTarget(const Object* target, UIControlEvents events) {
    // A null target matches every entry; only the given bits are cleared, and entries left with no
    // events are erased below.
    for (auto& e : entries_)
        if (!target || e.action.targets(target)) e.events &= ~events;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.events == 0; }),
                   entries_.end());
}

void UIControl::removeTarget(const TargetAction& action, UIControlEvents events) {
    for (auto& e : entries_)
        if (e.action == action) e.events &= ~events;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.events == 0; }),
                   entries_.end());
}

// An entry is returned once even when it matches several requested bits, e.g.
// TouchDown|TouchUpInside asked for both.
std::vector<TargetAction> UIControl::actionsForControlEvents(UIControlEvents events) const {
    std::vector<TargetAction> out;
    for (const auto& e : entries_)
        if (e.events & events) out.push_back(e.action);
    return out;
}

UIControlEvents UIControl::allControlEvents() const {
    UIControlEvents all = 0;
    for (const auto& e : entries_) all |= e.events;
    return all;
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) { send(events, nullptr); }

void UIControl::sendAction(const TargetAction& action, UIEvent*) { action.send(this); }

void UIControl::send(UIControlEvents events, UIEvent* event) {
    auto self = selfAs<UIControl>();  // an action may release the control
    // actionsForControlEvents returns a copy, so actions that add or remove targets do not change
    // this round.
    for (const auto& a : actionsForControlEvents(events)) sendAction(a, event);
}

namespace {
CGPoint locationOf(const UITouchSet& touches, const UIView* view) {
    // Uses only the first touch; an empty set gives the origin.
    return touches.empty() ? CGPoint{} : touches.front()->locationInView(view);
}
}  // namespace

void UIControl::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (!enabled_) {
        UIView::touchesBegan(touches, event);
        return;
    }
    tracking_ = true;
    inside_ = true;
    setHighlighted(true);
    UIControlEvents ev = UIControlEventTouchDown;
    // A double tap sends TouchDown|TouchDownRepeat in one call.
    if (!touches.empty() && touches.front()->tapCount() > 1) ev |= UIControlEventTouchDownRepeat;
    send(ev, event);
}

void UIControl::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (!tracking_) {
        UIView::touchesMoved(touches, event);
        return;
    }
    bool inside = pointInside(locationOf(touches, this), event);
    UIControlEvents ev = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    // Enter and Exit are added only on a crossing: moving out sends DragOutside|DragExit, and a
    // further move outside sends DragOutside alone.
    if (inside != inside_) ev |= inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
    inside_ = inside;
    setHighlighted(inside);
    send(ev, event);
}

void UIControl::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (!tracking_) {
        UIView::touchesEnded(touches, event);
        return;
    }
    // Cleared before sending, so actions see isTracking() false.
    tracking_ = false;
    // The end position is tested afresh rather than trusting inside_ from the last move.
    bool inside = pointInside(locationOf(touches, this), event);
    setHighlighted(false);
    send(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
}

void UIControl::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (!tracking_) {
        UIView::touchesCancelled(touches, event);
        return;
    }
    tracking_ = false;
    setHighlighted(false);
    send(UIControlEventTouchCancel, event);
}

void UIControl::describeAttributes(std::string& out) const {
    // Appends in a fixed order: disabled, selected, highlighted.
    if (!enabled_) out += " disabled";
    if (selected_) out += " selected";
    if (highlighted_) out += " highlighted";
}

}  // namespace platform::ui
