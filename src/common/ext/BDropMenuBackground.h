#pragma once
// BDropMenuBackground: the drop-down menu's box, drawn in opaque white with corners of radius
// 5 and an arrow 14 wide and 11 high on its top edge pointing up at `anchorPoint` (only its x
// counts). The view itself is clear.
#include <memory>

#include "platform/ui/UIView.h"

namespace common::ext {

class BDropMenuBackground : public platform::ui::UIView {
public:
    static constexpr double kArrowHeight = 11;
    static constexpr double kArrowHalfWidth = 7;
    static constexpr double kCornerRadius = 5;

    static std::shared_ptr<BDropMenuBackground> create(const platform::ui::CGRect& frame = platform::ui::CGRectZero) {
        return make<BDropMenuBackground>(frame);
    }
    void initWithFrame(const platform::ui::CGRect& frame) override;

    platform::ui::CGPoint anchorPoint() const noexcept { return anchorPoint_; }
    // Both redraw.
    void setAnchorPoint(platform::ui::CGPoint point);
    void setFrame(const platform::ui::CGRect& frame) override;
    void drawRect(const platform::ui::CGRect& rect) override;

    std::string className() const override { return "BDropMenuBackground"; }

private:
    platform::ui::CGPoint anchorPoint_;
};

}  // namespace common::ext
