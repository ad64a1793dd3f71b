/*
 * Builds gradients either from colour objects or from raw red, green, blue and alpha arrays, and
 * stores each colour as a stop holding a location and four doubles. Both factories space the
 * locations evenly when none are given. They then stable-sort the stops by location, which colorAt
 * needs so it can walk neighbouring pairs in order. colorAt returns the first or last stop outside
 * their range and blends the two neighbouring stops linearly inside it.
 */
#include "platform/ui/CGGradient.h"

#include <algorithm>

namespace platform::ui {

CGGradientRef CGGradient::createWithColors(const std::vector<UIColorRef>& colors,
                                           const std::vector<double>& locations) {
    if (colors.empty() || (!locations.empty() && locations.size() != colors.size())) return nullptr;
    auto g = std::make_shared<CGGradient>();
    for (size_t i = 0; i < colors.size(); ++i) {
        const auto& c = colors[i];
        // With no locations given, three colours land at 0, 0.5 and 1, and a single colour sits at
        // 0.
        double loc = locations.empty()
                         ? (colors.size() == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(colors.size() - 1))
                         : locations[i];
        // A null colour still takes its slot, as transparent black.
        if (c) g->stops_.push_back({loc, c->red(), c->green(), c->blue(), c->alpha()});
        else g->stops_.push_back({loc, 0, 0, 0, 0});
    }
    // Stable, so stops at one location keep their input order. With stops red 0, green 0.5, blue
    // 0.5, white 1, t = 0.5 gives green and t = 0.6 blends blue toward white, which makes a hard
    // edge.
    std::stable_sort(g->stops_.begin(), g->stops_.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
    return g;
}

CGGradientRef CGGradient::createWithColorComponents(const double* components, const double* locations, size_t count) {
    if (!components || count == 0) return nullptr;
    auto g = std::make_shared<CGGradient>();
    for (size_t i = 0; i < count; ++i) {
        double loc =
            locations ? locations[i] : (count == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(count - 1));
        // Each stop reads four consecutive doubles, so `components` must hold count x 4 values and
        // a non-null `locations` must hold `count`.
        const double* c = components + i * 4;
        g->stops_.push_back({loc, c[0], c[1], c[2], c[3]});
    }
    std::stable_sort(g->stops_.begin(), g->stops_.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
    return g;
}

CGGradient::Stop CGGradient::colorAt(double t) const {
    if (stops_.empty()) return {t, 0, 0, 0, 0};
    if (t <= stops_.front().location) return stops_.front();
    if (t >= stops_.back().location) return stops_.back();
    for (size_t i = 1; i < stops_.size(); ++i) {
        const Stop& a = stops_[i - 1];
        const Stop& b = stops_[i];
        if (t <= b.location) {
            double span = b.location - a.location;
            // Two stops at one location have span 0, and f = 1 picks the later one.
            double f = span > 0 ? (t - a.location) / span : 1.0;
            // Example: a at 0 with red 1 and b at 1 with red 0; t = 0.25 gives f = 0.25 and red
            // 0.75. The returned location is t itself.
            return {t, a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
        }
    }
    return stops_.back();
}

}  // namespace platform::ui
