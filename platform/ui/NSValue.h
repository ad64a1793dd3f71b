#pragma once
// NSValue with the UIKit and QuartzCore geometry kinds, so geometry can travel in a Value
// (animation from/to values, user info).
#include <memory>
#include <string>
#include <variant>

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class NSValue : public Object {
public:
    using Storage = std::variant<CGPoint, CGSize, CGRect, CGAffineTransform, CATransform3D, UIEdgeInsets>;

    static std::shared_ptr<NSValue> valueWithCGPoint(CGPoint p) { return std::make_shared<NSValue>(p); }
    static std::shared_ptr<NSValue> valueWithCGSize(CGSize s) { return std::make_shared<NSValue>(s); }
    static std::shared_ptr<NSValue> valueWithCGRect(CGRect r) { return std::make_shared<NSValue>(r); }
    static std::shared_ptr<NSValue> valueWithCGAffineTransform(CGAffineTransform t) {
        return std::make_shared<NSValue>(t);
    }
    static std::shared_ptr<NSValue> valueWithCATransform3D(CATransform3D t) { return std::make_shared<NSValue>(t); }
    static std::shared_ptr<NSValue> valueWithUIEdgeInsets(UIEdgeInsets i) { return std::make_shared<NSValue>(i); }

    // Zero / identity when the value holds another kind.
    CGPoint CGPointValue() const;
    CGSize CGSizeValue() const;
    CGRect CGRectValue() const;
    CGAffineTransform CGAffineTransformValue() const;
    CATransform3D CATransform3DValue() const;
    UIEdgeInsets UIEdgeInsetsValue() const;
    const Storage& storage() const noexcept { return value_; }

    std::string className() const override { return "NSConcreteValue"; }
    // "NSPoint: {1, 2}", "NSRect: {{0, 0}, {1, 1}}", "CGAffineTransform: [...]", ...
    std::string description() const override;
    bool isEqual(const Object& other) const override;

    explicit NSValue(Storage value) : value_(value) {}

private:
    Storage value_;
};

}  // namespace platform::ui
