/*
 * Makes immutable colours, either device RGB or device white, through static factories that all
 * reach one constructor, which clamps every component. A white colour keeps its grey level in all
 * three channels and sets white_. components(), description() and isEqual() branch on that flag.
 * The named colours build a new object on each call, so colours are compared with isEqual or
 * sameColor, not by pointer.
 */
#include "platform/ui/UIColor.h"

#include <algorithm>

#include "platform/ui/Geometry.h"

namespace platform::ui {

namespace {
// Pins a component into 0..1, e.g. 1.5 gives 1 and -0.2 gives 0.
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

// Alpha is clamped too, so colorWithAlphaComponent(2) yields alpha 1.
UIColor::UIColor(double r, double g, double b, double a, bool white)
    : r_(clamp01(r)), g_(clamp01(g)), b_(clamp01(b)), a_(clamp01(a)), white_(white) {}

UIColorRef UIColor::colorWithRed(double red, double green, double blue, double alpha) {
    return std::make_shared<UIColor>(red, green, blue, alpha, false);
}

UIColorRef UIColor::colorWithWhite(double white, double alpha) {
    // The grey level fills red, green and blue alike, so red(), green() and blue() all report it
    // for a white colour.
    return std::make_shared<UIColor>(white, white, white, alpha, true);
}

UIColorRef UIColor::blackColor() { return colorWithWhite(0, 1); }
UIColorRef UIColor::darkGrayColor() { return colorWithWhite(1.0 / 3.0, 1); }
UIColorRef UIColor::lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1); }
UIColorRef UIColor::whiteColor() { return colorWithWhite(1, 1); }
UIColorRef UIColor::grayColor() { return colorWithWhite(0.5, 1); }
UIColorRef UIColor::clearColor() { return colorWithWhite(0, 0); }
UIColorRef UIColor::redColor() { return colorWithRed(1, 0, 0, 1); }
UIColorRef UIColor::greenColor() { return colorWithRed(0, 1, 0, 1); }
UIColorRef UIColor::blueColor() { return colorWithRed(0, 0, 1, 1); }
UIColorRef UIColor::cyanColor() { return colorWithRed(0, 1, 1, 1); }
UIColorRef UIColor::yellowColor() { return colorWithRed(1, 1, 0, 1); }
UIColorRef UIColor::magentaColor() { return colorWithRed(1, 0, 1, 1); }
UIColorRef UIColor::orangeColor() { return colorWithRed(1, 0.5, 0, 1); }
UIColorRef UIColor::purpleColor() { return colorWithRed(0.5, 0, 0.5, 1); }
UIColorRef UIColor::brownColor() { return colorWithRed(0.6, 0.4, 0.2, 1); }

UIColorRef UIColor::colorWithAlphaComponent(double alpha) const {
    // Passing white_ through keeps a white colour at two components.
    return std::make_shared<UIColor>(r_, g_, b_, alpha, white_);
}

std::vector<double> UIColor::components() const {
    // r_ serves as the white level because all three channels hold it.
    if (white_) return {r_, a_};
    return {r_, g_, b_, a_};
}

std::string UIColor::description() const {
    if (white_) return "UIDeviceWhiteColorSpace " + formatCGFloat(r_) + " " + formatCGFloat(a_);
    return "UIDeviceRGBColorSpace " + formatCGFloat(r_) + " " + formatCGFloat(g_) + " " + formatCGFloat(b_) + " " +
           formatCGFloat(a_);
}

bool UIColor::isEqual(const Object& other) const {
    auto* o = dynamic_cast<const UIColor*>(&other);
    // Exact double comparison, and the colour space must match, so grayColor() and
    // colorWithRed(0.5, 0.5, 0.5, 1) are unequal; a non-UIColor fails the cast and compares false.
    return o && o->white_ == white_ && o->r_ == r_ && o->g_ == g_ && o->b_ == b_ && o->a_ == a_;
}

bool sameColor(const UIColorRef& a, const UIColorRef& b) {
    // Two nulls are equal; one null against a colour is not.
    if (!a || !b) return !a && !b;
    return a->isEqual(*b);
}

}  // namespace platform::ui
