#pragma once
// NSOperation counterpart: ready / executing / finished / cancelled, dependencies, queue
// priority, a completion block, and state observers through which a queue learns when an
// operation becomes ready or finishes. Thread-safe.
//
// A plain operation does its work in main(). A concurrent operation (isConcurrent() true)
// overrides start(), marks itself executing, returns quickly and later reports markFinished()
// from any thread; a queue frees its slot only then.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace platform {

class Operation;
class OperationQueue;
using OperationRef = std::shared_ptr<Operation>;

class Operation : public Object {
public:
    // Queue priorities; any int may be used (higher first), e.g. 10 above VeryHigh.
    enum QueuePriority : int { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

    // An operation whose main() runs `block`.
    static OperationRef withBlock(std::function<void()> block);

    Operation();
    ~Operation() override;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Default: a finished operation does nothing; a cancelled one only finishes; otherwise
    // executing, main(), finished.
    virtual void start();
    virtual void main();
    virtual bool isConcurrent() const;
    // Sets cancelled (once). A cancelled operation counts as ready; a queue still starts it so
    // that it can finish.
    virtual void cancel();

    bool isReady() const;  // cancelled, or every dependency finished
    bool isExecuting() const;
    bool isFinished() const;
    bool isCancelled() const;

    void addDependency(const OperationRef& op);
    void removeDependency(const OperationRef& op);
    std::vector<OperationRef> dependencies() const;

    int queuePriority() const;
    void setQueuePriority(int priority);

    // Runs once, on the thread that finishes the operation, then is released.
    void setCompletionBlock(std::function<void()> block);
    std::function<void()> completionBlock() const;

    // Blocks until finished.
    void waitUntilFinished() const;

    // State observers, called without locks on the thread that made the change.
    enum class Change { Ready, Executing, Finished, Cancelled };
    using Observer = std::function<void(Operation&, Change)>;
    using ObserverId = uint64_t;
    ObserverId addStateObserver(Observer observer);
    void removeStateObserver(ObserverId id);

    std::string className() const override { return "NSOperation"; }

    struct State;

protected:
    // For concurrent operations (and start() overrides): report the executing flag, and report
    // finished (executing cleared too). markFinished runs once; later calls do nothing.
    void setExecuting(bool executing);
    void markFinished();

private:
    void notify(Change change);
    // One queue at a time (OperationQueue only). The hook is told of priority changes while
    // the operation is in the queue.
    bool enterQueue(std::function<void(Operation&)> priorityHook);
    void leaveQueue();

    std::unique_ptr<State> state_;
    friend class OperationQueue;
};

}  // namespace platform
