/*
 * Keeps three process-wide pieces of window state in function-local statics: a registry of every
 * window made, a slot naming the key window, and a flag that merges layout requests into one pass
 * on the next run-loop turn. Each window enters the registry when it is initialised and leaves it
 * only by being destroyed. sendTap is the tap entry point: it lays out, hit-tests, builds one
 * touch and event, then hands the tap to the first of four kinds of receiver along the chain from
 * the hit view up to the window. Setting the root controller swaps the window's one root subview
 * and sends the controller's appearance steps around the swap.
 */
#include "platform/ui/UIWindow.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "platform/ui/UITouch.h"

namespace platform::ui {

namespace {
// Weak pointers, so the registry never keeps a window alive; entries keep the order in which
// windows were made, and windows() returns them in that order.
std::vector<std::weak_ptr<UIWindow>>& registry() {
    static std::vector<std::weak_ptr<UIWindow>> r;
    return r;
}
// Weak as well: once the key window is destroyed, keyWindow() answers null until another window is
// made key.
std::weak_ptr<UIWindow>& keySlot() {
    static std::weak_ptr<UIWindow> k;
    return k;
}
// True from the moment a pass is posted until that pass starts running.
bool& layoutScheduled() {
    static bool scheduled = false;
    return scheduled;
}
}  // namespace

std::shared_ptr<UIWindow> UIWindow::create(const CGRect& frame) { return UIView::make<UIWindow>(frame); }

std::shared_ptr<UIWindow> UIWindow::create() { return create(UIScreen::mainScreen()->bounds()); }

void UIWindow::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setHidden(true);
    auto& r = registry();
    // Dead entries are dropped before the new window is added, so the registry only grows by
    // windows that are still alive.
    r.erase(std::remove_if(r.begin(), r.end(), [](const std::weak_ptr<UIWindow>& w) { return w.expired(); }), r.end());
    r.push_back(selfAs<UIWindow>());
}

std::shared_ptr<UIWindow> UIWindow::keyWindow() { return keySlot().lock(); }

void UIWindow::makeKeyWindow() { keySlot() = selfAs<UIWindow>(); }

void UIWindow::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

bool UIWindow::isKeyWindow() const {
    auto k = keySlot().lock();
    return k && k.get() == this;
}

std::vector<std::shared_ptr<UIWindow>> UIWindow::windows() {
    std::vector<std::shared_ptr<UIWindow>> out;
    for (auto& w : registry())
        if (auto s = w.lock()) out.push_back(s);
    return out;
}

void UIWindow::setRootViewController(const std::shared_ptr<UIResponder>& controller) {
    // Setting the same controller again does nothing, so its view is neither removed nor re-added
    // and no appearance steps are sent.
    if (root_ == controller) return;
    auto previous = root_;
    if (auto* old = dynamic_cast<UIWindowRootController*>(previous.get())) {
        // The old view is removed only while it is still this window's child; if something else
        // has moved it, it is left alone and the old controller hears nothing.
        if (auto v = rootViewShown_; v && v->superview().get() == this) {
            old->rootViewWillBeRemoved();
            v->removeFromSuperview();
            old->rootViewWasRemoved();
        }
    }
    // Cleared on every path, including when the old root was not a root controller or its view had
    // already gone.
    rootViewShown_.reset();
    root_ = controller;
    if (auto* role = dynamic_cast<UIWindowRootController*>(controller.get())) {
        // A controller that is not a UIWindowRootController, or has no view, is still kept as
        // root_, but nothing is added to the window.
        if (auto v = role->rootView()) {
            addSubview(v);
            rootViewShown_ = v;
            role->rootViewDidMoveToWindow();
        }
    }
}

UIWindow::TapResult UIWindow::sendTap(CGPoint point) {
    // Layout runs first so that the hit test sees current frames.
    layoutIfNeeded();
    auto hit = hitTest(point, nullptr);
    if (!hit) return TapResult::None;
    auto touch = UITouch::create(hit, selfAs<UIWindow>(), point);
    UIEvent event({touch}, touch->timestamp());

    std::vector<UIViewRef> chain;
    // The chain runs from the hit view up to the window. Every later stage walks it in that order,
    // so the nearest receiver wins.
    for (UIViewRef v = hit; v; v = v->superview()) chain.push_back(v);

    bool recognized = false;
    for (auto& v : chain) {
        for (auto& r : v->gestureRecognizers()) {
            auto* tap = dynamic_cast<UITapGestureRecognizer*>(r.get());
            if (!tap || !tap->isEnabled() || !tap->accepts(1, 1) || !tap->shouldBegin()) continue;
            // This extra reference keeps the recognizer alive while its action runs, even if the
            // action removes it from its view.
            auto keep = r;
            tap->recognize(point);
            // A recognizer that lets touches through still makes the result Recognizer, but the
            // tap also goes on to a control, a selectable view or the responder chain.
            if (tap->cancelsTouchesInView()) return TapResult::Recognizer;
            recognized = true;
            // Only the nearest recognizer that may begin fires; recognizers further up the chain
            // are not tried.
            break;
        }
        if (recognized) break;
    }
    // Only the nearest enabled control gets the touch down and touch up, and delivery stops there.
    for (auto& v : chain) {
        auto control = std::dynamic_pointer_cast<UIControl>(v);
        if (!control || !control->isEnabled()) continue;
        control->touchesBegan({touch}, &event);
        touch->setPhase(UITouchPhaseEnded);
        control->touchesEnded({touch}, &event);
        return recognized ? TapResult::Recognizer : TapResult::Control;
    }
    for (auto& v : chain)
        if (v->selectForTap()) return recognized ? TapResult::Recognizer : TapResult::Selection;
    hit->touchesBegan({touch}, &event);
    touch->setPhase(UITouchPhaseEnded);
    hit->touchesEnded({touch}, &event);
    return recognized ? TapResult::Recognizer : TapResult::Responder;
}

void UIWindow::scheduleLayoutPass() {
    if (layoutScheduled()) return;
    layoutScheduled() = true;
    // The flag is cleared before the layout runs, so a layout that asks for another pass gets one
    // on the following turn.
    RunLoop::current().post([] {
        layoutScheduled() = false;
        layoutAllWindows();
    });
}

void UIWindow::layoutAllWindows() {
    for (auto& w : windows()) w->layoutIfNeeded();
}

}  // namespace platform::ui
