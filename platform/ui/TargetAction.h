#pragma once
// A target and one of its methods, kept to be performed later (UIKit's target/action and
// performSelector: idioms). The target is held weakly: once it is gone, sending does nothing.
// Two TargetActions are equal when they name the same target object and the same method, so
// controls and recognizers can ignore duplicate registrations.
//
//   button->addTarget(TargetAction(self, &Screen::goBack), UIControlEventTouchUpInside);
//   // void Screen::goBack(UIControl* sender)  or  void Screen::goBack()
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/foundation/Object.h"

namespace platform::ui {

class TargetAction {
public:
    TargetAction() = default;

    // The target may be of a class derived from the method's.
    template <class U, class T>
    TargetAction(const std::shared_ptr<U>& target, void (T::*method)())
        : target_(std::static_pointer_cast<Object>(target)), hasTarget_(true), key_(keyOf(method)) {
        static_assert(std::is_base_of_v<T, U>, "the target must have the method");
        call_ = [method](Object* t, Object*) { (dynamic_cast<T*>(t)->*method)(); };
    }

    // The sender is passed when it is an S (null otherwise).
    template <class U, class T, class S>
    TargetAction(const std::shared_ptr<U>& target, void (T::*method)(S*))
        : target_(std::static_pointer_cast<Object>(target)), hasTarget_(true), key_(keyOf(method)) {
        static_assert(std::is_base_of_v<T, U>, "the target must have the method");
        call_ = [method](Object* t, Object* sender) { (dynamic_cast<T*>(t)->*method)(dynamic_cast<S*>(sender)); };
    }

    // A callable without a target; equal only to copies of itself.
    static TargetAction function(std::function<void(Object* sender)> fn);

    // Performs the action; false (nothing run) when empty or the target is gone.
    bool send(Object* sender) const;
    bool empty() const noexcept { return !call_; }
    // The target, or null when there is none or it is gone.
    ObjectRef target() const { return target_.lock(); }
    bool hasTarget() const noexcept { return hasTarget_; }
    bool targets(const Object* object) const;
    bool operator==(const TargetAction& o) const;

private:
    template <class M>
    static std::string keyOf(M method) {
        std::string k(typeid(M).name());
        k.append(reinterpret_cast<const char*>(&method), sizeof method);
        return k;
    }
    std::weak_ptr<Object> target_;
    bool hasTarget_ = false;
    std::string key_;
    std::function<void(Object* target, Object* sender)> call_;
};

}  // namespace platform::ui
