#pragma once
// Proxy auto-configuration scripts. A script's FindProxyForURL(url, host) runs in a small
// evaluator process of ours (a JavaScript engine with the standard script functions and no
// other I/O), never in the caller's process: a script that loops or crashes costs only that
// process, which is killed after a deadline and started again on the next use.
//
// How the evaluator starts, and what that relies on: it is the running program started anew
// with posix_spawn from /proc/self/exe with the arguments "tvapp-proxy-script-evaluator
// --proxy-script-evaluator <our pid>", its socket as descriptor 3, standard input and output
// on /dev/null and our standard error (where a sanitizer or a crash reports). A constructor
// function of ProxyScript.cpp (priority 101, before the program's own static objects and main)
// sees those arguments and runs the evaluator instead: the C library must pass argc, argv and
// envp to ELF constructor functions (glibc does), and /proc must be mounted with
// /proc/self/exe this program (not so for a program run through the dynamic loader,
// "ld.so ./program", where it names the loader). A new program image inherits no lock, memory
// or other descriptor of ours, so threads of ours that hold a lock while it starts cannot stall
// it. The evaluator greets first (a short fixed text on its socket), so a child that is not an
// evaluator is known at once; a start that fails (posix_spawn refused, no greeting within
// kStartSeconds) fails its questions, and the first such failure is logged with its reason.
//
// The evaluator ends with us: it asks for SIGKILL when the thread that started it ends
// (PR_SET_PDEATHSIG: a channel's evaluator ends with the channel's thread; the shared blocking
// evaluator is started from a thread of its own that lasts as long as the process, so no
// asker's thread takes it down with it) and exits at once when our process had ended already;
// each question also runs under its deadline in the evaluator itself, so a script that never
// ends stops there even when nobody of ours is left to kill it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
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

// An evaluator process of ours and our end of its socket; killed and reaped when dropped or
// replaced. Empty when none runs.
class ProxyScriptProcess {
public:
    ProxyScriptProcess() = default;
    // Starts one; empty when posix_spawn fails (the reason logged, the first time). Whether the
    // child is an evaluator shows in its greeting, which its owner waits for.
    static ProxyScriptProcess spawn();
    ~ProxyScriptProcess();
    ProxyScriptProcess(ProxyScriptProcess&& other) noexcept;
    ProxyScriptProcess& operator=(ProxyScriptProcess&& other) noexcept;
    ProxyScriptProcess(const ProxyScriptProcess&) = delete;
    ProxyScriptProcess& operator=(const ProxyScriptProcess&) = delete;

    bool running() const { return pid_ > 0; }
    int pid() const { return pid_; }
    int socket() const { return socket_.get(); }
    // False when none runs or it has ended (then reaped, and the handle empty): the thread of
    // ours that started it ended, or the script crashed it.
    bool alive();

private:
    void kill();
    int pid_ = 0;
    UniqueFd socket_;
};

// Bytes an evaluator has not taken yet, in order: small framing pieces of our own and script
// texts, sent from where they are, never copied.
class ProxyScriptOutbox {
public:
    void add(std::string bytes);
    // A text held here until it has gone.
    void add(std::shared_ptr<const std::string> text);
    // Bytes the caller keeps, unchanged, until they have gone or the outbox is cleared.
    void addBorrowed(std::string_view bytes);
    bool empty() const { return pieces_.empty(); }
    void clear();
    // Sends what the socket takes now, without waiting; false when the socket is broken.
    bool sendSome(int fd);

private:
    struct Piece {
        std::string own;                          // framing of ours; empty for the others
        std::shared_ptr<const std::string> held;  // keeps `text` alive, when it is a held text
        std::string_view text;                    // a held or borrowed text's bytes
        std::string_view bytes() const { return own.empty() ? text : std::string_view(own); }
    };
    std::deque<Piece> pieces_;
    size_t sentOfFirst_ = 0;
};

class ProxyScriptEvaluator {
public:
    // The longest script text an evaluator takes. A script known to be longer (by its declared
    // length or the bytes read so far) is refused at once by whoever reads it.
    static constexpr size_t kMaxScriptBytes = 16u << 20;
    // How long a fresh evaluator may take to start (until its greeting), apart from any
    // question's deadline: a loaded machine or a sanitizer build takes seconds.
    static constexpr double kStartSeconds = 20;

    static ProxyScriptEvaluator& shared();

    // The answer of FindProxyForURL for the URL, e.g. "PROXY p:8080; DIRECT"; empty when the
    // script fails, throws, answers no text, is longer than kMaxScriptBytes or runs past the
    // deadline. Blocks the caller. One question runs at a time: a question waits for the one
    // before it no longer than its own deadline, then is refused.
    std::optional<std::string> evaluate(const std::string& script, const Url& url);
    // The proxies the script chooses for the URL (DIRECT gives an empty list); empty on failure.
    std::optional<std::vector<ProxyEntry>> proxiesForURL(const std::string& script, const Url& url);

    // Longest a question may take (default 2 s), from when it is asked: the wait for a question
    // before it and the writing of the script included; a fresh evaluator's start (bounded by
    // kStartSeconds) is not. Read without waiting for an evaluation under way.
    void setDeadlineSeconds(double seconds);
    double deadlineSeconds() const;
    // Process id of the evaluator now running (0 when none), for tests.
    int evaluatorPidForTesting() const;
    // Stops the evaluator (the next question starts a fresh one) once no question runs, puts the
    // deadline back to its default and the evaluator's program back to this one, and logs the
    // next start failure again.
    void resetForTesting();
    // Evaluators (the channels' too) start from `path` in place of this program, so that a test
    // can start one that is not an evaluator; empty: this program again.
    static void setEvaluatorProgramForTesting(const std::string& path);

    // Parses a script's answer into entries, in order; unknown entries are skipped.
    static std::vector<ProxyEntry> parseAnswer(const std::string& answer);

private:
    using Deadline = std::chrono::steady_clock::time_point;
    ProxyScriptEvaluator() = default;
    // The evaluator for one question, taken from the last question once it has given it back;
    // empty when the deadline comes first.
    std::optional<ProxyScriptProcess> take(Deadline deadline);
    void giveBack(ProxyScriptProcess process);
    // Asks with the evaluator taken (starting one when none runs), which it drops when stuck.
    std::optional<std::string> askWith(ProxyScriptProcess& process, const std::string& script, const Url& url,
                                       double seconds, Deadline deadline);
    ProxyScriptProcess startEvaluator();

    mutable Mutex lock_;  // guards taken_ and process_
    // Notified when a question gives the evaluator back.
    std::condition_variable givenBack_;
    // A question holds the evaluator (process_ is empty meanwhile).
    bool taken_ GUARDED_BY(lock_) = false;
    ProxyScriptProcess process_ GUARDED_BY(lock_);
    // The evaluator's process id, kept apart so that tests read it while a question runs.
    std::atomic<int> pid_{0};
    static constexpr double kDefaultDeadlineSeconds = 2.0;
    // Not under lock_: the channel reads it while a blocking evaluation runs.
    std::atomic<double> deadline_{kDefaultDeadlineSeconds};
};

// The same evaluation without blocking, for a thread whose run loop must keep turning (the
// HTTP client's network thread): questions go to an evaluator process of the thread's own and
// are answered through its run loop, in the order asked. A question's text goes as the socket
// takes it, whatever its length up to kMaxScriptBytes. Its deadline (the shared evaluator's)
// counts from when it is asked, or from the greeting of an evaluator that was starting then;
// a question past its deadline, or a start past kStartSeconds, kills the evaluator and fails
// every question still open. One thread only.
class ProxyScriptChannel {
public:
    using Callback = std::function<void(std::optional<std::vector<ProxyEntry>> proxies)>;
    // A script's text, shared and never changed: asked again with the same text object, the
    // channel knows the evaluator holds it without comparing the texts. Sent from where it is,
    // never copied.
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
    using Deadline = std::chrono::steady_clock::time_point;
    ProxyScriptChannel() = default;
    bool start();
    void stop();
    void failAll();
    void onEvents(short revents);
    void onReadable();
    void onBroken();
    bool takeGreeting();
    void settleAnswers();
    bool sendQueued();
    void watchWritable(bool watch);
    std::vector<ProxyEntry> entriesFor(std::string_view answer);
    void onDeadline();
    void armDeadline();
    Deadline nextDeadline() const;

    struct Question {
        Callback callback;
        double seconds;     // its deadline's length
        Deadline deadline;  // none (max) while the evaluator has not greeted
    };
    RunLoop* loop_ = nullptr;
    ProxyScriptProcess process_;
    unsigned starts_ = 0;  // evaluators started: a step that sees it change stops
    bool greeted_ = false;
    Deadline startDeadline_;
    RunLoop::SourceId source_ = 0;
    bool watchingWritable_ = false;
    RunLoop::PerformId deadlineTimer_ = 0;
    // When the deadline timer fires: never after the oldest open question's deadline.
    Deadline deadlineTimerAt_;
    std::deque<Question> questions_;
    ProxyScriptOutbox outbox_;
    std::string received_;
    // The last answer text and its entries: a script mostly answers the same text, and parsing
    // depends on the text alone.
    std::string lastAnswer_;
    std::vector<ProxyEntry> lastEntries_;
    ScriptText loadedScript_;  // what the evaluator holds: sent once, then asked by reference
    unsigned restarts_ = 0;    // the restartAllForTesting count this evaluator was started under
};

}  // namespace platform::net
