// Our side: the blocking asker (ProxyScriptEvaluator), one question at a time on the shared
// evaluator, the caller waiting for its answer.
#include <condition_variable>

#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Utf.h"
#include "platform/network/ProxyScript.h"
#include "platform/network/ProxyScriptEvaluatorStart.h"
#include "platform/network/ProxyScriptWire.h"

namespace platform::net {

using proxy_script::Deadline;
using proxy_script::deadlineAfter;
using proxy_script::EvaluatorProcess;

// The shared evaluator, taken by one question at a time.
class ProxyScriptEvaluator::Asker {
public:
    // Asks with the evaluator taken (starting one when none runs), which it drops when stuck.
    std::optional<std::string> ask(const std::string& script, const Url& url, double seconds);
    int pid() const { return pid_.load(); }
    // Stops the evaluator once no question holds it.
    void stop();

private:
    // The evaluator for one question, taken from the last question once it has given it back;
    // empty when the deadline comes first.
    std::optional<EvaluatorProcess> take(Deadline deadline);
    void giveBack(EvaluatorProcess process);
    std::optional<std::string> askWith(EvaluatorProcess& process, const std::string& script, const Url& url,
                                       double seconds, Deadline deadline);
    EvaluatorProcess startEvaluator();

    mutable Mutex lock_;  // guards taken_ and process_
    // Notified when a question gives the evaluator back.
    std::condition_variable givenBack_;
    // A question holds the evaluator (process_ is empty meanwhile).
    bool taken_ GUARDED_BY(lock_) = false;
    EvaluatorProcess process_ GUARDED_BY(lock_);
    // The evaluator's process id, kept apart so that tests read it while a question runs.
    std::atomic<int> pid_{0};
};

ProxyScriptEvaluator::ProxyScriptEvaluator() : asker_(std::make_unique<Asker>()) {}

ProxyScriptEvaluator::~ProxyScriptEvaluator() = default;

ProxyScriptEvaluator& ProxyScriptEvaluator::shared() {
    static NoDestructor<ProxyScriptEvaluator> e(std::in_place, [] { return ProxyScriptEvaluator(); });
    return *e;
}

void ProxyScriptEvaluator::setDeadlineSeconds(double seconds) { deadline_.store(seconds); }

double ProxyScriptEvaluator::deadlineSeconds() const { return deadline_.load(); }

int ProxyScriptEvaluator::evaluatorPidForTesting() const { return asker_->pid(); }

void ProxyScriptEvaluator::resetForTesting() {
    setEvaluatorProgramForTesting("");
    proxy_script::forgetStartFailureForTesting();
    asker_->stop();
    deadline_.store(kDefaultDeadlineSeconds);
}

void ProxyScriptEvaluator::setEvaluatorProgramForTesting(const std::string& path) {
    proxy_script::setEvaluatorProgram(path);
}

std::optional<std::string> ProxyScriptEvaluator::evaluate(const std::string& script, const Url& url) {
    return asker_->ask(script, url, deadline_.load());
}

std::optional<std::vector<ProxyEntry>> ProxyScriptEvaluator::proxiesForURL(const std::string& script, const Url& url) {
    auto answer = evaluate(script, url);
    if (!answer) return std::nullopt;
    return parseAnswer(*answer);
}

std::vector<ProxyEntry> ProxyScriptEvaluator::parseAnswer(const std::string& answer) {
    std::vector<ProxyEntry> out;
    size_t start = 0;
    while (start < answer.size()) {
        size_t end = answer.find(';', start);
        std::string item = answer.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? answer.size() : end + 1;
        size_t b = item.find_first_not_of(" \t"), e = item.find_last_not_of(" \t");
        if (b == std::string::npos) continue;
        item = item.substr(b, e - b + 1);
        size_t space = item.find_first_of(" \t");
        const std::string kind = utf::asciiLower(item.substr(0, space));
        if (kind == "direct") break;
        if (space == std::string::npos) continue;
        const std::string where = item.substr(item.find_first_not_of(" \t", space));
        std::string scheme = kind == "proxy" || kind == "http" ? "http" : kind.rfind("socks", 0) == 0 ? "socks5" : "";
        if (scheme.empty()) continue;
        if (auto entry = SystemProxySettings::parseProxy(scheme.append("://").append(where))) out.push_back(*entry);
    }
    return out;
}

void ProxyScriptEvaluator::Asker::stop() {
    EvaluatorProcess stopped;
    MutexLock lock(lock_);
    lock.wait(givenBack_, [this]() REQUIRES(lock_) { return !taken_; });
    stopped = std::move(process_);
    pid_.store(0);
}

std::optional<std::string> ProxyScriptEvaluator::Asker::ask(const std::string& script, const Url& url, double seconds) {
    const Deadline deadline = deadlineAfter(seconds);
    if (script.empty() || script.size() > kMaxScriptBytes) return std::nullopt;
    std::optional<EvaluatorProcess> process = take(deadline);
    if (!process) return std::nullopt;  // the question before it held the evaluator past the deadline
    const ScopeExit giveItBack([&] { giveBack(std::move(*process)); });
    return askWith(*process, script, url, seconds, deadline);
}

std::optional<EvaluatorProcess> ProxyScriptEvaluator::Asker::take(Deadline deadline) {
    MutexLock lock(lock_);
    if (!lock.waitUntil(givenBack_, deadline, [this]() REQUIRES(lock_) { return !taken_; })) return std::nullopt;
    taken_ = true;
    return std::move(process_);
}

void ProxyScriptEvaluator::Asker::giveBack(EvaluatorProcess process) {
    {
        MutexLock lock(lock_);
        TVAPP_DCHECK(taken_);
        process_ = std::move(process);
        taken_ = false;
    }
    givenBack_.notify_one();
}

// A fresh evaluator, once it has greeted within kStartSeconds; empty otherwise (the reason
// logged, the first time).
EvaluatorProcess ProxyScriptEvaluator::Asker::startEvaluator() {
    // The evaluator ends with the thread that starts it, and the shared one serves every
    // thread: it is started from a thread that lasts as long as the process, never from the
    // asker's, whose end would take it down under another thread's question.
    static NoDestructor<ThreadRef> starter(Thread::start("proxy script evaluator starter"));
    EvaluatorProcess process;
    (*starter)->runLoop().performAndWait([&process] { process = EvaluatorProcess::spawn(); });
    if (!process.running()) return process;
    const Deadline deadline = deadlineAfter(kStartSeconds);
    std::string greeting;
    if (!proxy_script::readBefore(process.socket(), proxy_script::kEvaluatorGreeting.size(), greeting, deadline)) {
        const bool timedOut = std::chrono::steady_clock::now() >= deadline;
        proxy_script::noteStartFailure(timedOut ? proxy_script::noGreetingWithin(kStartSeconds)
                                                : proxy_script::noGreeting("it closed its socket first"));
        return {};
    }
    if (proxy_script::greetingIn(greeting) != proxy_script::Greeting::Complete) {
        proxy_script::noteStartFailure(proxy_script::noGreeting("it wrote something else"));
        return {};
    }
    return process;
}

std::optional<std::string> ProxyScriptEvaluator::Asker::askWith(EvaluatorProcess& process, const std::string& script,
                                                                const Url& url, double seconds, Deadline deadline) {
    if (!process.alive()) {
        // The start has a bound of its own: the question's deadline covers the question.
        const auto began = std::chrono::steady_clock::now();
        process = startEvaluator();
        pid_.store(process.pid());
        if (!process.running()) return std::nullopt;
        deadline += std::chrono::steady_clock::now() - began;
    }
    proxy_script::QuestionFrame frame = proxy_script::questionFrame(script, url, seconds);
    proxy_script::Outbox question;
    question.add(std::move(frame.before));
    question.addBorrowed(script);
    question.add(std::move(frame.after));
    std::string answer;
    if (!proxy_script::sendBefore(process.socket(), question, deadline) ||
        !proxy_script::readTextBefore(process.socket(), answer, deadline)) {
        // Stuck or gone: the next question gets a fresh evaluator.
        process = EvaluatorProcess();
        pid_.store(0);
        return std::nullopt;
    }
    if (answer.empty() || answer[0] != '\1') return std::nullopt;
    answer.erase(0, 1);
    return answer;
}

}  // namespace platform::net
