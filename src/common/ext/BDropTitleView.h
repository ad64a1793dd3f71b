#pragma once
// BDropTitleView: the navigation bar's title button that opens a drop-down menu: a white bold
// 18 title with a soft dark shadow, and the small down arrow ("arrow_down_small") drawn at its
// own size, centred, its bottom 2 points above the button's bottom.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIButton.h"

namespace common::ext {

class BDropTitleView : public platform::ui::UIButton {
public:
    static std::shared_ptr<BDropTitleView> create(const platform::ui::CGRect& frame = platform::ui::CGRectZero) {
        return make<BDropTitleView>(frame);
    }
    void initWithFrame(const platform::ui::CGRect& frame) override;
    using UIButton::setTitle;
    // The same title for the normal and the highlighted state.
    void setTitle(const std::optional<std::string>& title);
    void drawRect(const platform::ui::CGRect& rect) override;

    std::string className() const override { return "BDropTitleView"; }
};

}  // namespace common::ext
