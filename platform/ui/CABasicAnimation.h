/*
 * Declares an animation of one key path with from, to and by values, each held as a Value and
 * replaced whole by its setter.
 */
#pragma once
// CABasicAnimation: an animation of one key path between values (geometry as NSValue).
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/CAAnimation.h"

namespace platform::ui {

class CABasicAnimation : public CAAnimation {
public:
    // Returns a fresh animation with only the key path set; the rest keep CAAnimation's defaults.
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(std::string keyPath);

    const std::string& keyPath() const noexcept { return keyPath_; }
    void setKeyPath(std::string k) { keyPath_ = std::move(k); }
    const Value& fromValue() const noexcept { return from_; }
    void setFromValue(Value v) { from_ = std::move(v); }
    const Value& toValue() const noexcept { return to_; }
    void setToValue(Value v) { to_ = std::move(v); }
    const Value& byValue() const noexcept { return by_; }
    void setByValue(Value v) { by_ = std::move(v); }

    // The key path is what CALayer::addAnimation puts in the animation log's record for this
    // animation.
    std::string keyPathForLog() const override { return keyPath_; }
    std::string className() const override { return "CABasicAnimation"; }

private:
    std::string keyPath_;
    Value from_, to_, by_;
};

}  // namespace platform::ui
