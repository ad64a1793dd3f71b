#pragma once
// Proxy auto-configuration scripts. A script's FindProxyForURL(url, host) runs in a small
// evaluator process of ours (a JavaScript engine with the standard script functions and no
// other I/O), never in the caller's process: a script that loops or crashes costs only that
// process, which is killed after a deadline and started again on the next use. The evaluator
// is the running program started anew (/proc/self/exe) in an evaluator mode that takes over
// before main, its socket passed as descriptor 3: it inherits no lock, memory or other
// descriptor of ours, so threads of ours that hold a lock while it starts cannot stall it.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Handle.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/SystemProxySettings.h"
#include "platform/network/Url.h"

namespace platform::net {

class ProxyScriptEvaluator {
public:
    static ProxyScriptEvaluator& shared();

    // The answer of FindProxyForURL for the URL, e.g. "PROXY p:8080; DIRECT"; empty when the
    // script fails, throws, answers no text or runs past the deadline. Blocks the caller.
    std::optional<std::string> evaluate(const std::string& script, const Url& url);
    // The proxies the script chooses for the URL (DIRECT gives an empty list); empty on failure.
    std::optional<std::vector<ProxyEntry>> proxiesForURL(const std::string& script, const Url& url);

    // Longest a question may take (default 2 s), from when it is asked: a fresh evaluator's
    // start included. Read without waiting for an evaluation under way.
    void setDeadlineSeconds(double seconds);
    double deadlineSeconds() const;
    // Process id of the evaluator now running (0 when none), for tests.
    int evaluatorPidForTesting() const;
    // Stops the evaluator (the next question starts a fresh one) and puts the deadline back to
    // its default.
    void resetForTesting();

    // Parses a script's answer into entries, in order; unknown entries are skipped.
    static std::vector<ProxyEntry> parseAnswer(const std::string& answer);

private:
    ProxyScriptEvaluator() = default;
    bool startEvaluator() REQUIRES(lock_);
    void stopEvaluator() REQUIRES(lock_);

    // One evaluation at a time, for as long as it runs; guards the evaluator process and its
    // socket.
    mutable Mutex lock_;
    int pid_ GUARDED_BY(lock_) = 0;
    UniqueFd socket_ GUARDED_BY(lock_);
    static constexpr double kDefaultDeadlineSeconds = 2.0;
    // Not under lock_: the channel reads it while a blocking evaluation holds the lock.
    std::atomic<double> deadline_{kDefaultDeadlineSeconds};
};

// The same evaluation without blocking, for a thread whose run loop must keep turning (the
// HTTP client's network thread): questions go to an evaluator process of the thread's own and
// are answered through its run loop, in the order asked; the deadline (the shared evaluator's)
// kills a stuck evaluator and fails every question still open. One thread only.
class ProxyScriptChannel {
public:
    using Callback = std::function<void(std::optional<std::vector<ProxyEntry>> proxies)>;
    // A script's text, shared and never changed: asked again with the same text object, the
    // channel knows the evaluator holds it without comparing the texts.
    using ScriptText = std::shared_ptr<const std::string>;
    // The calling thread's channel, made on first use.
    static ProxyScriptChannel& forCurrentThread();
    // The callback runs on this thread: later, or at once when the question cannot be asked.
    void evaluate(ScriptText script, const Url& url, Callback callback);
    void evaluate(const std::string& script, const Url& url, Callback callback);
    ~ProxyScriptChannel();
    ProxyScriptChannel(const ProxyScriptChannel&) = delete;
    // Every thread's channel starts a fresh evaluator at its next question (failing what its
    // old one still had open).
    static void restartAllForTesting();
    ProxyScriptChannel& operator=(const ProxyScriptChannel&) = delete;

private:
    ProxyScriptChannel() = default;
    bool start();
    void stop();
    void failAll();
    void onReadable();
    std::vector<ProxyEntry> entriesFor(std::string_view answer);
    void onDeadline();
    void armDeadline();

    struct Question {
        Callback callback;
        std::chrono::steady_clock::time_point deadline;
    };
    RunLoop* loop_ = nullptr;
    int pid_ = 0;
    UniqueFd socket_;
    RunLoop::SourceId source_ = 0;
    RunLoop::PerformId deadlineTimer_ = 0;
    // When the deadline timer fires: never after the oldest open question's deadline.
    std::chrono::steady_clock::time_point deadlineTimerAt_;
    std::deque<Question> questions_;
    std::string received_;
    // The last answer text and its entries: a script mostly answers the same text, and parsing
    // depends on the text alone.
    std::string lastAnswer_;
    std::vector<ProxyEntry> lastEntries_;
    ScriptText loadedScript_;  // what the evaluator holds: sent once, then asked by reference
    unsigned restarts_ = 0;    // the restartAllForTesting count this evaluator was started under
};

}  // namespace platform::net
