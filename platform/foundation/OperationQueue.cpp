#include "platform/foundation/OperationQueue.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/foundation/Exception.h"

namespace platform {

namespace {

constexpr int kSystemWidth = 64;

// Threads that run started operations, shared by all queues. It grows to the peak number of
// operations started at once and lives as long as the process (workers are detached).
class WorkerPool {
public:
    static WorkerPool& shared() {
        static WorkerPool* pool = new WorkerPool();
        return *pool;
    }

    void submit(std::function<void()> job) {
        bool spawn;
        {
            std::lock_guard lock(m_);
            jobs_.push_back(std::move(job));
            spawn = idle_ < static_cast<int>(jobs_.size());
        }
        if (spawn) {
            std::thread([this] { work(); }).detach();
        } else {
            cv_.notify_one();
        }
    }

private:
    void work() {
        pthread_setname_np(pthread_self(), "OperationWorker");
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_);
                ++idle_;
                cv_.wait(lock, [&] { return !jobs_.empty(); });
                --idle_;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    int idle_ = 0;
};

}  // namespace

// Lock order: a queue's mutex, then an operation's (through isReady). No queue lock is held
// while an operation starts, is cancelled, or calls its observers.
struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    struct Entry {
        OperationRef op;
        Operation::ObserverId observer;
        bool started;
    };

    mutable std::mutex m;
    mutable std::condition_variable emptyCv;
    std::vector<Entry> entries;  // in the order added
    int width = kDefaultMaxConcurrentOperationCount;
    bool suspended = false;
    int running = 0;  // started and not yet finished
    std::string name;

    int effectiveWidth() const { return width < 0 ? kSystemWidth : width; }

    // Starts as many ready operations as the width allows.
    void pump() {
        std::vector<OperationRef> toStart;
        {
            std::lock_guard lock(m);
            while (!suspended && running < effectiveWidth()) {
                Entry* best = nullptr;
                for (auto& e : entries) {
                    if (e.started || !e.op->isReady()) continue;
                    if (!best || e.op->queuePriority() > best->op->queuePriority()) best = &e;
                }
                if (!best) break;
                best->started = true;
                ++running;
                toStart.push_back(best->op);
            }
        }
        for (auto& op : toStart) WorkerPool::shared().submit([op] { op->start(); });
    }

    void finished(Operation& op) {
        Operation::ObserverId observer = 0;
        bool found = false;
        OperationRef keep;  // released after the lock: the caller is inside the operation
        {
            std::lock_guard lock(m);
            auto it = std::find_if(entries.begin(), entries.end(),
                                   [&](const Entry& e) { return e.op.get() == &op; });
            if (it != entries.end()) {
                found = true;
                observer = it->observer;
                if (it->started) --running;
                keep = std::move(it->op);
                entries.erase(it);
                op.removeStateObserver(observer);
                op.leaveQueue();
            }
        }
        if (!found) return;
        emptyCv.notify_all();
        pump();
    }
};

OperationQueueRef OperationQueue::create() { return std::make_shared<OperationQueue>(); }

OperationQueue::OperationQueue() : state_(std::make_shared<State>()) {}

// Operations not yet started are dropped with the queue; running ones go on by themselves.
OperationQueue::~OperationQueue() {
    std::vector<State::Entry> entries;
    {
        std::lock_guard lock(state_->m);
        entries.swap(state_->entries);
    }
    for (auto& e : entries) {
        e.op->removeStateObserver(e.observer);
        e.op->leaveQueue();
    }
}

void OperationQueue::addOperation(const OperationRef& op) {
    if (!op) return;
    if (op->isExecuting() || op->isFinished())
        throw Exception(kInvalidArgumentException,
                        std::string("*** -[NSOperationQueue addOperation:]: operation is ") +
                            (op->isFinished() ? "finished" : "executing") + " and cannot be enqueued");
    if (!op->enterQueue())
        throw Exception(kInvalidArgumentException,
                        "*** -[NSOperationQueue addOperation:]: operation is already enqueued on a queue");
    std::weak_ptr<State> weak = state_;
    auto observer = op->addStateObserver([weak](Operation& o, Operation::Change change) {
        auto s = weak.lock();
        if (!s) return;
        if (change == Operation::Change::Finished) {
            s->finished(o);
        } else if (change == Operation::Change::Ready) {
            s->pump();
        }
    });
    {
        std::lock_guard lock(state_->m);
        state_->entries.push_back({op, observer, false});
    }
    // It finished before its entry existed (its own doing): take it off again.
    if (op->isFinished()) state_->finished(*op);
    state_->pump();
}

std::vector<OperationRef> OperationQueue::operations() const {
    std::lock_guard lock(state_->m);
    std::vector<OperationRef> ops;
    ops.reserve(state_->entries.size());
    for (const auto& e : state_->entries) ops.push_back(e.op);
    return ops;
}

size_t OperationQueue::operationCount() const {
    std::lock_guard lock(state_->m);
    return state_->entries.size();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(state_->m);
    return state_->width;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard lock(state_->m);
        state_->width = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
    }
    state_->pump();
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(state_->m);
        state_->suspended = suspended;
    }
    if (!suspended) state_->pump();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard lock(state_->m);
    return state_->suspended;
}

void OperationQueue::cancelAllOperations() {
    for (const auto& op : operations()) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() const {
    std::unique_lock lock(state_->m);
    state_->emptyCv.wait(lock, [&] { return state_->entries.empty(); });
}

std::string OperationQueue::name() const {
    std::lock_guard lock(state_->m);
    return state_->name;
}

void OperationQueue::setName(std::string name) {
    std::lock_guard lock(state_->m);
    state_->name = std::move(name);
}

}  // namespace platform
