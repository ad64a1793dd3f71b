#pragma once
// UIWindow: the root of a view tree, the key window, the root view controller, and the entry
// for taps (the automation layer drives it).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIView.h"

namespace platform::ui {

class UIWindow;

// What a window asks of its root view controller (the controller layer implements it).
class UIWindowRootController {
public:
    virtual ~UIWindowRootController() = default;
    // The controller's view, loaded when needed; the window adds it as its subview and the
    // controller decides its frame.
    virtual UIViewRef rootView() = 0;
    // Appearance steps around the window's own changes: after the root view is added, and
    // before and after a replaced root's view is removed.
    virtual void rootViewDidMoveToWindow() {}
    virtual void rootViewWillBeRemoved() {}
    virtual void rootViewWasRemoved() {}
};

class UIWindow : public UIView {
public:
    // A window on the frame (the screen's bounds by default); hidden until made visible.
    static std::shared_ptr<UIWindow> create(const CGRect& frame);
    static std::shared_ptr<UIWindow> create();

    void initWithFrame(const CGRect& frame) override;

    static std::shared_ptr<UIWindow> keyWindow();
    void makeKeyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    // Every window alive, in the order made.
    static std::vector<std::shared_ptr<UIWindow>> windows();

    // The window keeps the controller; a controller that answers UIWindowRootController gets
    // its view added (the previous root's view is removed).
    void setRootViewController(const std::shared_ptr<UIResponder>& controller);
    UIResponderRef rootViewController() const { return root_; }

    // Where a tap at a window point ended up.
    enum class TapResult { None, Recognizer, Control, Selection, Responder };
    // Lays out, hit-tests and delivers one tap to, in this order: the nearest enabled tap
    // recognizer on the hit view or above it that may begin (touches stop there unless it
    // lets them through), the nearest enabled control (touch down, then touch up inside),
    // the nearest view that selects itself (selectForTap), or the responder chain
    // (touchesBegan/touchesEnded from the hit view).
    TapResult sendTap(CGPoint pointInWindow);

    // One layout pass of every window on the next turn of the run loop (coalesced).
    static void scheduleLayoutPass();
    static void layoutAllWindows();

    std::string className() const override { return "UIWindow"; }

private:
    UIResponderRef root_;
    UIViewRef rootViewShown_;  // the view added for root_, removed without asking it again
};

}  // namespace platform::ui
