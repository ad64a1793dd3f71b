#pragma once
// NSTimer counterpart. A scheduled timer is kept by its run loop until invalidated; callbacks
// that belong to an owner capture a weak_ptr to it.
#include <functional>
#include <memory>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

class Timer;
struct TimerAccess;
using TimerRef = std::shared_ptr<Timer>;

class Timer : public Object {
public:
    using Callback = std::function<void(Timer&)>;
    // A timer not yet on any loop; first fire `interval` seconds from now.
    static TimerRef make(double interval, bool repeats, Callback callback);
    // Made and added to the current thread's loop in `mode`.
    static TimerRef scheduled(double interval, bool repeats, Callback callback,
                              std::string_view mode = RunLoop::kDefaultMode);

    void invalidate();  // safe from its own callback and from any thread
    bool isValid() const;
    void fire();  // runs the callback now; a non-repeating timer is then invalidated
    double interval() const;
    double fireDate() const;
    void setFireDate(double secondsSince1970);
    bool repeats() const;

    std::string className() const override { return "NSTimer"; }

    struct State;
    ~Timer() override;

private:
    Timer();
    std::shared_ptr<State> state_;
    friend class RunLoop;
    friend struct TimerAccess;
};

}  // namespace platform
