/*
 * Supplies the pieces the floating panels use to appear and to follow the device's rotation. popIn
 * puts the panel at alpha 0 and scale 0.3 and hands it to sinaPopStep. sinaPopStep animates one
 * entry of kSinaPopSteps and, in that animation's completion, starts the next, so the three steps
 * run one after another and `done` fires after the third. turn sizes and rotates a panel for an
 * orientation through rotationFor, and followStatusBar re-runs a caller's relayout when the status
 * bar turns. None of these keeps state of its own.
 */
#include "src/sns/clients/sina/SinaPanelPresentation.h"

#include <cmath>

#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"

namespace sns::clients::sina {

using namespace platform::ui;

namespace {

struct SinaPopStep {
    double seconds, alpha, scale;
};
// Each step gives the alpha and scale reached at its end and how many seconds it takes to get
// there.
constexpr SinaPopStep kSinaPopSteps[] = {{0.2, 0.5, 1.1}, {0.13, 0.8, 0.9}, {0.13, 1.0, 1.0}};
constexpr double kSinaPopStartScale = 0.3;

// The panel is captured weakly, so a panel released mid-animation is not kept alive; the chain
// still runs to its end and still calls `done`.
void sinaPopStep(const std::weak_ptr<UIView>& weak, size_t index, const std::function<void()>& alsoFirst,
                 const std::function<void()>& done) {
    if (index >= std::size(kSinaPopSteps)) {
        if (done) done();
        return;
    }
    const SinaPopStep step = kSinaPopSteps[index];
    UIView::animateWithDuration(
        step.seconds,
        [weak, step, alsoFirst] {
            if (auto panel = weak.lock()) {
                panel->setAlpha(step.alpha);
                panel->setTransform(CGAffineTransformMakeScale(step.scale, step.scale));
            }
            if (alsoFirst) alsoFirst();
        },
        [weak, index, done](bool) { sinaPopStep(weak, index + 1, nullptr, done); });
}

}  // namespace

std::shared_ptr<UIWindow> SinaPanelPresentation::hostWindow() {
    auto app = UIApplication::sharedApplication();
    // With no key window the first of the application's windows is used; with no windows at all
    // the result is null.
    if (auto key = app->keyWindow()) return key;
    const auto windows = app->windows();
    return windows.empty() ? nullptr : windows.front();
}

CGAffineTransform SinaPanelPresentation::rotationFor(UIInterfaceOrientation orientation) {
    switch (orientation) {
        case UIInterfaceOrientationPortraitUpsideDown: return CGAffineTransformMakeRotation(M_PI);
        case UIInterfaceOrientationLandscapeLeft: return CGAffineTransformMakeRotation(-M_PI / 2);
        case UIInterfaceOrientationLandscapeRight: return CGAffineTransformMakeRotation(M_PI / 2);
        // Portrait and any other value give the identity rotation.
        default: return CGAffineTransformMakeRotation(0);
    }
}

CGSize SinaPanelPresentation::turn(UIView& view, UIInterfaceOrientation orientation) {
    constexpr CGFloat kSinaScreenWidth = 320, kSinaScreenHeight = 480;
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    const CGSize size =
        landscape ? CGSizeMake(kSinaScreenHeight, kSinaScreenWidth) : CGSizeMake(kSinaScreenWidth, kSinaScreenHeight);
    view.setTransform(rotationFor(orientation));
    view.setBounds(CGRectMake(0, 0, size.width, size.height));
    // The centre stays at (160, 240) in every orientation: in landscape the 480 x 320 bounds,
    // turned by 90 degrees, cover the same 320 x 480 screen area as portrait.
    view.setCenter(CGPointMake(kSinaScreenWidth / 2, kSinaScreenHeight / 2));
    return size;
}

UIInterfaceOrientation SinaPanelPresentation::currentOrientation() {
    return UIApplication::sharedApplication()->statusBarOrientation();
}

void SinaPanelPresentation::popIn(const std::shared_ptr<UIView>& panel, const std::function<void()>& alsoFirst,
                                  const std::function<void()>& done) {
    panel->setAlpha(0);
    panel->setTransform(CGAffineTransformMakeScale(kSinaPopStartScale, kSinaPopStartScale));
    sinaPopStep(panel, 0, alsoFirst, done);
}

platform::NotificationCenter::Token SinaPanelPresentation::followStatusBar(
    std::function<UIInterfaceOrientation()> current, std::function<void(UIInterfaceOrientation)> relayout) {
    return platform::NotificationCenter::defaultCenter().addObserver(
        UIApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [current = std::move(current), relayout = std::move(relayout)](const platform::Notification&) {
            const UIInterfaceOrientation now = currentOrientation();
            // A notification that leaves the orientation equal to what `current()` reports does
            // nothing, so an unchanged orientation is not laid out again.
            if (now == current()) return;
            UIView::animateWithDuration(UIApplication::sharedApplication()->statusBarOrientationAnimationDuration(),
                                        [relayout, now] { relayout(now); });
        });
}

}  // namespace sns::clients::sina
