#pragma once
// XUINavigationController: the navigation controller around every modal module screen. Its bar
// is painted with one solid colour ("#1ba1e2" until told otherwise), and every screen pushed
// after the first gets a "back" image button that pops it.
#include <memory>

#include "platform/ui/TargetAction.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UINavigationController.h"

namespace platform::ui {
class UIButton;
}

namespace common::ext {

class XUINavigationController : public platform::ui::UINavigationController {
public:
    // initWithRootViewController: with the default bar colour.
    static std::shared_ptr<XUINavigationController> create(const platform::ui::UIViewControllerRef& root) {
        return makeWithRoot<XUINavigationController>(root);
    }

    void initWithNibName(std::string nibName) override;
    void pushViewController(const platform::ui::UIViewControllerRef& controller, bool animated) override;
    // The back buttons' action: pops, animated.
    void popViewController();
    // A button showing the image "back" at the image's own size, sending the action on touch up
    // inside (the base screen's own back button is made the same way).
    static std::shared_ptr<platform::ui::UIButton> makeBackButton(const platform::ui::TargetAction& action);
    bool shouldAutorotate() const override { return false; }

    const platform::ui::UIColorRef& navBgColor() const noexcept { return navBgColor_; }
    // Keeps the colour and paints the bar with a solid image of it as large as the bar.
    void setNavBgColor(platform::ui::UIColorRef color);

    std::string className() const override { return "XUINavigationController"; }

private:
    platform::ui::UIColorRef navBgColor_;
};

}  // namespace common::ext
