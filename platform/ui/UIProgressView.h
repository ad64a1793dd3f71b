#pragma once
// UIProgressView: a progress value from 0 to 1 drawn as a bar over a track.
#include <memory>
#include <string>

#include "platform/ui/UIView.h"

namespace platform::ui {

class UIProgressView : public UIView {
public:
    // initWithProgressViewStyle: 9 points high (11 for the bar style); give it a width.
    static std::shared_ptr<UIProgressView> create(UIProgressViewStyle style);
    static std::shared_ptr<UIProgressView> create(const CGRect& frame) { return make<UIProgressView>(frame); }

    UIProgressViewStyle progressViewStyle() const noexcept { return style_; }
    void setProgressViewStyle(UIProgressViewStyle style);
    double progress() const noexcept { return progress_; }
    // Clamped to 0..1.
    virtual void setProgress(double progress);
    void setProgress(double progress, bool animated);
    const UIColorRef& progressTintColor() const noexcept { return progressTint_; }
    void setProgressTintColor(UIColorRef c);
    const UIColorRef& trackTintColor() const noexcept { return trackTint_; }
    void setTrackTintColor(UIColorRef c);

    void drawRect(const CGRect& rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    void describeAttributes(std::string& out) const override;
    std::string className() const override { return "UIProgressView"; }

private:
    UIProgressViewStyle style_ = UIProgressViewStyleDefault;
    double progress_ = 0;
    UIColorRef progressTint_;
    UIColorRef trackTint_;
};

}  // namespace platform::ui
