#pragma once
// CGGradient: colour stops at locations 0..1, in RGB with alpha.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ui/UIColor.h"

namespace platform::ui {

class CGGradient;
using CGGradientRef = std::shared_ptr<CGGradient>;

inline constexpr unsigned kCGGradientDrawsBeforeStartLocation = 1u << 0;
inline constexpr unsigned kCGGradientDrawsAfterEndLocation = 1u << 1;

class CGGradient {
public:
    struct Stop {
        double location;
        double r, g, b, a;
    };
    // CGGradientCreateWithColors: locations empty spreads the colours evenly from 0 to 1;
    // null when there are no colours or the counts differ.
    static CGGradientRef createWithColors(const std::vector<UIColorRef>& colors,
                                          const std::vector<double>& locations = {});
    // CGGradientCreateWithColorComponents in device RGB: `count` stops of 4 components
    // (red, green, blue, alpha); locations null spreads them evenly.
    static CGGradientRef createWithColorComponents(const double* components, const double* locations, size_t count);

    const std::vector<Stop>& stops() const noexcept { return stops_; }
    // The interpolated colour at a location (clamped to the stops).
    Stop colorAt(double location) const;

private:
    std::vector<Stop> stops_;
};

}  // namespace platform::ui
