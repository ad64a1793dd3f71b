/*
 * Shared edit menu: asks a responder which standard and custom actions it accepts, and runs a
 * tapped action only after the responder accepts it again, with this controller as sender.
 */
#include "platform/ui/UIMenuController.h"

#include "platform/foundation/NoDestructor.h"
#include "platform/ui/UIResponder.h"

namespace platform::ui {

std::shared_ptr<UIMenuController> UIMenuController::sharedMenuController() {
    // `NoDestructor` keeps the one shared instance alive through process exit; every call returns
    // the same pointer.
    static const NoDestructor<std::shared_ptr<UIMenuController>> shared(std::make_shared<UIMenuController>());
    return *shared;
}

const std::vector<std::string>& standardEditActions() {
    static const std::vector<std::string> actions = {"cut:", "copy:", "select:", "selectAll:", "paste:", "delete:"};
    return actions;
}

std::vector<std::string> UIMenuController::actionsOfferedBy(const UIResponder& responder) {
    std::vector<std::string> offered;
    for (const std::string& action : standardEditActions()) {
        if (responder.canPerformAction(action, this)) offered.push_back(action);
    }
    for (const UIMenuItem& item : items_) {
        // A custom item whose action repeats a standard name is listed twice.
        if (responder.canPerformAction(item.action, this)) offered.push_back(item.action);
    }
    return offered;
}

bool UIMenuController::tapAction(UIResponder& responder, const std::string& action) {
    // Re-checked at tap time, so an action no longer offered is refused with false.
    if (!responder.canPerformAction(action, this)) return false;
    return responder.performMenuAction(action, this);
}

}  // namespace platform::ui
