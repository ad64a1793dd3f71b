#pragma once
// A stack of thin horizontal lines along the bottom of the view, drawn without anti-aliasing:
// the engraved separator (light grey over white) between menu rows and in tables.
//
// Lines are placed when the colours are set, from the view's size at that moment: the first
// at y = height - n x (lineWidth + 0.3), each next one lineWidth + 0.3 lower. A later change of
// size or width leaves them where they are.
#include <memory>
#include <vector>

#include "platform/ui/UIView.h"

namespace common::ext {

class BLineView : public platform::ui::UIView {
public:
    struct Line {
        platform::ui::CGPoint start;
        platform::ui::CGPoint end;
        platform::ui::UIColorRef color;
        bool operator==(const Line& other) const;
    };

    static std::shared_ptr<BLineView> create(const platform::ui::CGRect& frame) { return make<BLineView>(frame); }
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // One line per colour, then setLines.
    void setColors(const std::vector<platform::ui::UIColorRef>& colors);
    // Keeps a different list and asks for a redraw.
    void setLines(std::vector<Line> lines);
    const std::vector<Line>& lines() const noexcept { return lines_; }
    double lineWidth() const noexcept { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }

    void drawRect(const platform::ui::CGRect& rect) override;
    std::string className() const override { return "BLineView"; }

private:
    void setup();
    std::vector<Line> lines_;
    double lineWidth_ = 0.5;
};

}  // namespace common::ext
