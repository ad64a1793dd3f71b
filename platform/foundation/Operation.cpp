#include "platform/foundation/Operation.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

#include "platform/foundation/Mutex.h"

namespace platform {

// Locking: each operation has one mutex, never held while another operation's is taken, nor
// while observers, the completion block or main() run. A queue's mutex may be held while an
// operation's is taken (queue -> operation), never the other way round.
struct Operation::State {
    mutable platform::Mutex m;
    mutable std::condition_variable finishedCv;
    std::atomic<bool> executing{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> enqueued{false};
    bool settled GUARDED_BY(m) = false;             // finished and the completion block has run
    std::thread::id finishingThread GUARDED_BY(m);  // the thread running markFinished
    std::atomic<int> priority{Operation::Normal};
    std::vector<OperationRef> dependencies GUARDED_BY(m);         // held strongly, as the platform does
    std::vector<std::weak_ptr<Object>> dependents GUARDED_BY(m);  // told when this one finishes
    std::function<void()> completion GUARDED_BY(m);
    std::vector<std::pair<ObserverId, std::shared_ptr<Observer>>> observers GUARDED_BY(m);
    ObserverId nextObserverId GUARDED_BY(m) = 1;
    std::function<void(Operation&)> priorityHook GUARDED_BY(m);  // the queue's, while enqueued
};

namespace {
class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}
    void main() override {
        if (block_) block_();
    }
    std::string className() const override { return "NSBlockOperation"; }

private:
    std::function<void()> block_;
};
}  // namespace

OperationRef Operation::withBlock(std::function<void()> block) {
    return std::make_shared<BlockOperation>(std::move(block));
}

Operation::Operation() : state_(std::make_unique<State>()) {}

Operation::~Operation() = default;

void Operation::start() {
    if (isFinished()) return;
    if (isCancelled()) {
        markFinished();
        return;
    }
    setExecuting(true);
    main();
    markFinished();
}

void Operation::main() {}

bool Operation::isConcurrent() const { return false; }

void Operation::cancel() {
    if (state_->finished.load()) return;
    if (state_->cancelled.exchange(true)) return;
    notify(Change::Cancelled);
    notify(Change::Ready);  // a cancelled operation no longer waits for its dependencies
}

bool Operation::isReady() const {
    if (state_->cancelled.load()) return true;
    // Only the dependencies' atomic flags are read under this lock, no other operation's lock.
    platform::MutexLock lock(state_->m);
    return std::all_of(state_->dependencies.begin(), state_->dependencies.end(),
                       [](const OperationRef& d) { return d->isFinished(); });
}

bool Operation::isExecuting() const { return state_->executing.load(); }
bool Operation::isFinished() const { return state_->finished.load(); }
bool Operation::isCancelled() const { return state_->cancelled.load(); }

void Operation::addDependency(const OperationRef& op) {
    if (!op || op.get() == this) return;
    {
        platform::MutexLock lock(state_->m);
        if (std::find(state_->dependencies.begin(), state_->dependencies.end(), op) != state_->dependencies.end())
            return;
        state_->dependencies.push_back(op);
    }
    std::weak_ptr<Object> self = weak_from_this();
    {
        platform::MutexLock lock(op->state_->m);
        op->state_->dependents.push_back(self);
    }
    // It may have finished before it learnt of this dependent.
    if (op->isFinished()) notify(Change::Ready);
}

void Operation::removeDependency(const OperationRef& op) {
    if (!op) return;
    {
        platform::MutexLock lock(state_->m);
        auto it = std::find(state_->dependencies.begin(), state_->dependencies.end(), op);
        if (it == state_->dependencies.end()) return;
        state_->dependencies.erase(it);
    }
    // Matched by owner, without a strong reference: one taken while another thread lets a
    // dependent go would make this call its last holder, ending it under op's lock.
    const std::weak_ptr<Object> self = weak_from_this();
    {
        platform::MutexLock lock(op->state_->m);
        auto& ds = op->state_->dependents;
        ds.erase(std::remove_if(ds.begin(), ds.end(),
                                [&self](const std::weak_ptr<Object>& w) {
                                    return w.expired() || (!w.owner_before(self) && !self.owner_before(w));
                                }),
                 ds.end());
    }
    notify(Change::Ready);
}

std::vector<OperationRef> Operation::dependencies() const {
    platform::MutexLock lock(state_->m);
    return state_->dependencies;
}

int Operation::queuePriority() const { return state_->priority.load(); }

void Operation::setQueuePriority(int priority) {
    if (state_->priority.exchange(priority) == priority) return;
    std::function<void(Operation&)> hook;
    {
        platform::MutexLock lock(state_->m);
        hook = state_->priorityHook;
    }
    if (hook) hook(*this);
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::function<void()> old;
    platform::MutexLock lock(state_->m);
    old.swap(state_->completion);
    state_->completion = std::move(block);
}

std::function<void()> Operation::completionBlock() const {
    platform::MutexLock lock(state_->m);
    return state_->completion;
}

void Operation::waitUntilFinished() const {
    platform::MutexLock lock(state_->m);
    // From the completion block itself (or an observer) there is nothing left to wait for.
    if (state_->finished.load() && state_->finishingThread == std::this_thread::get_id()) return;
    lock.wait(state_->finishedCv, [&]() REQUIRES(state_->m) { return state_->settled; });
}

Operation::ObserverId Operation::addStateObserver(Observer observer) {
    platform::MutexLock lock(state_->m);
    ObserverId id = state_->nextObserverId++;
    state_->observers.emplace_back(id, std::make_shared<Observer>(std::move(observer)));
    return id;
}

void Operation::removeStateObserver(ObserverId id) {
    std::shared_ptr<Observer> dropped;  // released outside the lock
    platform::MutexLock lock(state_->m);
    auto& obs = state_->observers;
    auto it = std::find_if(obs.begin(), obs.end(), [&](const auto& o) { return o.first == id; });
    if (it == obs.end()) return;
    dropped = std::move(it->second);
    obs.erase(it);
}

void Operation::setExecuting(bool executing) {
    if (state_->finished.load()) return;
    if (state_->executing.exchange(executing) == executing) return;
    notify(Change::Executing);
}

void Operation::markFinished() {
    // Whoever drops the last reference during the observers must not end this call's object.
    std::shared_ptr<Object> keep = weak_from_this().lock();
    std::function<void()> completion;
    std::vector<std::weak_ptr<Object>> dependents;
    {
        platform::MutexLock lock(state_->m);
        if (state_->finished.load()) return;
        state_->executing = false;
        state_->finished = true;
        state_->finishingThread = std::this_thread::get_id();
        completion = std::move(state_->completion);
        state_->completion = nullptr;
        dependents = state_->dependents;
    }
    notify(Change::Finished);
    for (const auto& w : dependents)
        if (auto d = std::dynamic_pointer_cast<Operation>(w.lock())) d->notify(Change::Ready);
    if (completion) completion();
    {
        platform::MutexLock lock(state_->m);
        state_->settled = true;
    }
    state_->finishedCv.notify_all();
}

void Operation::notify(Change change) {
    // Usually one observer (the queue): no allocation for a few.
    constexpr size_t kInline = 4;
    std::shared_ptr<Observer> inlined[kInline];
    std::vector<std::shared_ptr<Observer>> more;
    size_t count;
    {
        platform::MutexLock lock(state_->m);
        count = state_->observers.size();
        if (count <= kInline) {
            for (size_t i = 0; i < count; ++i) inlined[i] = state_->observers[i].second;
        } else {
            more.reserve(count);
            for (const auto& o : state_->observers) more.push_back(o.second);
        }
    }
    if (count <= kInline) {
        for (size_t i = 0; i < count; ++i) (*inlined[i])(*this, change);
    } else {
        for (const auto& o : more) (*o)(*this, change);
    }
}

bool Operation::enterQueue(std::function<void(Operation&)> priorityHook) {
    if (state_->enqueued.exchange(true)) return false;
    platform::MutexLock lock(state_->m);
    state_->priorityHook = std::move(priorityHook);
    return true;
}

void Operation::leaveQueue() {
    std::function<void(Operation&)> dropped;  // released outside the lock
    {
        platform::MutexLock lock(state_->m);
        dropped.swap(state_->priorityHook);
    }
    state_->enqueued.store(false);
}

}  // namespace platform
