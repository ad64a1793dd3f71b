#pragma once
// A black tool bar background over a gradient layer (left at its defaults). Styles 2 and 3
// draw the "toolbar_bg.png" artwork stretched over it, opaque and at 0.6; other styles stay
// plain black.
#include <memory>

#include "platform/ui/UIView.h"

namespace common::ext {

class BToolBar : public platform::ui::UIView {
public:
    static std::shared_ptr<BToolBar> create(const platform::ui::CGRect& frame) { return make<BToolBar>(frame); }
    void initWithFrame(const platform::ui::CGRect& frame) override;
    platform::ui::CALayerRef makeLayer() const override;

    int style() const noexcept { return style_; }
    // Keeps the style, sets the layer up again and redraws.
    void setStyle(int style);
    // Background black.
    void setLayer();

    void drawRect(const platform::ui::CGRect& rect) override;
    std::string className() const override { return "BToolBar"; }

private:
    int style_ = 0;
};

}  // namespace common::ext
