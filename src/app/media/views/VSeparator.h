#pragma once
// VSeparator: the thin divider between two tabs, a darker line beside a lighter one on a clear
// background.
#include <memory>

#include "platform/ui/UIView.h"

namespace app::media {

class VSeparator : public platform::ui::UIView {
public:
    static std::shared_ptr<VSeparator> create(const platform::ui::CGRect& frame) { return make<VSeparator>(frame); }
    void initWithFrame(const platform::ui::CGRect& frame) override;

    const platform::ui::UIColorRef& leftLineColor() const noexcept { return leftLineColor_; }
    void setLeftLineColor(platform::ui::UIColorRef color);
    const platform::ui::UIColorRef& rightLineColor() const noexcept { return rightLineColor_; }
    void setRightLineColor(platform::ui::UIColorRef color);

    // Two vertical strokes 0.5 wide over the rect's height: at its x in the left colour, at
    // x + 1 in the right colour.
    void drawRect(const platform::ui::CGRect& rect) override;
    std::string className() const override { return "VSeparator"; }

private:
    platform::ui::UIColorRef leftLineColor_;
    platform::ui::UIColorRef rightLineColor_;
};

}  // namespace app::media
