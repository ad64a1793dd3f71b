#pragma once
// UIControl: target/action pairs by control events (a pair registered twice is kept once and
// sent once), the enabled / selected / highlighted state, and touch tracking that turns
// touches into touch-down, drag and touch-up events.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TargetAction.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

class UIControl : public UIView {
public:
    static std::shared_ptr<UIControl> create(const CGRect& frame = CGRectZero) { return make<UIControl>(frame); }

    bool isEnabled() const noexcept { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const noexcept { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const noexcept { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // Normal, or the bits of highlighted, disabled and selected.
    UIControlState state() const;
    bool isTracking() const noexcept { return tracking_; }

    UIControlContentHorizontalAlignment contentHorizontalAlignment() const noexcept { return hAlign_; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a);
    UIControlContentVerticalAlignment contentVerticalAlignment() const noexcept { return vAlign_; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment a);

    // Adding an action already registered only adds the new events to it.
    virtual void addTarget(const TargetAction& action, UIControlEvents events);
    // Removes the events from every action of the target (null: every target).
    void removeTarget(const Object* target, UIControlEvents events = UIControlEventAllEvents);
    void removeTarget(const TargetAction& action, UIControlEvents events = UIControlEventAllEvents);
    // The actions registered for any of the events, in registration order.
    std::vector<TargetAction> actionsForControlEvents(UIControlEvents events) const;
    UIControlEvents allControlEvents() const;
    size_t actionCount() const noexcept { return entries_.size(); }
    // Sends every action registered for any of the events, once each.
    void sendActionsForControlEvents(UIControlEvents events);
    virtual void sendAction(const TargetAction& action, UIEvent* event);

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    void describeAttributes(std::string& out) const override;
    std::string className() const override { return "UIControl"; }

protected:
    // After enabled, selected or highlighted changed.
    virtual void stateDidChange() {}

private:
    struct Entry {
        TargetAction action;
        UIControlEvents events;
    };
    void send(UIControlEvents events, UIEvent* event);
    std::vector<Entry> entries_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool inside_ = false;
    UIControlContentHorizontalAlignment hAlign_ = UIControlContentHorizontalAlignmentCenter;
    UIControlContentVerticalAlignment vAlign_ = UIControlContentVerticalAlignmentCenter;
};

}  // namespace platform::ui
