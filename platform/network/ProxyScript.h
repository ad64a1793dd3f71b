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
// function of ProxyScriptEvaluatorStart.cpp (priority 101, before the program's own static objects and main)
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
// asker's thread takes it down with it; in a child made with fork(), which has no such thread,
// from the asking thread) and exits at once when our process had ended already; each script's
// load and each question's run are also bounded in the evaluator itself, so a script that
// never ends stops there even when nobody of ours is left to kill it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/network/SystemProxySettings.h"
#include "platform/network/Url.h"

namespace platform {
class RunLoop;
}

namespace platform::net {

// A script's text, shared and never changed: asked again with the same text object, an asker
// knows its evaluator holds it without comparing the texts. Sent from where it is, never copied.
using ProxyScriptText = std::shared_ptr<const std::string>;

// Each evaluator is sent a script's text once, by the first question about it; later questions
// about the same text carry only the address. A script is loaded under a bound of its own
// (kLoadSeconds): a question whose deadline comes while its script still loads is refused, and
// the evaluator, kept, goes on loading for the questions after it. A script that does not load
// (it does not compile, its top level throws or outlasts the bound) fails its questions, and
// the reason is logged once.
class ProxyScriptEvaluator {
public:
    using ScriptText = ProxyScriptText;
    // The longest script text an evaluator takes. A script known to be longer (by its declared
    // length or the bytes read so far) is refused at once by whoever reads it.
    static constexpr size_t kMaxScriptBytes = 16u << 20;
    // How long a fresh evaluator may take to start (until its greeting), apart from any
    // question's deadline: a loaded machine or a sanitizer build takes seconds.
    static constexpr double kStartSeconds = 20;
    // How long an evaluator may take to load a script, apart from any question's deadline: a
    // 16 MiB list of host rules loads in about 5 s on a loaded machine.
    static constexpr double kLoadSeconds = 30;

    static ProxyScriptEvaluator& shared();

    // The answer of FindProxyForURL for the URL, e.g. "PROXY p:8080; DIRECT"; empty when the
    // script fails, throws, answers no text, does not load, is longer than kMaxScriptBytes or
    // runs past the deadline. Blocks the caller. One question runs at a time: a question waits
    // for the one before it no longer than its own deadline, then is refused. Also in a child
    // made with fork(), whatever the parent's threads were doing.
    std::optional<std::string> evaluate(const ScriptText& script, const Url& url);
    std::optional<std::string> evaluate(const std::string& script, const Url& url);
    // The proxies the script chooses for the URL (DIRECT gives an empty list); empty on failure.
    std::optional<std::vector<ProxyEntry>> proxiesForURL(const ScriptText& script, const Url& url);
    std::optional<std::vector<ProxyEntry>> proxiesForURL(const std::string& script, const Url& url);

    // Longest a question may take (default 2 s), from when it is asked: the wait for a question
    // before it, the writing of the script and its load included. A fresh evaluator's start
    // (bounded by kStartSeconds) is not: a question asked while one starts, whichever question
    // started it, has its whole deadline from the evaluator's greeting. Read without waiting for
    // an evaluation under way.
    void setDeadlineSeconds(double seconds);
    double deadlineSeconds() const;
    // Process id of the evaluator now running (0 when none), for tests.
    int evaluatorPidForTesting() const;
    // Bytes the blocking questions have written to their evaluators so far.
    uint64_t bytesWrittenForTesting() const;
    // Every evaluator's script load (the channels' too) is bounded by `seconds` in place of
    // kLoadSeconds, until resetForTesting.
    static void setLoadSecondsForTesting(double seconds);
    // Stops the evaluator (the next question starts a fresh one) once no question runs, puts the
    // deadline, the load bound and the evaluator's program back to their defaults, and logs the
    // next start failure and script that does not load again.
    void resetForTesting();
    // Evaluators (the channels' too) start from `path` in place of this program, so that a test
    // can start one that is not an evaluator; empty: this program again.
    static void setEvaluatorProgramForTesting(const std::string& path);

    // Parses a script's answer into entries, in order; unknown entries are skipped.
    static std::vector<ProxyEntry> parseAnswer(const std::string& answer);

    ~ProxyScriptEvaluator();  // never run: the shared one lasts as long as the process
    ProxyScriptEvaluator(const ProxyScriptEvaluator&) = delete;
    ProxyScriptEvaluator& operator=(const ProxyScriptEvaluator&) = delete;

private:
    class Asker;
    ProxyScriptEvaluator();

    const std::unique_ptr<Asker> asker_;
    static constexpr double kDefaultDeadlineSeconds = 2.0;
    // Not under the asker's lock: the channel reads it while a blocking evaluation runs.
    std::atomic<double> deadline_{kDefaultDeadlineSeconds};
};

// The same evaluation without blocking, for a thread whose run loop must keep turning (the
// HTTP client's network thread): questions go to an evaluator process of the thread's own and
// are answered through its run loop, in the order asked. A question's text goes as the socket
// takes it, whatever its length up to kMaxScriptBytes. Its deadline (the shared evaluator's)
// counts from when it is asked, or from the greeting of an evaluator that was starting then;
// a question past its deadline while its script loads is failed alone (the evaluator goes on
// loading); otherwise a question past its deadline, a start past kStartSeconds or a load past
// its bound kills the evaluator and fails every question still open. One thread only.
class ProxyScriptChannel {
public:
    using Callback = std::function<void(std::optional<std::vector<ProxyEntry>> proxies)>;
    using ScriptText = ProxyScriptText;
    // The calling thread's channel, made on first use (after the thread's run loop, which
    // therefore outlives it).
    static ProxyScriptChannel& forCurrentThread();
    // The callback runs on this thread: later, or at once when the question cannot be asked.
    void evaluate(ScriptText script, const Url& url, Callback callback);
    void evaluate(const std::string& script, const Url& url, Callback callback);
    ~ProxyScriptChannel();
    ProxyScriptChannel(const ProxyScriptChannel&) = delete;
    ProxyScriptChannel& operator=(const ProxyScriptChannel&) = delete;
    // Every thread's channel starts a fresh evaluator at its next question (failing what its
    // old one still had open).
    static void restartAllForTesting();

private:
    class Asker;
    explicit ProxyScriptChannel(RunLoop& loop);

    const std::unique_ptr<Asker> asker_;
};

}  // namespace platform::net
