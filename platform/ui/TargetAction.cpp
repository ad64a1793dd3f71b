/*
 * Stores a call wrapper and a weakly held target. send runs the wrapper only while the target
 * lives. Equality compares the method key and the target's control block, never the wrapper
 * itself.
 */
#include "platform/ui/TargetAction.h"

#include <atomic>

namespace platform::ui {

TargetAction TargetAction::function(std::function<void(Object* sender)> fn) {
    static std::atomic<unsigned long long> counter{0};
    TargetAction a;
    // Each function action gets a fresh key from the atomic counter, so two of them are never
    // equal, even when built from the same callable.
    a.key_ = "function#" + std::to_string(++counter);
    auto f = std::make_shared<std::function<void(Object*)>>(std::move(fn));
    a.call_ = [f](Object*, Object* sender) { (*f)(sender); };
    return a;
}

bool TargetAction::send(Object* sender) const {
    if (!call_) return false;
    if (!hasTarget_) {
        call_(nullptr, sender);
        return true;
    }
    ObjectRef t = target_.lock();
    if (!t) return false;
    call_(t.get(), sender);
    return true;
}

bool TargetAction::targets(const Object* object) const {
    if (!hasTarget_) return false;
    auto t = target_.lock();
    return t && t.get() == object;
}

bool TargetAction::operator==(const TargetAction& o) const {
    if (key_ != o.key_ || hasTarget_ != o.hasTarget_) return false;
    if (!hasTarget_) return true;
    // Same object: compare the control blocks so an expired target still matches itself.
    return !target_.owner_before(o.target_) && !o.target_.owner_before(target_);
}

}  // namespace platform::ui
