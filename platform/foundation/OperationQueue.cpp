#include "platform/foundation/OperationQueue.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"

namespace platform {

namespace {

constexpr int kSystemWidth = 64;

// Threads that run started operations, shared by all queues. It grows to the peak number of
// operations started at once and lives as long as the process (workers are detached). An
// operation goes straight to the worker that became idle last: the one most likely still
// warm, so waking it costs least, and the others stay asleep.
class WorkerPool {
public:
    static WorkerPool& shared() {
        static NoDestructor<WorkerPool> pool;
        return *pool;
    }

    void submit(std::vector<OperationRef>& ops) {
        if (ops.empty()) return;
        Worker* wake[8];
        std::vector<Worker*> wakeMore;
        size_t woken = 0, spawn = 0;
        {
            platform::MutexLock lock(m_);
            for (auto& op : ops) {
                if (idle_.empty()) {
                    // Queued until a worker takes it; each needs a worker of its own.
                    jobs_.push_back(std::move(op));
                    ++spawn;
                    continue;
                }
                Worker* w = idle_.back();
                idle_.pop_back();
                w->job = std::move(op);
                if (woken < std::size(wake)) wake[woken++] = w;
                else wakeMore.push_back(w);
            }
        }
        for (size_t i = 0; i < woken; ++i) wake[i]->cv.notify_one();
        for (Worker* w : wakeMore) w->cv.notify_one();
        for (size_t i = 0; i < spawn; ++i) std::thread([this] { work(); }).detach();
    }

private:
    struct Worker {
        std::condition_variable cv;
        OperationRef job;  // handed over while idle, under m_
    };

    void work() {
        pthread_setname_np(pthread_self(), "OperationWorker");
        Worker self;
        platform::MutexLock lock(m_);
        for (;;) {
            OperationRef op;
            if (!jobs_.empty()) {
                op = std::move(jobs_.front());
                jobs_.pop_front();
            } else {
                idle_.push_back(&self);
                lock.wait(self.cv, [&] { return self.job != nullptr; });
                op = std::move(self.job);
            }
            lock.unlock();
            op->start();
            op.reset();
            lock.lock();
        }
    }

    platform::Mutex m_;
    std::deque<OperationRef> jobs_ GUARDED_BY(m_);  // waiting for a worker
    std::vector<Worker*> idle_ GUARDED_BY(m_);      // the last to become idle at the back
};

}  // namespace

// Lock order: a queue's mutex, then an operation's (through isReady). No queue lock is held
// while an operation starts, is cancelled, or calls its observers.
//
// Every operation not yet started is either waiting (ordered by priority, then order added, so
// the next one to start is found at once) or blocked (found not ready; it waits again when it
// reports ready). An operation can stop being ready without a notice (a dependency added after
// it was queued), so readiness is checked again when it comes to the front.
struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    enum class Where { Waiting, Blocked, Started };
    struct Entry {
        OperationRef op;
        Operation::ObserverId observer = 0;
        uint64_t seq = 0;
        int priority = 0;  // the key it is waiting under
        Where where = Where::Waiting;
    };
    struct Key {
        int priority;
        uint64_t seq;
        Entry* entry;
        bool operator<(const Key& o) const { return priority != o.priority ? priority > o.priority : seq < o.seq; }
    };

    mutable platform::Mutex m;
    mutable std::condition_variable emptyCv;
    std::list<Entry> entries GUARDED_BY(m);  // in the order added
    std::unordered_map<const Operation*, std::list<Entry>::iterator> index GUARDED_BY(m);
    std::set<Key> waiting GUARDED_BY(m);
    uint64_t nextSeq GUARDED_BY(m) = 1;
    int width GUARDED_BY(m) = kDefaultMaxConcurrentOperationCount;
    bool suspended GUARDED_BY(m) = false;
    int running GUARDED_BY(m) = 0;  // started and not yet finished
    // Taken off the waiting set, in start order, for the one thread that starts them.
    std::deque<OperationRef> toStart GUARDED_BY(m);
    bool starting GUARDED_BY(m) = false;  // a thread is working through toStart
    std::string name GUARDED_BY(m);

    int effectiveWidth() const REQUIRES(m) { return width < 0 ? kSystemWidth : width; }

    Entry* find(const Operation& op) REQUIRES(m) {
        auto it = index.find(&op);
        return it == index.end() ? nullptr : &*it->second;
    }

    void wait(Entry& e) REQUIRES(m) {
        e.where = Where::Waiting;
        e.priority = e.op->queuePriority();
        waiting.insert({e.priority, e.seq, &e});
    }

    // Starts as many ready operations as the width allows.
    void pump() {
        {
            platform::MutexLock lock(m);
            while (!suspended && running < effectiveWidth() && !waiting.empty()) {
                auto it = waiting.begin();
                Entry& e = *it->entry;
                waiting.erase(it);
                if (e.op->queuePriority() != e.priority) {
                    wait(e);  // its priority changed and the hook has not told us yet
                    continue;
                }
                if (!e.op->isReady()) {
                    e.where = Where::Blocked;
                    continue;
                }
                e.where = Where::Started;
                ++running;
                toStart.push_back(e.op);
            }
            if (starting || toStart.empty()) return;  // the thread already starting takes them
            starting = true;
        }
        startTaken();
    }

    // Concurrent operations only begin their work in start() and return: the thread that
    // offers or frees the slot starts them itself instead of waking a worker. One thread at a
    // time does so for a queue, so they start in the order they were taken, and an operation
    // that finishes inside its own start() adds the next to this loop instead of nesting.
    // Plain operations run their whole work in start(): they go to the workers.
    void startTaken() {
        bool done = false;
        ScopeExit release([&] {
            if (done) return;
            platform::MutexLock lock(m);
            starting = false;
        });
        for (;;) {
            OperationRef op;
            {
                platform::MutexLock lock(m);
                if (toStart.empty()) {
                    starting = false;
                    done = true;
                    return;
                }
                op = std::move(toStart.front());
                toStart.pop_front();
            }
            if (op->isConcurrent()) {
                op->start();
            } else {
                std::vector<OperationRef> one{std::move(op)};
                WorkerPool::shared().submit(one);
            }
        }
    }

    void becameReady(const Operation& op) {
        {
            platform::MutexLock lock(m);
            Entry* e = find(op);
            if (!e || e->where != Where::Blocked) return;
            wait(*e);
        }
        pump();
    }

    void priorityChanged(const Operation& op) {
        platform::MutexLock lock(m);
        Entry* e = find(op);
        if (!e || e->where != Where::Waiting || e->op->queuePriority() == e->priority) return;
        waiting.erase({e->priority, e->seq, e});
        wait(*e);
    }

    void finished(Operation& op) {
        OperationRef keep;  // released after the lock: the caller is inside the operation
        {
            platform::MutexLock lock(m);
            auto found = index.find(&op);
            if (found == index.end()) return;
            auto it = found->second;
            index.erase(found);
            if (it->where == Where::Started) --running;
            if (it->where == Where::Waiting) waiting.erase({it->priority, it->seq, &*it});
            keep = std::move(it->op);
            op.removeStateObserver(it->observer);
            op.leaveQueue();
            entries.erase(it);
        }
        emptyCv.notify_all();
        pump();
    }
};

OperationQueueRef OperationQueue::create() { return std::make_shared<OperationQueue>(); }

OperationQueue::OperationQueue() : state_(std::make_shared<State>()) {}

// Operations not yet started are dropped with the queue; running ones go on by themselves.
OperationQueue::~OperationQueue() {
    std::list<State::Entry> entries;
    {
        platform::MutexLock lock(state_->m);
        entries.swap(state_->entries);
        state_->index.clear();
        state_->waiting.clear();
    }
    for (auto& e : entries) {
        e.op->removeStateObserver(e.observer);
        e.op->leaveQueue();
    }
}

void OperationQueue::addOperation(const OperationRef& op) {
    if (!op) return;
    if (op->isExecuting() || op->isFinished())
        throw Exception(kInvalidArgumentException, std::string("*** -[NSOperationQueue addOperation:]: operation is ") +
                                                       (op->isFinished() ? "finished" : "executing") +
                                                       " and cannot be enqueued");
    std::weak_ptr<State> weak = state_;
    if (!op->enterQueue([weak](Operation& o) {
            if (auto s = weak.lock()) s->priorityChanged(o);
        }))
        throw Exception(kInvalidArgumentException,
                        "*** -[NSOperationQueue addOperation:]: operation is already enqueued on a queue");
    auto observer = op->addStateObserver([weak](Operation& o, Operation::Change change) {
        if (change != Operation::Change::Finished && change != Operation::Change::Ready) return;
        auto s = weak.lock();
        if (!s) return;
        if (change == Operation::Change::Finished) {
            s->finished(o);
        } else {
            s->becameReady(o);
        }
    });
    {
        platform::MutexLock lock(state_->m);
        auto& e = state_->entries.emplace_back();
        e.op = op;
        e.observer = observer;
        e.seq = state_->nextSeq++;
        state_->index.emplace(op.get(), std::prev(state_->entries.end()));
        state_->wait(e);
    }
    // It finished before its entry existed (its own doing): take it off again.
    if (op->isFinished()) state_->finished(*op);
    state_->pump();
}

std::vector<OperationRef> OperationQueue::operations() const {
    platform::MutexLock lock(state_->m);
    std::vector<OperationRef> ops;
    ops.reserve(state_->entries.size());
    for (const auto& e : state_->entries) ops.push_back(e.op);
    return ops;
}

size_t OperationQueue::operationCount() const {
    platform::MutexLock lock(state_->m);
    return state_->entries.size();
}

int OperationQueue::maxConcurrentOperationCount() const {
    platform::MutexLock lock(state_->m);
    return state_->width;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        platform::MutexLock lock(state_->m);
        state_->width = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
    }
    state_->pump();
}

void OperationQueue::setSuspended(bool suspended) {
    {
        platform::MutexLock lock(state_->m);
        state_->suspended = suspended;
    }
    if (!suspended) state_->pump();
}

bool OperationQueue::isSuspended() const {
    platform::MutexLock lock(state_->m);
    return state_->suspended;
}

void OperationQueue::cancelAllOperations() {
    for (const auto& op : operations()) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() const {
    platform::MutexLock lock(state_->m);
    lock.wait(state_->emptyCv, [&]() REQUIRES(state_->m) { return state_->entries.empty(); });
}

std::string OperationQueue::name() const {
    platform::MutexLock lock(state_->m);
    return state_->name;
}

void OperationQueue::setName(std::string name) {
    platform::MutexLock lock(state_->m);
    state_->name = std::move(name);
}

}  // namespace platform
