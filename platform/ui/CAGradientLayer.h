#pragma once
// CAGradientLayer: an axial gradient between colours at locations (evenly spread when none are
// given), from startPoint to endPoint in the unit square of the bounds (top to bottom by
// default), painted over the layer's background.
#include <memory>
#include <vector>

#include "platform/ui/CALayer.h"

namespace platform::ui {

class CAGradientLayer : public CALayer {
public:
    static std::shared_ptr<CAGradientLayer> layer();

    const std::vector<UIColorRef>& colors() const noexcept { return colors_; }
    void setColors(std::vector<UIColorRef> colors) { colors_ = std::move(colors); }
    const std::vector<double>& locations() const noexcept { return locations_; }
    void setLocations(std::vector<double> locations) { locations_ = std::move(locations); }
    CGPoint startPoint() const noexcept { return start_; }
    void setStartPoint(CGPoint p) { start_ = p; }
    CGPoint endPoint() const noexcept { return end_; }
    void setEndPoint(CGPoint p) { end_ = p; }

    void drawInContext(CGContext& context) override;
    std::string className() const override { return "CAGradientLayer"; }

private:
    std::vector<UIColorRef> colors_;
    std::vector<double> locations_;
    CGPoint start_{0.5, 0};
    CGPoint end_{0.5, 1};
};

}  // namespace platform::ui
