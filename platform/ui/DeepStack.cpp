/*
 * Runs a caller's function on one detached worker thread with a large stack, blocking the caller
 * until the function returns. A call publishes a pointer to the function under mutex_ and wakes
 * the worker. The worker runs it outside the lock, records any exception, sets done_ and notifies.
 * Callers are admitted one at a time through callers_, so job_, error_ and done_ always describe a
 * single job.
 */
#include "platform/ui/DeepStack.h"

#include <pthread.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "platform/foundation/Check.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"

namespace platform::ui {

namespace {

// One job at a time: callers queue on `callers`, the worker waits on `work`.
class DeepStackWorker {
public:
    static DeepStackWorker& shared() {
        // Never destroyed: the worker thread may still be parked when the process exits.
        static NoDestructor<DeepStackWorker> worker(std::in_place, [] { return DeepStackWorker(); });
        return *worker;
    }

    bool onWorker() const { return started_ && pthread_equal(pthread_self(), thread_); }

    void run(const std::function<void()>& job) {
        std::lock_guard<std::mutex> one(callers_);
        std::exception_ptr error;
        {
            MutexLock lock(mutex_);
            // A pointer to the caller's function is enough because this call does not return until
            // the worker has set done_; it is cleared again before mutex_ is released.
            job_ = &job;
            error_ = nullptr;
            done_ = false;
            wake_.notify_one();
            lock.wait(finished_, [this]() REQUIRES(mutex_) { return done_; });
            job_ = nullptr;
            error = error_;
        }
        // Rethrown after mutex_ is released, so the exception reaches the caller with the worker
        // already free for the next job.
        if (error) std::rethrow_exception(error);
    }

private:
    DeepStackWorker() {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, DeepStack::kStackBytes);
        int rc = pthread_create(&thread_, &attr, &DeepStackWorker::main, this);
        pthread_attr_destroy(&attr);
        if (rc != 0) throw std::runtime_error("cannot start the deep-stack worker");
        pthread_detach(thread_);
        started_ = true;
    }

    static void* main(void* self) {
        static_cast<DeepStackWorker*>(self)->loop();
        return nullptr;
    }

    void loop() {
        for (;;) {
            MutexLock lock(mutex_);
            // The wait also needs !done_ because job_ stays set until the caller wakes and clears
            // it; without that test the worker would run the same job a second time.
            lock.wait(wake_, [this]() REQUIRES(mutex_) { return job_ != nullptr && !done_; });
            const std::function<void()>* job = job_;
            // mutex_ is not held while the job runs, so the job may take as long as it needs.
            lock.unlock();
            std::exception_ptr error;
            try {
                (*job)();
            } catch (...) {
                // Every exception is caught, so the worker thread survives and the caller rethrows
                // the exception.
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            done_ = true;
            finished_.notify_all();
        }
    }

    std::mutex callers_;  // serialises callers: one job in flight
    Mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<void()>* job_ GUARDED_BY(mutex_) = nullptr;
    std::exception_ptr error_ GUARDED_BY(mutex_);
    bool done_ GUARDED_BY(mutex_) = false;
    pthread_t thread_{};
    bool started_ = false;
};

}  // namespace

void DeepStack::run(const std::function<void()>& work) {
    auto& worker = DeepStackWorker::shared();
    // A nested call made from inside a job runs inline: handing it to the worker would wait
    // forever on the worker, which is busy with the outer job.
    if (worker.onWorker()) {
        work();
        return;
    }
    worker.run(work);
}

}  // namespace platform::ui
