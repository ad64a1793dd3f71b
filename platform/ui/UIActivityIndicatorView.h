#pragma once
// UIActivityIndicatorView: a spinner that is hidden while stopped (unless told otherwise);
// 37 points for the large white style, 20 for the others. While it animates on the live display
// (LayerPresentation.h) its wheel turns a spoke at a time, once a second, drawn again as it steps
// (whenever the main loop is free); snapshots draw it standing still.
#include <memory>
#include <string>

#include "platform/ui/UIView.h"

namespace platform::ui {

class UIActivityIndicatorView : public UIView {
public:
    // initWithActivityIndicatorStyle: at the style's size.
    static std::shared_ptr<UIActivityIndicatorView> create(UIActivityIndicatorViewStyle style);
    static std::shared_ptr<UIActivityIndicatorView> create(const CGRect& frame) {
        return make<UIActivityIndicatorView>(frame);
    }
    void initWithFrame(const CGRect& frame) override;

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const noexcept { return style_; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
    const UIColorRef& color() const noexcept { return color_; }
    void setColor(UIColorRef c);
    bool hidesWhenStopped() const noexcept { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool b);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const noexcept { return animating_; }

    void drawRect(const CGRect& rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    void describeAttributes(std::string& out) const override;
    std::string className() const override { return "UIActivityIndicatorView"; }

private:
    UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyleWhite;
    UIColorRef color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

}  // namespace platform::ui
