/*
 * Reads geometry back out of an NSValue's variant, describes it by kind, and compares by kind and
 * contents. A typed getter asked for a kind the value does not hold returns a default-constructed
 * value rather than failing, so check storage() when the kind matters.
 */
#include "platform/ui/NSValue.h"

namespace platform::ui {

CGPoint NSValue::CGPointValue() const {
    // For example, CGPointValue on a value holding a CGRect gives CGPoint{}.
    auto* p = std::get_if<CGPoint>(&value_);
    return p ? *p : CGPoint{};
}
CGSize NSValue::CGSizeValue() const {
    auto* p = std::get_if<CGSize>(&value_);
    return p ? *p : CGSize{};
}
CGRect NSValue::CGRectValue() const {
    auto* p = std::get_if<CGRect>(&value_);
    return p ? *p : CGRect{};
}
CGAffineTransform NSValue::CGAffineTransformValue() const {
    auto* p = std::get_if<CGAffineTransform>(&value_);
    return p ? *p : CGAffineTransform{};
}
CATransform3D NSValue::CATransform3DValue() const {
    auto* p = std::get_if<CATransform3D>(&value_);
    return p ? *p : CATransform3D{};
}
UIEdgeInsets NSValue::UIEdgeInsetsValue() const {
    auto* p = std::get_if<UIEdgeInsets>(&value_);
    return p ? *p : UIEdgeInsets{};
}

std::string NSValue::description() const {
    struct V {
        std::string operator()(const CGPoint& p) const { return "NSPoint: " + NSStringFromCGPoint(p); }
        std::string operator()(const CGSize& s) const { return "NSSize: " + NSStringFromCGSize(s); }
        std::string operator()(const CGRect& r) const { return "NSRect: " + NSStringFromCGRect(r); }
        std::string operator()(const CGAffineTransform& t) const {
            return "CGAffineTransform: " + NSStringFromCGAffineTransform(t);
        }
        // Prints six entries (m11, m12, m21, m22, m41, m42), so two transforms differing elsewhere
        // describe alike.
        std::string operator()(const CATransform3D& t) const {
            return "CATransform3D: [" + formatCGFloat(t.m11) + " " + formatCGFloat(t.m12) + " " + formatCGFloat(t.m21) +
                   " " + formatCGFloat(t.m22) + " " + formatCGFloat(t.m41) + " " + formatCGFloat(t.m42) + "]";
        }
        std::string operator()(const UIEdgeInsets& i) const { return "UIEdgeInsets: " + NSStringFromUIEdgeInsets(i); }
    };
    return std::visit(V{}, value_);
}

bool NSValue::isEqual(const Object& other) const {
    auto* o = dynamic_cast<const NSValue*>(&other);
    // Variant equality needs the same alternative and equal contents: a CGPoint never equals a
    // CGSize even with the same numbers.
    return o && o->value_ == value_;
}

}  // namespace platform::ui
