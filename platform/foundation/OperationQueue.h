#pragma once
// NSOperationQueue counterpart. Starts ready operations, highest queue priority first and then
// in the order added, keeping at most maxConcurrentOperationCount started and not yet finished.
// A plain operation runs on a worker thread. A concurrent operation is started by the thread
// that offers or frees its slot (the one adding it, lifting the suspension, or reporting
// another finished), so its start() must only begin the work and return; one thread at a time
// starts a queue's operations, in the order the queue took them. A concurrent operation holds
// its slot until it reports finished, not merely until its start() returns. Thread-safe.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Operation.h"

namespace platform {

class OperationQueue;
using OperationQueueRef = std::shared_ptr<OperationQueue>;

class OperationQueue : public Object {
public:
    // "As many as the system allows" (a generous fixed cap here).
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    static OperationQueueRef create();
    OperationQueue();
    ~OperationQueue() override;
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // Raises kInvalidArgumentException for an operation already in a queue, executing or
    // finished; ignores a null one.
    void addOperation(const OperationRef& op);
    // Operations added and not yet finished, in the order added.
    std::vector<OperationRef> operations() const;
    size_t operationCount() const;

    int maxConcurrentOperationCount() const;
    // Takes effect at once: raising starts more; lowering lets running ones finish.
    void setMaxConcurrentOperationCount(int count);

    // A suspended queue starts nothing new; running operations go on.
    void setSuspended(bool suspended);
    bool isSuspended() const;

    // Cancels every operation in the queue (each still gets started so that it can finish).
    void cancelAllOperations();
    // Blocks until the queue is empty.
    void waitUntilAllOperationsAreFinished() const;

    std::string name() const;
    void setName(std::string name);

    std::string className() const override { return "NSOperationQueue"; }

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
