#include "src/common/ext/BIndicator.h"

#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/MessageBox.h"

namespace common::ext {

using namespace platform::ui;

namespace {

constexpr double kIndicatorFadeDuration = 0.2;

// The current overlay layer; touched on the main thread only.
std::shared_ptr<UIView>& indicatorSlot() {
    static platform::NoDestructor<std::shared_ptr<UIView>> slot;
    return *slot;
}

void indicatorClearSlot() {
    std::shared_ptr<UIView>& slot = indicatorSlot();
    if (slot && slot->superview()) slot->removeFromSuperview();
    slot.reset();
}

std::shared_ptr<UIView> indicatorKeyWindow() { return UIWindow::keyWindow(); }

// Removes the layer the fade animated; the slot is cleared only while it still holds that layer.
void indicatorFadeFinished(const std::shared_ptr<UIView>& layer) {
    layer->removeFromSuperview();
    if (indicatorSlot() == layer) indicatorSlot().reset();
}

// A screen that says something from its loading (a root that finds no network) is added to the
// window after it spoke, in the same turn of the run loop: the layer comes to the front again
// once that presentation is in, so the message shows over the screen instead of under it.
void indicatorKeepInFront(const std::shared_ptr<UIView>& layer, const std::shared_ptr<UIView>& view) {
    const std::weak_ptr<UIView> weakLayer = layer;
    const std::weak_ptr<UIView> weakView = view;
    platform::RunLoop::main().post([weakLayer, weakView] {
        auto shown = weakLayer.lock();
        auto target = weakView.lock();
        if (shown && target && shown->superview() == target) target->bringSubviewToFront(shown);
    });
}

}  // namespace

BIndicator::ViewRef BIndicator::createIndicator(bool withSpinner, const std::optional<std::string>& message,
                                                const ViewRef& view) {
    if (!view) return nullptr;
    auto box = makeMessageBox(withSpinner, message);
    box->setTag(kIndicatorBoxTag);
    indicatorClearSlot();
    auto layer = UIView::create(view->bounds());
    indicatorSlot() = layer;
    const CGSize size = layer->bounds().size;
    box->setCenter(CGPointMake(size.width / 2, size.height * 0.4));
    layer->addSubview(box);
    view->addSubview(layer);
    view->bringSubviewToFront(layer);
    indicatorKeepInFront(layer, view);
    return box;
}

BIndicator::ViewRef BIndicator::showMessage(const std::optional<std::string>& message, float seconds,
                                            const ViewRef& view) {
    if (!createIndicator(false, message, view)) return nullptr;
    ViewRef layer = indicatorSlot();
    fadeOutWithDelay(seconds);
    return layer;
}

BIndicator::ViewRef BIndicator::showMessage(const std::optional<std::string>& message, float seconds) {
    return showMessage(message, seconds, indicatorKeyWindow());
}

BIndicator::ViewRef BIndicator::showMessageAndFadeOut(const std::optional<std::string>& message) {
    return showMessage(message, 1.0f);
}

BIndicator::ViewRef BIndicator::showMessageInView(const std::optional<std::string>& message, const ViewRef& view) {
    if (!createIndicator(true, message, view)) return nullptr;
    return indicatorSlot();
}

BIndicator::ViewRef BIndicator::showMessage(const std::optional<std::string>& message) {
    return showMessageInView(message, indicatorKeyWindow());
}

void BIndicator::fadeOutWithDelay(float seconds) {
    std::shared_ptr<UIView> layer = indicatorSlot();
    if (!layer) return;
    std::shared_ptr<UIView> box = layer->viewWithTag(kIndicatorBoxTag);
    UIView::animateWithDuration(
        kIndicatorFadeDuration, seconds, UIViewAnimationOptionCurveEaseOut,
        [box] {
            if (!box) return;
            box->setTransform(CGAffineTransformMakeScale(0.1, 0.1));
            box->setAlpha(0);
        },
        [layer](bool) { indicatorFadeFinished(layer); });
}

void BIndicator::fadeOut() { fadeOutWithDelay(1.0f); }

BIndicator::ViewRef BIndicator::currentOverlay() { return indicatorSlot(); }

}  // namespace common::ext
