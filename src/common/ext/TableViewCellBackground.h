#pragma once
// TableViewCellBackground: a row background with hairlines: style bit 1 draws two lines at the
// top, bit 2 two at the bottom (the top colour above the bottom colour, half a point apart,
// 0.5 wide, not antialiased). Defaults: bottom lines, top colour white 0.8, bottom white 1.0.
// A new frame or new colours redraw.
#include <memory>

#include "platform/ui/UIView.h"

namespace platform::ui {
class CGContext;
}

namespace common::ext {

enum TableSeparatorLines : int {
    TableSeparatorLinesTop = 1,
    TableSeparatorLinesBottom = 2,
};

class TableViewCellBackground : public platform::ui::UIView {
public:
    static std::shared_ptr<TableViewCellBackground> create(
        const platform::ui::CGRect& frame = platform::ui::CGRectZero) {
        return make<TableViewCellBackground>(frame);
    }
    void initWithFrame(const platform::ui::CGRect& frame) override;
    void setFrame(const platform::ui::CGRect& frame) override;

    int separatorLineStyle() const noexcept { return separatorLineStyle_; }
    void setSeparatorLineStyle(int style);
    const platform::ui::UIColorRef& topLineColor() const noexcept { return topLineColor_; }
    const platform::ui::UIColorRef& bottomLineColor() const noexcept { return bottomLineColor_; }
    void setTopLineColor(platform::ui::UIColorRef color);
    void setBottomLineColor(platform::ui::UIColorRef color);
    void setTopLineColorBottomLineColor(platform::ui::UIColorRef top, platform::ui::UIColorRef bottom);

    static void drawLine(platform::ui::CGPoint from, platform::ui::CGPoint to, const platform::ui::UIColorRef& color,
                         platform::ui::CGContext& context);
    void drawRect(const platform::ui::CGRect& rect) override;
    std::string className() const override { return "TableViewCellBackground"; }

private:
    int separatorLineStyle_ = TableSeparatorLinesBottom;
    platform::ui::UIColorRef topLineColor_;
    platform::ui::UIColorRef bottomLineColor_;
};

}  // namespace common::ext
