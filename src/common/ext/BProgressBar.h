#pragma once
// A progress bar drawn over the platform's progress value: a rounded inner track (bounds less
// 2 points on each side) and a gradient bar from `barStartColor` at the track's left edge to
// `barColor` at the bar's right edge. The bar is at least 1 point wide, so progress 0 still
// shows a sliver. Drawn without anti-aliasing; the colour setters only store.
#include <memory>

#include "platform/ui/UIProgressView.h"

namespace platform::ui {
class CGContext;
}

namespace common::ext {

class BProgressBar : public platform::ui::UIProgressView {
public:
    static std::shared_ptr<BProgressBar> create(const platform::ui::CGRect& frame) { return make<BProgressBar>(frame); }
    void initWithFrame(const platform::ui::CGRect& frame) override;
    void awakeFromNib() override;

    const platform::ui::UIColorRef& barColor() const noexcept { return barColor_; }
    void setBarColor(platform::ui::UIColorRef c) { barColor_ = std::move(c); }
    const platform::ui::UIColorRef& barStartColor() const noexcept { return barStartColor_; }
    void setBarStartColor(platform::ui::UIColorRef c) { barStartColor_ = std::move(c); }
    const platform::ui::UIColorRef& insideBorderColor() const noexcept { return insideBorderColor_; }
    void setInsideBorderColor(platform::ui::UIColorRef c) { insideBorderColor_ = std::move(c); }
    const platform::ui::UIColorRef& insideBgColor() const noexcept { return insideBgColor_; }
    void setInsideBgColor(platform::ui::UIColorRef c) { insideBgColor_ = std::move(c); }

    void setFrame(const platform::ui::CGRect& frame) override;
    void setProgress(double progress) override;
    using UIProgressView::setProgress;
    void drawRect(const platform::ui::CGRect& rect) override;
    // Adds a rounded rectangle with the layer's corner radius and clips to it.
    void createProgressPath(platform::ui::CGContext& context, const platform::ui::CGRect& rect) const;

    std::string className() const override { return "BProgressBar"; }

private:
    void setup();
    platform::ui::UIColorRef barColor_;
    platform::ui::UIColorRef barStartColor_;
    platform::ui::UIColorRef insideBorderColor_;
    platform::ui::UIColorRef insideBgColor_;
};

}  // namespace common::ext
