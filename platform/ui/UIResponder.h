#pragma once
// UIResponder: the responder chain and touch delivery. A view's next responder is the view
// controller that owns it when one is set (UIView::setViewController), else its superview; a
// controller class answers nextResponder() with its view's superview.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace platform::ui {

class UIEvent;
class UITouch;
class UIResponder;
using UIResponderRef = std::shared_ptr<UIResponder>;
using UITouchSet = std::vector<std::shared_ptr<UITouch>>;

class UIResponder : public Object {
public:
    ~UIResponder() override;

    virtual UIResponderRef nextResponder() const;

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Becomes the one first responder when it can (the previous one is asked to resign first).
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static UIResponderRef currentFirstResponder();

    // Unhandled touches travel up the chain: the default bodies pass them to nextResponder().
    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);

    // Edit-menu actions by name ("copy:", "share:"): whether this responder offers one (the
    // sender is the menu controller when the menu asks), and running it. Neither by default.
    virtual bool canPerformAction(const std::string& action, const Object* sender) const;
    virtual bool performMenuAction(const std::string& action, Object* sender);

    std::string className() const override { return "UIResponder"; }
};

}  // namespace platform::ui
