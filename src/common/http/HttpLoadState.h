#pragma once
// Where a request's load stands, and how often it was sent again: the load's state machine.
// Internal to the request's sources.
//
//   Idle --begin--> Loading --end--> Idle
//   Loading --beginReconnect--> Reconnecting --reconnected--> Idle --begin--> Loading
//   Loading --retryAfterTimeout--> (Loading again, one retry more)
//   Idle --awaitRedirectConfirmation--> AwaitingRedirectConfirmation --redirect/cancel--> Idle
//
// The phase is read and changed under the request's lock; the counts are read from any thread
// through the request's accessors.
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

    int retryCount() const { return retryCount_; }
    void setRetryCount(int n) { retryCount_ = n; }
    int redirectCount() const { return redirectCount_; }

private:
    Phase phase_ = Phase::Idle;
    std::atomic<int> retryCount_{0};
    std::atomic<int> redirectCount_{0};
};

}  // namespace common::http
