#pragma once
// The background of a tab: a filled shape with rounded top corners (radius 8) and an outline
// open along the bottom edge. A tap is reported to a target and action (the target not owned)
// on the next turn of the run loop, once addTarget has been called.
#include <memory>

#include "platform/ui/TargetAction.h"
#include "platform/ui/UIView.h"

namespace platform::ui {
class UITapGestureRecognizer;
}

namespace common::ext {

class BTabBgView : public platform::ui::UIView {
public:
    static std::shared_ptr<BTabBgView> create(const platform::ui::CGRect& frame) { return make<BTabBgView>(frame); }
    void initWithFrame(const platform::ui::CGRect& frame) override;

    const platform::ui::UIColorRef& bgColor() const noexcept { return bgColor_; }
    void setBgColor(platform::ui::UIColorRef color);
    const platform::ui::UIColorRef& borderColor() const noexcept { return borderColor_; }
    void setBorderColor(platform::ui::UIColorRef color);
    double borderWidth() const noexcept { return borderWidth_; }
    // Stores only: the next redraw uses it.
    void setBorderWidth(double width) { borderWidth_ = width; }

    // The action is sent with this view as its sender.
    void addTarget(const platform::ui::TargetAction& action);
    void handleTap(platform::ui::UITapGestureRecognizer* recognizer);

    void drawRect(const platform::ui::CGRect& rect) override;
    std::string className() const override { return "BTabBgView"; }

private:
    platform::ui::UIColorRef bgColor_;
    platform::ui::UIColorRef borderColor_;
    double borderWidth_ = 0;
    platform::ui::TargetAction action_;
};

}  // namespace common::ext
