#include "src/common/ext/ScreenPicture.h"

#include <memory>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/CachedPictureRequest.h"
#include "src/common/ext/XUIViewController.h"

namespace common::ext {

namespace {

// The message boxes waiting for their fade: the overlay's and the visible screen's own.
std::vector<std::shared_ptr<platform::ui::UIView>> screenPictureBoxes() {
    std::vector<std::shared_ptr<platform::ui::UIView>> boxes;
    if (auto overlay = BIndicator::currentOverlay())
        if (auto box = overlay->viewWithTag(kIndicatorBoxTag)) boxes.push_back(box);
    auto screen = std::dynamic_pointer_cast<XUIViewController>(platform::ui::Automation::visibleViewController());
    if (screen && screen->indicatorView() && screen->indicatorView()->superview())
        boxes.push_back(screen->indicatorView());
    return boxes;
}

}  // namespace

bool PicturesArrived::check() {
    // Laid out first, as the picture will be: rows that layout brings in ask for their pictures
    // now rather than while the screen is drawn.
    platform::ui::UIWindow::layoutAllWindows();
    loading_ = picturesStillLoading();
    const bool arrived = loading_.empty() && noneBefore_;
    noneBefore_ = loading_.empty();
    return arrived;
}

bool writeScreenAsSeen(const std::string& path) {
    using platform::ui::Automation;
    platform::ui::UIWindow::layoutAllWindows();
    struct Kept {
        std::shared_ptr<platform::ui::UIView> box;
        platform::ui::CGAffineTransform transform;
        double alpha;
    };
    std::vector<Kept> kept;
    for (const auto& box : screenPictureBoxes()) {
        kept.push_back({box, box->transform(), box->alpha()});
        box->setTransform(platform::ui::CGAffineTransformIdentity);
        box->setAlpha(1);
    }
    const bool drawn = Automation::snapshotScreen(path);
    for (const auto& k : kept) {
        k.box->setTransform(k.transform);
        k.box->setAlpha(k.alpha);
    }
    return drawn;
}

}  // namespace common::ext
