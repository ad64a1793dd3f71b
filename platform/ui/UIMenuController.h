#pragma once
// UIMenuController: the shared edit menu shown over a selection. Besides the standard actions
// ("copy:", ...) it lists the custom items set by the application; a responder decides which
// actions it offers (UIResponder::canPerformAction) and runs them (performMenuAction), each
// asked with the menu controller as the sender. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace platform::ui {

class UIResponder;

struct UIMenuItem {
    std::string title;
    std::string action;  // the action's name, as "share:"
    bool operator==(const UIMenuItem&) const = default;
};

class UIMenuController : public Object {
public:
    static std::shared_ptr<UIMenuController> sharedMenuController();

    const std::vector<UIMenuItem>& menuItems() const noexcept { return items_; }
    void setMenuItems(std::vector<UIMenuItem> items) { items_ = std::move(items); }

    // The actions the responder offers among the standard ones and the custom items, in that
    // order, as the menu would list them.
    std::vector<std::string> actionsOfferedBy(const UIResponder& responder);
    // What a person's tap on a menu entry does: the responder runs the action when it offers
    // it; false otherwise.
    bool tapAction(UIResponder& responder, const std::string& action);

    std::string className() const override { return "UIMenuController"; }

private:
    std::vector<UIMenuItem> items_;
};

// The standard edit actions the menu asks about before the custom items.
const std::vector<std::string>& standardEditActions();

}  // namespace platform::ui
