#pragma once
// A label whose text sits at the top (0), middle (1, and any value other than 0 and 2) or
// bottom (2) of its bounds. `caption` is kept for the screens and not drawn.
#include <memory>
#include <string>

#include "platform/ui/UILabel.h"

namespace common::ext {

class XUILabel : public platform::ui::UILabel {
public:
    static std::shared_ptr<XUILabel> create(const platform::ui::CGRect& frame) { return make<XUILabel>(frame); }

    int verticalAlignment() const noexcept { return verticalAlignment_; }
    // Keeps the value and redraws.
    void setVerticalAlignment(int alignment);
    const std::string& caption() const noexcept { return caption_; }
    void setCaption(std::string caption) { caption_ = std::move(caption); }

    platform::ui::CGRect textRectForBounds(const platform::ui::CGRect& bounds, int numberOfLines) const override;
    void drawTextInRect(const platform::ui::CGRect& rect) override;
    std::string className() const override { return "XUILabel"; }

private:
    int verticalAlignment_ = 0;
    std::string caption_;
};

}  // namespace common::ext
