#pragma once
// UIColor (and the CGColor it stands for): an immutable colour in device RGB or device white.
// A white colour has two components (white, alpha), an RGB colour four (red, green, blue, alpha),
// as CGColorGetNumberOfComponents answers; drawing code branches on that.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace platform::ui {

class UIColor;
using UIColorRef = std::shared_ptr<UIColor>;

class UIColor : public Object {
public:
    // Components are clamped to 0..1.
    static UIColorRef colorWithRed(double red, double green, double blue, double alpha);
    static UIColorRef colorWithWhite(double white, double alpha);

    static UIColorRef blackColor();      // white 0
    static UIColorRef darkGrayColor();   // white 1/3
    static UIColorRef lightGrayColor();  // white 2/3
    static UIColorRef whiteColor();      // white 1
    static UIColorRef grayColor();       // white 0.5
    static UIColorRef clearColor();      // white 0, alpha 0
    static UIColorRef redColor();
    static UIColorRef greenColor();
    static UIColorRef blueColor();
    static UIColorRef cyanColor();
    static UIColorRef yellowColor();
    static UIColorRef magentaColor();
    static UIColorRef orangeColor();  // 1, 0.5, 0
    static UIColorRef purpleColor();  // 0.5, 0, 0.5
    static UIColorRef brownColor();   // 0.6, 0.4, 0.2

    // The same colour with another alpha (same colour space).
    UIColorRef colorWithAlphaComponent(double alpha) const;

    bool isWhite() const noexcept { return white_; }
    size_t numberOfComponents() const noexcept { return white_ ? 2 : 4; }
    // (white, alpha) or (red, green, blue, alpha).
    std::vector<double> components() const;
    double red() const noexcept { return r_; }
    double green() const noexcept { return g_; }
    double blue() const noexcept { return b_; }
    double alpha() const noexcept { return a_; }

    std::string className() const override { return "UIColor"; }
    // "UIDeviceRGBColorSpace 1 0 0 1" / "UIDeviceWhiteColorSpace 0.5 1"
    std::string description() const override;
    bool isEqual(const Object& other) const override;

    UIColor(double r, double g, double b, double a, bool white);

private:
    double r_, g_, b_, a_;
    bool white_;
};

// Equal colours (both nil counts as equal).
bool sameColor(const UIColorRef& a, const UIColorRef& b);

}  // namespace platform::ui
