#pragma once
// A thread with its own run loop. The run loop of a started Thread runs until stop().
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

class Thread;
using ThreadRef = std::shared_ptr<Thread>;

class Thread : public Object {
public:
    // Starts a thread that runs its run loop (default mode) until stop(). Its loop is ready for
    // posts when this returns.
    static ThreadRef start(std::string name);
    RunLoop& runLoop();
    bool isCurrent() const;
    const std::string& name() const;
    // Inline when on this thread, else posted to its loop.
    void perform(std::function<void()> task);
    // Stops the loop and joins (tests and tools; the HTTP thread never stops).
    void stopAndJoin();
    static void sleep(double seconds);
    static std::string currentName();

    std::string className() const override { return "NSThread"; }
    ~Thread() override;

    struct Impl;

private:
    Thread();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
