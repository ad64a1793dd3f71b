// The queue's start order when priorities and dependencies change after operations were added.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Operation.h"
#include "platform/foundation/OperationQueue.h"
#include "tests/support/BoundedWait.h"

using platform::Operation;
using platform::OperationQueue;
using platform::OperationRef;

namespace {

// A suspended queue of width 1 that records the names of the block operations it runs.
struct Recorder {
    std::shared_ptr<OperationQueue> queue = OperationQueue::create();
    std::mutex m;
    std::vector<std::string> order;

    Recorder() {
        queue->setMaxConcurrentOperationCount(1);
        queue->setSuspended(true);
    }
    OperationRef add(const std::string& name, int priority = Operation::Normal) {
        auto op = Operation::withBlock([this, name] {
            std::lock_guard lock(m);
            order.push_back(name);
        });
        op->setQueuePriority(priority);
        queue->addOperation(op);
        return op;
    }
    std::vector<std::string> run() {
        queue->setSuspended(false);
        EXPECT_TRUE(tvapp::test::finishesWithin([queue = queue] { queue->waitUntilAllOperationsAreFinished(); }))
            << "the queue's operations did not all finish";
        std::lock_guard lock(m);
        return order;
    }
};

}  // namespace

TEST(OperationQueueOrderTest, PriorityChangedWhileQueuedReordersStarts) {
    Recorder r;
    r.add("a");
    auto b = r.add("b");
    auto c = r.add("c", Operation::High);
    r.add("d");
    b->setQueuePriority(Operation::VeryHigh);  // raised past c
    c->setQueuePriority(Operation::Low);       // lowered below the normal ones
    EXPECT_EQ(r.run(), std::vector<std::string>({"b", "a", "d", "c"}));
}

TEST(OperationQueueOrderTest, DependencyAddedAfterQueuingHoldsTheOperationBack) {
    Recorder r;
    auto first = r.add("first", Operation::VeryHigh);
    auto second = r.add("second");
    auto prerequisite = r.add("prerequisite", Operation::VeryLow);
    first->addDependency(prerequisite);  // no notice reaches the queue: found when first comes up
    second->addDependency(prerequisite);
    EXPECT_EQ(r.run(), std::vector<std::string>({"prerequisite", "first", "second"}));
    EXPECT_EQ(r.queue->operationCount(), 0u);
}

TEST(OperationQueueOrderTest, ManyOperationsAllRunOnceAtTheirWidth) {
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(4);
    std::atomic<int> running{0}, maxRunning{0}, ran{0};
    std::vector<OperationRef> ops;
    // Every tenth depends on the one before it, so some wait behind the ones they need.
    for (int i = 0; i < 3000; ++i) {
        auto op = Operation::withBlock([&] {
            int now = ++running;
            int seen = maxRunning.load();
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {}
            ++ran;
            --running;
        });
        if (i % 10 == 9) op->addDependency(ops.back());
        ops.push_back(op);
    }
    for (const auto& op : ops) queue->addOperation(op);
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
    EXPECT_EQ(ran.load(), 3000);
    EXPECT_LE(maxRunning.load(), 4);
    for (const auto& op : ops) EXPECT_TRUE(op->isFinished());
}
