#pragma once
// A selector kept in a request field and performed later on the request's delegate. The
// delegate is passed at the moment of use (the selector holds none), so setting another
// delegate re-targets every selector. An object answers a selector made from a member function
// when it is of that member's class.
//
// Whoever performs a selector holds the target for the whole call (a strong reference taken
// before it), so a target needs no reference to itself to live through its own callback.
#include <functional>
#include <utility>

#include "platform/foundation/Object.h"

namespace common::http {

template <class... Args>
class HttpSelector {
public:
    using Responds = std::function<bool(platform::Object&)>;
    using Perform = std::function<void(platform::Object&, Args...)>;

    HttpSelector() = default;
    HttpSelector(Responds responds, Perform perform) : responds_(std::move(responds)), perform_(std::move(perform)) {}

    // The member function of a class the target may take as a role.
    template <class C>
    static HttpSelector of(void (C::*method)(Args...)) {
        return HttpSelector([](platform::Object& o) { return dynamic_cast<C*>(&o) != nullptr; },
                            [method](platform::Object& o, Args... args) {
                                if (auto* c = dynamic_cast<C*>(&o)) (c->*method)(std::forward<Args>(args)...);
                            });
    }

    explicit operator bool() const { return static_cast<bool>(perform_); }
    // respondsToSelector:
    bool isAnsweredBy(platform::Object& target) const { return perform_ && (!responds_ || responds_(target)); }
    void perform(platform::Object& target, Args... args) const {
        if (perform_) perform_(target, std::forward<Args>(args)...);
    }

private:
    Responds responds_;
    Perform perform_;
};

}  // namespace common::http
