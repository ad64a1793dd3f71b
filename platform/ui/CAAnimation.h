#pragma once
// CAAnimation: a recorded layer animation. The layer's model values are what the code sets; an
// added animation stays in the layer until it ends on the run loop's clock (begin time +
// duration x repeats, doubled when it autoreverses) or is removed. Only a live display draws
// the values in between (LayerPresentation.h).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform::ui {

class CAAnimation;
using CAAnimationRef = std::shared_ptr<CAAnimation>;

// Timing function names.
inline constexpr const char* kCAMediaTimingFunctionLinear = "linear";
inline constexpr const char* kCAMediaTimingFunctionEaseIn = "easeIn";
inline constexpr const char* kCAMediaTimingFunctionEaseOut = "easeOut";
inline constexpr const char* kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr const char* kCAMediaTimingFunctionDefault = "default";
inline constexpr const char* kCAFillModeRemoved = "removed";
inline constexpr const char* kCAFillModeForwards = "forwards";

// The delegate's optional operations (the delegate is held weakly and asked by dynamic_cast).
class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation&) {}
    virtual void animationDidStop(CAAnimation&, bool /*finished*/) {}
};

// CACurrentMediaTime: the run loop clock.
double CACurrentMediaTime();

class CAAnimation : public Object {
public:
    static CAAnimationRef animation();

    // 0 means the platform's default of 0.25 s.
    double duration() const noexcept { return duration_; }
    void setDuration(double d) { duration_ = d; }
    // Absolute clock time to start at (CACurrentMediaTime() + delay); 0 starts now.
    double beginTime() const noexcept { return beginTime_; }
    void setBeginTime(double t) { beginTime_ = t; }
    const std::string& timingFunction() const noexcept { return timing_; }
    void setTimingFunction(std::string name) { timing_ = std::move(name); }
    double repeatCount() const noexcept { return repeatCount_; }
    void setRepeatCount(double n) { repeatCount_ = n; }
    bool autoreverses() const noexcept { return autoreverses_; }
    void setAutoreverses(bool b) { autoreverses_ = b; }
    bool isRemovedOnCompletion() const noexcept { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool b) { removedOnCompletion_ = b; }
    const std::string& fillMode() const noexcept { return fillMode_; }
    void setFillMode(std::string m) { fillMode_ = std::move(m); }

    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { delegate_ = d; }

    // Seconds from start to end: duration x max(repeat count, 1), doubled when autoreversing.
    double activeDuration() const;
    // The clock time it starts at on its layer (set when added).
    double startTime() const noexcept { return startTime_; }
    void setStartTime(double t) { startTime_ = t; }
    // The record of its latest addition to a layer (AnimationLog).
    uint64_t recordId() const noexcept { return recordId_; }
    void setRecordId(uint64_t id) { recordId_ = id; }
    // Animations a view animation block adds are logged with the block, not on their own.
    bool ownedByBlock() const noexcept { return ownedByBlock_; }
    void setOwnedByBlock(bool b) { ownedByBlock_ = b; }
    // What a block animation calls it by ("frame", "alpha"...); empty for others.
    virtual std::string keyPathForLog() const { return {}; }

    std::string className() const override { return "CAAnimation"; }

private:
    double duration_ = 0;
    double beginTime_ = 0;
    std::string timing_ = kCAMediaTimingFunctionDefault;
    double repeatCount_ = 0;
    bool autoreverses_ = false;
    bool removedOnCompletion_ = true;
    std::string fillMode_ = kCAFillModeRemoved;
    std::weak_ptr<Object> delegate_;
    uint64_t recordId_ = 0;
    double startTime_ = 0;
    bool ownedByBlock_ = false;
};

}  // namespace platform::ui
