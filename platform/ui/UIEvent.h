/*
 * Declares a touch event that holds a set of touches and a timestamp, both fixed at construction;
 * by default the set is empty and the time is 0.
 */
#pragma once
// UIEvent: a touch event with its touches.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/UIResponder.h"

namespace platform::ui {

class UIEvent : public Object {
public:
    explicit UIEvent(UITouchSet touches = {}, double timestamp = 0);
    const UITouchSet& allTouches() const noexcept { return touches_; }
    double timestamp() const noexcept { return timestamp_; }
    std::string className() const override { return "UIEvent"; }

private:
    UITouchSet touches_;
    double timestamp_;
};

}  // namespace platform::ui
