/*
 * Keeps the single first responder in a process-wide weak slot, so a responder that is destroyed
 * just leaves the slot empty. This file also gives the responder chain its default bodies. Taking
 * first responder first asks the current holder to resign and fails if it refuses. Touches pass
 * unchanged to nextResponder, which is null at this level, so subclasses that override it form the
 * chain.
 */
#include "platform/ui/UIResponder.h"

namespace platform::ui {

namespace {
std::weak_ptr<UIResponder>& firstResponderSlot() {
    static std::weak_ptr<UIResponder> slot;
    return slot;
}
}  // namespace

UIResponder::~UIResponder() = default;

// There is no chain at this level.
UIResponderRef UIResponder::nextResponder() const { return nullptr; }

bool UIResponder::becomeFirstResponder() {
    // Already holding the slot counts as success, and no one is asked to resign.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto current = firstResponderSlot().lock()) {
        // If the holder refuses, it keeps the slot and this responder stays out.
        if (!current->resignFirstResponder()) return false;
    }
    firstResponderSlot() = selfAs<UIResponder>();
    return true;
}

bool UIResponder::resignFirstResponder() {
    if (!canResignFirstResponder()) return false;
    // When resigning is allowed, the answer is true even if this responder was not first
    // responder.
    if (isFirstResponder()) firstResponderSlot().reset();
    return true;
}

bool UIResponder::isFirstResponder() const {
    auto current = firstResponderSlot().lock();
    // Compares addresses. A destroyed holder locks to null and matches no one.
    return current && current.get() == this;
}

UIResponderRef UIResponder::currentFirstResponder() { return firstResponderSlot().lock(); }

// With no next responder, the touches are dropped here.
void UIResponder::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}
void UIResponder::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}
void UIResponder::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}
void UIResponder::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

// Offers no edit-menu action by default.
bool UIResponder::canPerformAction(const std::string&, const Object*) const { return false; }

bool UIResponder::performMenuAction(const std::string&, Object*) { return false; }

}  // namespace platform::ui
