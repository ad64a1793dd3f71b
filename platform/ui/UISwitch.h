#pragma once
// UISwitch: an on/off control of a fixed size (79 x 27). A tap that ends inside flips it and
// sends the value-changed event; setOn by code sends nothing.
#include <memory>
#include <string>

#include "platform/ui/UIControl.h"

namespace platform::ui {

class UISwitch : public UIControl {
public:
    static constexpr CGFloat kWidth = 79;
    static constexpr CGFloat kHeight = 27;

    // initWithFrame: keeps the origin; the size is always the switch's own.
    static std::shared_ptr<UISwitch> create(const CGRect& frame = CGRectZero) { return make<UISwitch>(frame); }
    void initWithFrame(const CGRect& frame) override;
    void setFrame(const CGRect& frame) override;

    bool isOn() const noexcept { return on_; }
    void setOn(bool on, bool animated = false);
    const UIColorRef& onTintColor() const noexcept { return onTint_; }
    void setOnTintColor(UIColorRef color);

    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(const CGRect& rect) override;
    void describeAttributes(std::string& out) const override;
    std::string className() const override { return "UISwitch"; }

private:
    bool on_ = false;
    UIColorRef onTint_;
};

}  // namespace platform::ui
