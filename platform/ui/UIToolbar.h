#pragma once
// UIToolbar: the bar at a screen's foot, 44 high. The stand-in keeps its bar style and tint
// colour and draws a plain background in the style's colour (black styles dark, the default
// grey-blue); it lays out no items.
#include <memory>

#include "platform/ui/UIColor.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

class UIToolbar : public UIView {
public:
    static constexpr double kHeight = 44;
    static std::shared_ptr<UIToolbar> create(const CGRect& frame) { return make<UIToolbar>(frame); }
    void initWithFrame(const CGRect& frame) override;

    UIBarStyle barStyle() const noexcept { return style_; }
    void setBarStyle(UIBarStyle style);
    const UIColorRef& tintColor() const noexcept { return tint_; }
    void setTintColor(UIColorRef color);

    std::string className() const override { return "UIToolbar"; }

private:
    void showStyle();
    UIBarStyle style_ = UIBarStyleDefault;
    UIColorRef tint_;
};

}  // namespace platform::ui
