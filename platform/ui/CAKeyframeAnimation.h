#pragma once
// CAKeyframeAnimation: an animation of one key path through a list of values. Added to a layer
// under a key it stays there, found by that key, until it completes or is removed by key; one
// that repeats without end (HUGE_VAL repeats) never completes.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/CAAnimation.h"

namespace platform::ui {

class CAKeyframeAnimation : public CAAnimation {
public:
    static std::shared_ptr<CAKeyframeAnimation> animationWithKeyPath(std::string keyPath) {
        auto a = std::make_shared<CAKeyframeAnimation>();
        a->keyPath_ = std::move(keyPath);
        return a;
    }

    const std::string& keyPath() const noexcept { return keyPath_; }
    const std::vector<Value>& values() const noexcept { return values_; }
    void setValues(std::vector<Value> values) { values_ = std::move(values); }

    std::string keyPathForLog() const override { return keyPath_; }
    std::string className() const override { return "CAKeyframeAnimation"; }

private:
    std::string keyPath_;
    std::vector<Value> values_;
};

}  // namespace platform::ui
