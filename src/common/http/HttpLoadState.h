#pragma once
// Where a request's load stands, and how often it was sent again: the load's state machine.
// Internal to the request's sources.
//
//   Idle --begin--> Loading --end--> Idle
//   Loading --beginReconnect--> Reconnecting --reconnected--> Idle --begin--> Loading
//   Loading --retryAfterTimeout--> (Loading again, one retry more)
//   Idle --awaitRedirectConfirmation--> AwaitingRedirectConfirmation --redirect/cancel--> Idle
//
// Finishing the operation after a failure: while a cancel runs, a failure only notes that the
// operation should finish, and the cancel finishes it once it is marked cancelled.
//
//   Immediate --deferFinish--> Deferred --wantFinish--> DeferredWanted --endDeferredFinish--> Immediate
//
// The phase and the finishing are read and changed on the request's thread only; the counts
// are read from any thread through the request's accessors.
#include <atomic>

namespace common::http {

class HttpLoadState {
public:
    enum class Phase {
        Idle,                          // no load running
        Loading,                       // from the start of a load to its end
        Reconnecting,                  // a dead reused connection's load is torn down to be sent again
        AwaitingRedirectConfirmation,  // the load is complete; the delegate or queue is asked
    };
    static constexpr int kMaxRedirects = 5;

    Phase phase() const { return phase_; }
    void begin() { phase_ = Phase::Loading; }
    void end() { phase_ = Phase::Idle; }

    // A dead reused connection is reconnected at most once, and never after a retry; false
    // when that chance is gone.
    bool beginReconnect();
    // The old load is torn down: counts as a retry.
    void reconnected();
    // A timed-out load is sent again while `allowed` retries are not used up; counts it.
    bool retryAfterTimeout(int allowed);

    void awaitRedirectConfirmation() { phase_ = Phase::AwaitingRedirectConfirmation; }
    bool awaitingRedirectConfirmation() const { return phase_ == Phase::AwaitingRedirectConfirmation; }
    // Counts a redirect about to be followed; false when it is one too many.
    bool redirect();
    void cancel() { phase_ = Phase::Idle; }

    void deferFinish() { finish_ = Finish::Deferred; }
    bool finishDeferred() const { return finish_ != Finish::Immediate; }
    void wantFinish() { finish_ = Finish::DeferredWanted; }
    // Ends the deferral; answers whether a finish was wanted meanwhile.
    bool endDeferredFinish() {
        const bool wanted = finish_ == Finish::DeferredWanted;
        finish_ = Finish::Immediate;
        return wanted;
    }

    int retryCount() const { return retryCount_; }
    void setRetryCount(int n) { retryCount_ = n; }
    int redirectCount() const { return redirectCount_; }

private:
    enum class Finish { Immediate, Deferred, DeferredWanted };

    Phase phase_ = Phase::Idle;
    Finish finish_ = Finish::Immediate;
    std::atomic<int> retryCount_{0};
    std::atomic<int> redirectCount_{0};
};

}  // namespace common::http
