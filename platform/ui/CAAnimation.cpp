/*
 * Out-of-line parts of the animation classes: the media clock, the factories, and how long an
 * animation stays on a layer.
 */
#include "platform/ui/CAAnimation.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/ui/CABasicAnimation.h"

namespace platform::ui {

double CACurrentMediaTime() { return Clock::now(); }

CAAnimationRef CAAnimation::animation() { return std::make_shared<CAAnimation>(); }

double CAAnimation::activeDuration() const {
    // Example: duration 0, repeat count 2 and autoreversing give 0.25 x 2 x 2 = 1 s.
    double d = duration_ > 0 ? duration_ : 0.25;
    d *= std::max(repeatCount_, 1.0);
    if (autoreverses_) d *= 2;
    return d;
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CABasicAnimation>();
    a->setKeyPath(std::move(keyPath));
    return a;
}

}  // namespace platform::ui
