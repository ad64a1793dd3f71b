#include "src/common/ext/XUINavigationController.h"

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationItem.h"
#include "src/common/ext/UIColorAdditions.h"
#include "src/common/ext/UIImageAdditions.h"

namespace common::ext {

using namespace platform::ui;

void XUINavigationController::initWithNibName(std::string nibName) {
    UINavigationController::initWithNibName(std::move(nibName));
    setNavBgColor(colorFromString(platform::Value("#1ba1e2")));
}

void XUINavigationController::setNavBgColor(UIColorRef color) {
    navBgColor_ = std::move(color);
    const std::shared_ptr<UINavigationBar>& bar = navigationBar();
    if (!bar) return;
    bar->setBackgroundImage(imageWithColor(navBgColor_, bar->bounds().size), UIBarMetricsDefault);
}

void XUINavigationController::pushViewController(const UIViewControllerRef& controller, bool animated) {
    UINavigationController::pushViewController(controller, animated);
    if (viewControllers().size() < 2 || !controller) return;
    const UIImageRef image = UIImage::imageNamed("back");
    auto button = UIButton::create(CGRectMake(0, 0, image ? image->size().width : 0, image ? image->size().height : 0));
    button->setImage(image, UIControlStateNormal);
    button->addTarget(TargetAction(selfAs<XUINavigationController>(), &XUINavigationController::popViewController),
                      UIControlEventTouchUpInside);
    controller->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::createWithCustomView(button), true);
}

void XUINavigationController::popViewController() { popViewControllerAnimated(true); }

}  // namespace common::ext
