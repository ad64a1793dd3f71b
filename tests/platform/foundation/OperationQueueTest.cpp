/*
 * Drives OperationQueue with operations whose end the test controls, to check width, priority,
 * dependencies, suspension, cancellation and start order. A GatedOperation records itself on a
 * shared Board when it starts and ends only when finish() is called, either by finishOldest (from
 * the test thread or from finisher threads) or by cancel(). Every Board field is changed and read
 * under the Board's mutex. A typical test adds operations and waits with pumpUntil until the Board
 * shows a start count, then finishes operations one at a time and checks the counts. settle() only
 * gives the queue room to go wrong, and finishesWithin bounds each wait for the queue to drain.
 */
#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/LetGoMeanwhile.h"
#include "tests/support/RunLoopPump.h"

using platform::Operation;
using platform::OperationQueue;
using platform::OperationRef;
using tvapp::test::pumpUntil;

namespace {

// Gives the queue a moment to do something it must not do. Never needed for a test to pass.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

// What the concurrent operations of one test report.
struct Board {
    // Guards every field below. GatedOperation and finishOldest lock it directly, and the tests go
    // through read().
    std::mutex m;
    int started = 0;        // start() entered
    int startReturned = 0;  // start() returned
    // Counts operations that reported finished through finish(); operations cancelled before
    // starting never add to it.
    int finished = 0;
    // Goes up in start() and down in finish(), so after a run it should be back at 0.
    int running = 0;  // started, not yet reported finished
    // The highest running value ever seen, which the width tests compare with the queue's width.
    int maxRunning = 0;
    // Tags in the order their start() began running, used to check the order of starts.
    std::vector<int> order;
    // Operations that started and are not yet finished, oldest at the front, which finishOldest
    // consumes.
    std::deque<OperationRef> unfinished;

    // Runs f under the lock and returns its result, so a condition such as started == 4 is checked
    // on one consistent snapshot.
    template <class F>
    auto read(F f) {
        std::lock_guard lock(m);
        return f();
    }
};

// Starts, returns at once, and reports finished only when the test says so, from any thread:
// the shape of an HTTP request on the shared queue.
class GatedOperation : public Operation {
public:
    // tag_ is the number recorded in order; addGated uses 0, 1, 2… in the order the operations are
    // added.
    GatedOperation(Board& board, int tag) : board_(board), tag_(tag) {}
    // Being concurrent, start() may return with the operation still executing; the queue must hold
    // its slot until markFinished.
    bool isConcurrent() const override { return true; }
    void start() override {
        {
            // start and cancel decide under one lock, so exactly one of them ends a cancelled run.
            std::lock_guard lock(gate_);
            // Only an operation that is not cancelled becomes executing and counts itself; a
            // cancelled one leaves the board untouched.
            if (!isCancelled()) {
                setExecuting(true);
                std::lock_guard board(board_.m);
                ++board_.started;
                ++board_.running;
                board_.maxRunning = std::max(board_.maxRunning, board_.running);
                board_.order.push_back(tag_);
                // Keeps a shared reference so that finishOldest can end the operation later from
                // any thread.
                board_.unfinished.push_back(selfAs<Operation>());
            }
        }
        // A cancelled operation never became executing, so it ends right here inside start() and
        // frees its slot without touching the board.
        if (!isExecuting() && !isFinished()) {
            markFinished();
            return;
        }
        // Counted only after the operation is executing, so startReturned == 4 means four start()
        // calls have fully returned.
        std::lock_guard lock(board_.m);
        ++board_.startReturned;
    }
    // Like a request: cancelling a running one ends it.
    void cancel() override {
        // The cancelled flag is set before gate_ is taken. A start() that takes gate_ later sees
        // it and stays idle; one that got there first is executing and is finished below.
        Operation::cancel();
        bool running;
        {
            std::lock_guard lock(gate_);
            running = isExecuting();
        }
        if (running) finish();
    }
    // May be reached both from finishOldest and from cancel(). reported_ turns the second call
    // into a no-op, so the board counts each operation once and markFinished runs once.
    void finish() {
        {
            std::lock_guard lock(board_.m);
            if (reported_) return;
            reported_ = true;
            --board_.running;
            ++board_.finished;
        }
        markFinished();
    }

private:
    // Serialises start()'s decision with cancel()'s look at isExecuting.
    std::mutex gate_;
    Board& board_;
    int tag_;
    bool reported_ = false;  // under board_.m
};

// Finishes the oldest started operation, if any; answers whether it did.
bool finishOldest(Board& board) {
    // The reference is taken out under the lock, but finish() runs after the lock is released,
    // because finish() locks board.m itself.
    OperationRef op;
    {
        std::lock_guard lock(board.m);
        if (board.unfinished.empty()) return false;
        op = board.unfinished.front();
        board.unfinished.pop_front();
    }
    // The cast holds because only GatedOperation::start pushes onto unfinished.
    std::static_pointer_cast<GatedOperation>(op)->finish();
    return true;
}

// Makes count gated operations tagged 0 to count-1, adds them in tag order, and returns them for
// later checks.
std::vector<std::shared_ptr<GatedOperation>> addGated(OperationQueue& queue, Board& board, int count) {
    std::vector<std::shared_ptr<GatedOperation>> ops;
    for (int i = 0; i < count; ++i) {
        ops.push_back(std::make_shared<GatedOperation>(board, i));
        queue.addOperation(ops.back());
    }
    return ops;
}

}  // namespace

TEST(OperationQueueTest, WidthFourRunsAtMostFourAndFreesASlotOnlyWhenReportedFinished) {
    Board board;
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(4);
    auto ops = addGated(*queue, board, 100);

    // Waits for startReturned rather than started, so all four start() calls have come back before
    // the test checks that no fifth one began.
    ASSERT_TRUE(pumpUntil([&] { return board.read([&] { return board.startReturned == 4; }); }));
    settle();
    EXPECT_EQ(board.read([&] { return board.started; }), 4) << "start() returning frees no slot";
    // The count includes running operations: none has finished yet, so all 100 are still there.
    EXPECT_EQ(queue->operationCount(), 100u);

    // Another thread reports them finished, oldest first, as they start.
    std::atomic<bool> stop{false};
    // Finishes started operations oldest first on its own thread, and yields while none is
    // waiting.
    std::thread finisher([&] {
        while (!stop) {
            if (!finishOldest(board)) std::this_thread::yield();
        }
    });
    bool allDone = pumpUntil([&] { return board.read([&] { return board.finished == 100; }); });
    // Set whether or not the wait succeeded, so that join() cannot hang.
    stop = true;
    finisher.join();
    ASSERT_TRUE(allDone);
    // Equal rather than at most: the width was reached and never passed.
    EXPECT_EQ(board.maxRunning, 4);
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
    EXPECT_EQ(queue->operationCount(), 0u);
    for (const auto& op : ops) EXPECT_TRUE(op->isFinished());
}

TEST(OperationQueueTest, WidthChangesTakeEffectAtRunTime) {
    Board board;
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(4);
    addGated(*queue, board, 20);
    ASSERT_TRUE(pumpUntil([&] { return board.read([&] { return board.started == 4; }); }));

    // Raising the width while four run starts a fifth at once.
    queue->setMaxConcurrentOperationCount(5);
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 5);
    ASSERT_TRUE(pumpUntil([&] { return board.read([&] { return board.started == 5; }); }));

    // Back to 4: the five running go on; a finished one is not replaced until below 4.
    queue->setMaxConcurrentOperationCount(4);
    // Five were running and the width is now 4, so finishing one leaves four running and nothing
    // new may start.
    ASSERT_TRUE(finishOldest(board));
    settle();
    EXPECT_EQ(board.read([&] { return board.started; }), 5);
    // This drops the running count to three, so exactly one more start follows, bringing started
    // to 6.
    ASSERT_TRUE(finishOldest(board));
    ASSERT_TRUE(pumpUntil([&] { return board.read([&] { return board.started == 6; }); }));
    settle();
    EXPECT_EQ(board.read([&] { return board.started; }), 6);
    EXPECT_EQ(board.read([&] { return board.running; }), 4);

    // Finishes whatever has started, or waits for the next start, and checks after each step that
    // the lowered width holds.
    while (board.read([&] { return board.finished; }) < 20) {
        if (!finishOldest(board)) {
            ASSERT_TRUE(pumpUntil([&] { return board.read([&] { return !board.unfinished.empty(); }); }));
        }
        EXPECT_LE(board.read([&] { return board.running; }), 4);
    }
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
}

TEST(OperationQueueTest, HigherPriorityStartsFirstThenOrderAdded) {
    auto queue = OperationQueue::create();
    // Width 1 with the queue suspended means all eight wait together; otherwise the first one
    // added would start before the rest are queued.
    queue->setMaxConcurrentOperationCount(1);
    queue->setSuspended(true);
    std::mutex m;
    std::vector<std::string> order;
    struct Case {
        const char* name;
        int priority;
    };
    // The value 10 is ranked above VeryHigh in the expected order, so priorities are compared as
    // numbers. The two normal and the two high entries check that equal priority keeps the order
    // added.
    const Case cases[] = {
        {"normal-1", Operation::Normal},    {"high-1", Operation::High}, {"ten", 10},
        {"normal-2", Operation::Normal},    {"high-2", Operation::High}, {"very-low", Operation::VeryLow},
        {"very-high", Operation::VeryHigh}, {"low", Operation::Low}};
    for (const Case& c : cases) {
        // The name is copied into the block, because c refers to the loop's current element.
        auto op = Operation::withBlock([&, name = std::string(c.name)] {
            std::lock_guard lock(m);
            order.push_back(name);
        });
        op->setQueuePriority(c.priority);
        queue->addOperation(op);
    }
    queue->setSuspended(false);
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
    EXPECT_EQ(order, std::vector<std::string>(
                         {"ten", "very-high", "high-1", "high-2", "normal-1", "normal-2", "low", "very-low"}));
}

TEST(OperationQueueTest, DependencyWaitsForItsPrerequisite) {
    Board board;
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(4);
    std::atomic<bool> dependentRan{false}, prerequisiteWasFinished{false};
    // Gated, so the prerequisite stays unfinished until the test calls finish().
    auto prerequisite = std::make_shared<GatedOperation>(board, 1);
    auto dependent = Operation::withBlock([&] {
        // Reads the prerequisite's state at the moment the dependent runs, which shows the
        // dependent did not start early.
        prerequisiteWasFinished = prerequisite->isFinished();
        dependentRan = true;
    });
    dependent->addDependency(prerequisite);
    EXPECT_EQ(dependent->dependencies(), std::vector<OperationRef>({prerequisite}));
    // Not ready while its dependency is unfinished, even before it is queued.
    EXPECT_FALSE(dependent->isReady());

    // With width 4 there are free slots, so only the dependency can hold this operation back.
    queue->addOperation(dependent);  // added first, still waits
    queue->addOperation(prerequisite);
    ASSERT_TRUE(pumpUntil([&] { return board.read([&] { return board.started == 1; }); }));
    settle();
    EXPECT_FALSE(dependentRan);

    // Called directly, so the prerequisite ends while the dependent is waiting in the queue.
    prerequisite->finish();
    ASSERT_TRUE(pumpUntil([&] { return dependentRan.load(); }));
    EXPECT_TRUE(prerequisiteWasFinished);
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";

    // Removing the dependency makes an operation ready again.
    auto other = std::make_shared<GatedOperation>(board, 2);
    auto waiting = Operation::withBlock([] {});
    waiting->addDependency(other);
    EXPECT_FALSE(waiting->isReady());
    // With no dependency left, it is ready, even though other never ran.
    waiting->removeDependency(other);
    EXPECT_TRUE(waiting->isReady());
}

namespace {
// Counts calls to start() and main(); start() hands on to Operation::start, which decides whether
// main() runs.
class RecordingOperation : public Operation {
public:
    std::atomic<int> starts{0}, mains{0};
    void start() override {
        ++starts;
        Operation::start();
    }
    void main() override { ++mains; }
};
}  // namespace

TEST(OperationQueueTest, CancelledOperationIsStillStartedSoThatItFinishes) {
    auto queue = OperationQueue::create();
    // Suspended, so the cancel below happens while the operation is still queued.
    queue->setSuspended(true);
    auto op = std::make_shared<RecordingOperation>();
    int completions = 0;
    op->setCompletionBlock([&] { ++completions; });
    // Its dependency never finishes: cancelling makes it ready anyway.
    auto never = std::make_shared<RecordingOperation>();
    // never is put on no queue, so it never finishes; only cancelling can make op ready.
    op->addDependency(never);
    std::vector<Operation::Change> changes;
    // Records each state change in order, from the cancel through to the finish.
    op->addStateObserver([&](Operation&, Operation::Change c) { changes.push_back(c); });

    queue->addOperation(op);
    op->cancel();
    EXPECT_TRUE(op->isCancelled());
    EXPECT_TRUE(op->isReady());
    queue->setSuspended(false);
    op->waitUntilFinished();

    // Exactly one start(), even though the operation was cancelled: a queued operation still has
    // to be started to finish.
    EXPECT_EQ(op->starts.load(), 1);
    EXPECT_EQ(op->mains.load(), 0) << "a cancelled operation skips main()";
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->isExecuting());
    EXPECT_EQ(completions, 1);
    // The completion block is cleared once it has run, so whatever it captured is released.
    EXPECT_FALSE(op->completionBlock()) << "released after it ran";
    EXPECT_EQ(changes.front(), Operation::Change::Cancelled);
    EXPECT_EQ(changes.back(), Operation::Change::Finished);
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
}

TEST(OperationQueueTest, CancelAllOperationsEndsRunningAndQueuedOnes) {
    Board board;
    auto queue = OperationQueue::create();
    // Width 2 leaves two running and eight queued when everything is cancelled.
    queue->setMaxConcurrentOperationCount(2);
    auto ops = addGated(*queue, board, 10);
    ASSERT_TRUE(pumpUntil([&] { return board.read([&] { return board.started == 2; }); }));

    // The two running ones end through GatedOperation::cancel calling finish(); the queued ones
    // end inside their own start().
    queue->cancelAllOperations();
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
    for (const auto& op : ops) {
        EXPECT_TRUE(op->isCancelled());
        EXPECT_TRUE(op->isFinished());
    }
    // Zero shows that both running operations reported finished through finish().
    EXPECT_EQ(board.read([&] { return board.running; }), 0);
    EXPECT_EQ(queue->operationCount(), 0u);

    // The queue goes on taking work afterwards.
    std::atomic<bool> ran{false};
    // After cancelAllOperations the queue still runs a new operation.
    queue->addOperation(Operation::withBlock([&] { ran = true; }));
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
    EXPECT_TRUE(ran);
}

TEST(OperationQueueTest, SuspensionHoldsNewStarts) {
    Board board;
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(2);
    queue->setSuspended(true);
    EXPECT_TRUE(queue->isSuspended());
    auto ops = addGated(*queue, board, 5);
    settle();
    EXPECT_EQ(board.read([&] { return board.started; }), 0);
    EXPECT_EQ(queue->operationCount(), 5u);
    // Operations still waiting are listed in the order they were added.
    EXPECT_EQ(queue->operations(), std::vector<OperationRef>(ops.begin(), ops.end()));

    queue->setSuspended(false);
    ASSERT_TRUE(pumpUntil([&] { return board.read([&] { return board.started == 2; }); }));

    // Suspended again: the running ones finish, nothing takes their place.
    queue->setSuspended(true);
    ASSERT_TRUE(finishOldest(board));
    ASSERT_TRUE(finishOldest(board));
    settle();
    EXPECT_EQ(board.read([&] { return board.started; }), 2);
    // The two that finished have left the queue, and three are still waiting.
    EXPECT_EQ(queue->operationCount(), 3u);

    queue->setSuspended(false);
    // With width 2, resuming starts two more, so started goes from 2 to 4.
    ASSERT_TRUE(pumpUntil([&] { return board.read([&] { return board.started == 4; }); }));
    while (board.read([&] { return board.finished; }) < 5) {
        if (!finishOldest(board)) {
            ASSERT_TRUE(pumpUntil([&] { return board.read([&] { return !board.unfinished.empty(); }); }));
        }
    }
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
}

TEST(OperationQueueTest, AnOperationIsQueuedOnceAndNeverAfterFinishing) {
    auto queue = OperationQueue::create();
    auto other = OperationQueue::create();
    queue->setSuspended(true);
    auto op = Operation::withBlock([] {});
    queue->addOperation(op);
    // Adding an operation that is already queued throws, whether on the same queue or on another
    // one.
    for (auto* q : {queue.get(), other.get()}) {
        try {
            q->addOperation(op);
            ADD_FAILURE() << "added twice";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), platform::kInvalidArgumentException);
        }
    }
    queue->setSuspended(false);
    op->waitUntilFinished();
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
    // A finished operation cannot be added again either.
    EXPECT_THROW(other->addOperation(op), platform::Exception);
    // A null operation is ignored and does not throw.
    queue->addOperation(nullptr);  // ignored
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueueTest, PlainOperationsRunOnWorkerThreadsAndCompleteOnce) {
    auto queue = OperationQueue::create();
    queue->setName("workers");
    EXPECT_EQ(queue->name(), "workers");
    // A queue that has not been set up uses the default width.
    EXPECT_EQ(queue->maxConcurrentOperationCount(), OperationQueue::kDefaultMaxConcurrentOperationCount);
    std::atomic<int> ran{0}, completed{0}, onMain{0};
    std::vector<OperationRef> ops;
    for (int i = 0; i < 20; ++i) {
        auto op = Operation::withBlock([&] {
            // Counts any run on the main thread, which must stay at zero.
            if (platform::RunLoop::isMainThread()) ++onMain;
            ++ran;
        });
        op->setCompletionBlock([&] { ++completed; });
        ops.push_back(op);
        queue->addOperation(op);
    }
    for (const auto& op : ops) {
        op->waitUntilFinished();
        EXPECT_TRUE(op->isFinished());
    }
    EXPECT_EQ(ran.load(), 20);
    // All 20 completion blocks have run by the time the last waitUntilFinished has returned.
    EXPECT_EQ(completed.load(), 20) << "waitUntilFinished returns after the completion block";
    EXPECT_EQ(onMain.load(), 0);
    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
}

// A freed slot starts the next concurrent operation on the thread that freed it: a burst must
// still start strictly in the order added, one slot at a time.
TEST(OperationQueueTest, ABurstStartsInTheOrderAddedWhileSlotsAreFreedOnAnotherThread) {
    constexpr int kCount = 300;
    Board board;
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(4);
    addGated(*queue, board, kCount);

    std::atomic<bool> stop{false};
    // Slots are freed on this thread, so the next start happens here while the queue may also be
    // starting work elsewhere.
    std::thread finisher([&] {
        while (!stop) {
            if (!finishOldest(board)) std::this_thread::yield();
        }
    });
    bool allDone = pumpUntil([&] { return board.read([&] { return board.finished == kCount; }); });
    stop = true;
    finisher.join();
    ASSERT_TRUE(allDone) << board.read([&] { return board.finished; }) << " of " << kCount << " finished";
    // Tags are 0 to 299 in the order added, so starting in that order gives exactly this sequence.
    std::vector<int> expected(kCount);
    for (int i = 0; i < kCount; ++i) expected[i] = i;
    EXPECT_EQ(board.order, expected);
    EXPECT_LE(board.maxRunning, 4);
}

// Adds on two threads and finishes on two others: every start decides against the same count,
// so the width holds whichever thread starts, and each adder's operations start in its order.
TEST(OperationQueueTest, WidthHoldsWhenTwoThreadsAddAndTwoThreadsFinish) {
    constexpr int kPerAdder = 150;
    constexpr int kWidth = 3;
    Board board;
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(kWidth);

    std::vector<std::shared_ptr<GatedOperation>> opsA, opsB;
    for (int i = 0; i < kPerAdder; ++i) {
        opsA.push_back(std::make_shared<GatedOperation>(board, i));
        // B's tags are offset by 1000, so the start order can be split by which thread added each
        // operation.
        opsB.push_back(std::make_shared<GatedOperation>(board, 1000 + i));
    }
    std::atomic<bool> stop{false};
    auto finish = [&] {
        while (!stop) {
            if (!finishOldest(board)) std::this_thread::yield();
        }
    };
    // Two finishers compete; finishOldest pops under the lock, so each operation is finished by
    // only one of them.
    std::thread finisher1(finish), finisher2(finish);
    std::thread adderA([&] {
        for (auto& op : opsA) queue->addOperation(op);
    });
    std::thread adderB([&] {
        for (auto& op : opsB) queue->addOperation(op);
    });
    adderA.join();
    adderB.join();
    bool allDone = pumpUntil([&] { return board.read([&] { return board.finished == 2 * kPerAdder; }); });
    stop = true;
    finisher1.join();
    finisher2.join();
    ASSERT_TRUE(allDone) << board.read([&] { return board.finished; }) << " of " << 2 * kPerAdder << " finished";

    EXPECT_LE(board.maxRunning, kWidth);
    EXPECT_EQ(board.started, 2 * kPerAdder);
    std::vector<int> fromA, fromB;
    // Split by tag range and check each adder's own order. The two adders interleave freely, so
    // the sequence as a whole is not checked.
    for (int tag : board.order) (tag < 1000 ? fromA : fromB).push_back(tag);
    EXPECT_TRUE(std::is_sorted(fromA.begin(), fromA.end()));
    EXPECT_TRUE(std::is_sorted(fromB.begin(), fromB.end()));
    EXPECT_EQ(queue->operationCount(), 0u);
}

// Cancelled concurrent operations finish inside their own start(), freeing the slot while the
// queue is starting them: a long run of them must neither be lost nor nest without bound.
TEST(OperationQueueTest, ARunOfOperationsFinishingInsideStartAllFinish) {
    // A long run, so that nesting one level deeper for every operation would show up where a short
    // run would not.
    constexpr int kCount = 20000;
    Board board;
    auto queue = OperationQueue::create();
    // Width 1 means every cancelled operation that finishes inside its own start() frees the only
    // slot while the queue is still busy starting it.
    queue->setMaxConcurrentOperationCount(1);
    queue->setSuspended(true);
    auto ops = addGated(*queue, board, kCount);
    // Cancelled while suspended, so none has started yet and every one will take the early-finish
    // path in start().
    for (auto& op : ops) op->cancel();
    queue->setSuspended(false);

    EXPECT_TRUE(tvapp::test::finishesWithin([queue] { queue->waitUntilAllOperationsAreFinished(); }))
        << "the queue's operations did not all finish";
    EXPECT_EQ(board.read([&] { return board.started; }), 0) << "cancelled before start: none runs";
    for (const auto& op : ops) EXPECT_TRUE(op->isFinished());
}

namespace {

// An operation that asks its prerequisite something on its way out (its lock, once more).
class AskingOnItsWayOut : public Operation {
public:
    // Holds a strong reference to the prerequisite, so the prerequisite outlives every dependent.
    explicit AskingOnItsWayOut(OperationRef prerequisite) : prerequisite_(std::move(prerequisite)) {}
    // Reads the prerequisite's dependencies while the object is being destroyed.
    ~AskingOnItsWayOut() override { (void)prerequisite_->dependencies(); }

private:
    OperationRef prerequisite_;
};

}  // namespace

// Taking a dependency away looks through every dependent of the prerequisite. When another
// thread lets go of such a dependent meanwhile, the look must not be what ends it under the
// prerequisite's lock: its destructor would come back for that lock (a hang in release).
TEST(OperationDependencyTest, ADependentLetGoOnAnotherThreadIsNotEndedWhileADependencyIsTakenAway) {
    // An empty block: these operations are never run, only linked by dependencies.
    auto prerequisite = Operation::withBlock({});
    auto other = Operation::withBlock({});
    // Twenty rounds of 300 dependents make it likely that a release falls inside the removal.
    for (int round = 0; round < 20; ++round) {
        std::vector<OperationRef> dependents;
        for (int i = 0; i < 300; ++i) {
            dependents.push_back(std::make_shared<AskingOnItsWayOut>(prerequisite));
            // Each one becomes a dependent of prerequisite, so removing other's dependency has all
            // of them to look through.
            dependents.back()->addDependency(prerequisite);
        }
        // The dependents are let go on another thread while other's dependency is added and taken
        // away, so the removal's look through the dependents overlaps their destruction.
        tvapp::test::letGoOnAnotherThreadWhile(dependents, [&] {
            other->addDependency(prerequisite);
            other->removeDependency(prerequisite);
        });
    }
    other->addDependency(prerequisite);
    other->removeDependency(prerequisite);
    // other has no dependencies left after the final add and remove.
    EXPECT_TRUE(other->dependencies().empty());
}
