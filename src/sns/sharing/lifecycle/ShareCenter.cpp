/*
 * Presents and hides the sharing framework's screens one at a time through a single shared
 * instance. showViewController presents at once above the top-most screen of the current root, or,
 * when a screen is already up, keeps the new one as pending and dismisses the old.
 * viewWasDismissed runs when a screen has gone, including through the composers' disappearance
 * hook; it clears the state and shows the pending screen shortly after. currentView_, pendingView_
 * and isDismissingView_ carry that handover between calls, and the style getters turn configured
 * names into platform values.
 */
#include "src/sns/sharing/lifecycle/ShareCenter.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/MFMessageComposeViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"

namespace sns::sharing {

using namespace platform::ui;

namespace {

// A composer going away ends a presentation like a sharer's screen does.
void shareCenterComposerDisappeared(UIViewController& composer) {
    // Only a composer with nothing presented over it counts as gone; otherwise the presentation
    // state is left as it is.
    if (!composer.presentedViewController()) ShareCenter::currentHelper()->viewWasDismissed();
}

}  // namespace

ShareCenterRef ShareCenter::currentHelper() {
    // Made once, on the first call, with the hooks installed in the same step so they are set a
    // single time; the constructor is private, hence new instead of std::make_shared.
    static const ShareCenterRef helper = [] {
        ShareCenterRef made(new ShareCenter());
        MFMailComposeViewController::setDisappearanceHook(shareCenterComposerDisappeared);
        MFMessageComposeViewController::setDisappearanceHook(shareCenterComposerDisappeared);
        return made;
    }();
    return helper;
}

// ---- presentation ----

void ShareCenter::showViewController(const ViewControllerRef& controller) {
    if (!controller) return;
    const ViewControllerRef root = getCurrentRootViewController();
    // The root seen at this show is held weakly, so it is not kept alive by the center.
    currentRootViewController_ = root;
    if (currentView_) {
        // The new screen waits until the shown one reports that it went (viewWasDismissed).
        pendingView_ = controller;
        ViewControllerRef presenting = currentView_->presentingViewController();
        if (!presenting) presenting = currentView_->parentViewController();
        if (presenting) presenting->dismissViewControllerAnimated(true);
        return;
    }
    const ViewControllerRef presenter = getTopViewController(root);
    if (!presenter) {
        platform::log("[ShareCenter] no screen to present from");
        return;
    }
    presentModally(presenter, controller);
}

void ShareCenter::presentModally(const ViewControllerRef& presenter, const ViewControllerRef& controller) {
    const auto presentationStyle = static_cast<UIModalPresentationStyle>(modalPresentationStyle());
    const auto transitionStyle = static_cast<UIModalTransitionStyle>(modalTransitionStyle());
    ViewControllerRef shown = controller;
    const auto style = static_cast<UIBarStyle>(barStyle());
    // A navigation controller gets only its toolbar styled. Any other screen is wrapped: the
    // wrapper's navigation bar and toolbar take the style, and its bar takes the tint asked for
    // with the original screen as argument.
    if (const auto navigation = std::dynamic_pointer_cast<UINavigationController>(controller)) {
        controller->setModalPresentationStyle(presentationStyle);
        controller->setModalTransitionStyle(transitionStyle);
        navigation->toolbar()->setBarStyle(style);
    } else {
        auto wrapper = common::ext::XUINavigationController::create(controller);
        wrapper->setModalPresentationStyle(presentationStyle);
        wrapper->setModalTransitionStyle(transitionStyle);
        wrapper->navigationBar()->setBarStyle(style);
        wrapper->toolbar()->setBarStyle(style);
        const platform::Value tint = setting(kBarTintForViewKey, controller);
        wrapper->navigationBar()->setTintColor(tint.as<UIColor>());
        shown = wrapper;
    }
    presenter->presentViewController(shown, true);
    // currentView_ holds what was presented, the wrapper when there is one, so hiding dismisses
    // the whole stack; pendingView_ is cleared so the same screen is not shown twice.
    currentView_ = shown;
    pendingView_.reset();
}

void ShareCenter::hideCurrentViewControllerAnimated(bool animated) {
    // isDismissingView_ stays true until viewWasDismissed, so repeated hide calls during one
    // dismissal do nothing.
    if (isDismissingView_ || !currentView_) return;
    if (const ViewControllerRef parent = currentView_->parentViewController()) {
        isDismissingView_ = true;
        parent->dismissViewControllerAnimated(animated);
        return;
    }
    if (const ViewControllerRef presenting = currentView_->presentingViewController()) {
        isDismissingView_ = true;
        // Only this path posts the finished notification, one main run loop turn after the
        // dismissal completes; the parent path above posts nothing.
        presenting->dismissViewControllerAnimated(animated, [] {
            platform::RunLoop::main().post(
                [] { platform::NotificationCenter::defaultCenter().post(kShareHideCurrentViewFinished); });
        });
        return;
    }
    // With no parent or presenting screen the state is only dropped; pendingView_ is kept and no
    // waiting screen is shown.
    currentView_.reset();
}

void ShareCenter::viewWasDismissed() {
    isDismissingView_ = false;
    currentView_.reset();
    currentRootViewController_.reset();
    if (!pendingView_) return;
    // The delayed call holds the instance weakly and does nothing if it is gone.
    const std::weak_ptr<ShareCenter> weak = selfAs<ShareCenter>();
    platform::RunLoop::main().performAfter(kSharePendingViewDelay, [weak] {
        if (auto self = weak.lock()) self->showPendingView();
    });
}

void ShareCenter::showPendingView() {
    // The local copy keeps the screen alive and the argument stable while showViewController and
    // presentModally overwrite and clear pendingView_.
    if (const ViewControllerRef pending = pendingView_) showViewController(pending);
}

ShareCenter::ViewControllerRef ShareCenter::rootViewForCustomUIDisplay() {
    return getTopViewController(getCurrentRootViewController());
}

ShareCenter::ViewControllerRef ShareCenter::getCurrentRootViewController() {
    if (ViewControllerRef root = rootViewController_.lock()) return root;
    // Alerts show in a window of their own that never becomes the key window, so the key window
    // is the application's.
    const std::shared_ptr<UIWindow> window = UIWindow::keyWindow();
    if (!window) return nullptr;
    if (!window->subviews().empty())
        if (auto owner = std::dynamic_pointer_cast<UIViewController>(window->subviews().front()->nextResponder()))
            return owner;
    return std::dynamic_pointer_cast<UIViewController>(window->rootViewController());
}

ShareCenter::ViewControllerRef ShareCenter::getTopViewController(const ViewControllerRef& controller) {
    ViewControllerRef top = controller;
    // Follows presentedViewController until a screen presents nothing; a null start gives null.
    while (top)
        if (ViewControllerRef presented = top->presentedViewController()) top = std::move(presented);
        else break;
    return top;
}

void ShareCenter::setRootViewController(const ViewControllerRef& controller) {
    currentHelper()->rootViewController_ = controller;
}

int ShareCenter::barStyle() {
    const std::string name = settingText("barStyle");
    // Unknown or empty names fall back to the default style, and "UIBarStyleBlackOpaque" maps to
    // the same value as "UIBarStyleBlack".
    if (name == "UIBarStyleBlack" || name == "UIBarStyleBlackOpaque") return UIBarStyleBlack;
    if (name == "UIBarStyleBlackTranslucent") return UIBarStyleBlackTranslucent;
    return UIBarStyleDefault;
}

int ShareCenter::modalPresentationStyle() {
    const std::string name = settingText("modalPresentationStyle");
    if (name == "UIModalPresentationFullScreen") return UIModalPresentationFullScreen;
    if (name == "UIModalPresentationPageSheet") return UIModalPresentationPageSheet;
    if (name == "UIModalPresentationFormSheet") return UIModalPresentationFormSheet;
    // Any other name gives the current-context style rather than form sheet; the built-in default
    // "UIModalPresentationFormSheet" maps to form sheet.
    return UIModalPresentationCurrentContext;
}

int ShareCenter::modalTransitionStyle() {
    const std::string name = settingText("modalTransitionStyle");
    if (name == "UIModalTransitionStyleFlipHorizontal") return UIModalTransitionStyleFlipHorizontal;
    if (name == "UIModalTransitionStyleCrossDissolve") return UIModalTransitionStyleCrossDissolve;
    if (name == "UIModalTransitionStylePartialCurl") return UIModalTransitionStylePartialCurl;
    return UIModalTransitionStyleCoverVertical;
}

void ShareCenter::resetForTesting() {
    // The composer hooks and the offline queue are left in place.
    const ShareCenterRef helper = currentHelper();
    helper->currentView_.reset();
    helper->pendingView_.reset();
    helper->isDismissingView_ = false;
    helper->rootViewController_.reset();
    helper->currentRootViewController_.reset();
}

}  // namespace sns::sharing
