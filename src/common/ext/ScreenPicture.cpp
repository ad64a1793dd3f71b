#include "src/common/ext/ScreenPicture.h"

#include "platform/ui/Automation.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BIndicator.h"

namespace common::ext {

bool writeScreenAsSeen(const std::string& path) {
    using platform::ui::Automation;
    platform::ui::UIWindow::layoutAllWindows();
    auto overlay = BIndicator::currentOverlay();
    auto box = overlay ? overlay->viewWithTag(kIndicatorBoxTag) : nullptr;
    if (!box) return Automation::snapshotScreen(path);
    const auto transform = box->transform();
    const double alpha = box->alpha();
    box->setTransform(platform::ui::CGAffineTransformIdentity);
    box->setAlpha(1);
    const bool drawn = Automation::snapshotScreen(path);
    box->setTransform(transform);
    box->setAlpha(alpha);
    return drawn;
}

}  // namespace common::ext
