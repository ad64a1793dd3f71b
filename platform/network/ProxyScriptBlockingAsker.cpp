// Our side: the blocking asker (ProxyScriptEvaluator). The shared evaluator serves one question
// at a time, its asker waiting for the answer; the other askers wait their turn.
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <new>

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

namespace {

using Clock = std::chrono::steady_clock;

Clock::duration lengthOf(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(proxy_script::clockableSeconds(seconds)));
}

}  // namespace

// Named, not anonymous: the asker's class, declared in the header, holds it (a unity build
// would warn of a member whose type has internal linkage).
namespace blocking_asker {

// The shared evaluator as its askers know it: what it was sent, and what it still owes.
struct Connection {
    EvaluatorProcess process;
    ProxyScriptText script;  // the text sent to it last, or an equal one asked about since
    // Its load report has not come yet: the load began (about) then, and is waited for until
    // loadDeadline, past any question's deadline.
    bool loading = false;
    Deadline loadSentAt;
    Deadline loadDeadline;
    unsigned owed = 0;     // answers still to come for questions that gave up waiting
    std::string received;  // what came from it and is not taken yet
};

}  // namespace blocking_asker

using blocking_asker::Connection;

namespace {

// A fresh evaluator for the shared asker, not yet greeted. It ends with the thread that starts
// it, and it serves every thread: it is started from a thread that lasts as long as the
// process, never from the asker's, whose end would take it down under another thread's
// question. A child made with fork() has only the thread that forked, none of its parent's
// starter: it starts its evaluators from the asking thread.
EvaluatorProcess spawnSharedEvaluator() {
    struct Starter {
        pid_t process;
        ThreadRef thread;
    };
    static NoDestructor<Starter> starter(Starter{::getpid(), Thread::start("proxy script evaluator starter")});
    if (starter->process != ::getpid()) return EvaluatorProcess::spawn();
    EvaluatorProcess process;
    starter->thread->runLoop().performAndWait([&process] { process = EvaluatorProcess::spawn(); });
    return process;
}

// A fresh evaluator, once it has greeted within kStartSeconds; empty otherwise (the reason
// logged, the first time).
EvaluatorProcess startSharedEvaluator() {
    EvaluatorProcess process = spawnSharedEvaluator();
    if (!process.running()) return process;
    const Deadline deadline = deadlineAfter(ProxyScriptEvaluator::kStartSeconds);
    std::string greeting;
    if (!proxy_script::readBefore(process.socket(), proxy_script::kEvaluatorGreeting.size(), greeting, deadline)) {
        const bool timedOut = Clock::now() >= deadline;
        proxy_script::noteStartFailure(timedOut ? proxy_script::noGreetingWithin(ProxyScriptEvaluator::kStartSeconds)
                                                : proxy_script::noGreeting("it closed its socket first"));
        return {};
    }
    if (proxy_script::greetingIn(greeting) != proxy_script::Greeting::Complete) {
        proxy_script::noteStartFailure(proxy_script::noGreeting("it wrote something else"));
        return {};
    }
    return process;
}

}  // namespace

// The shared evaluator, taken by one question at a time.
class ProxyScriptEvaluator::Asker {
public:
    Asker();
    std::optional<std::string> ask(const ScriptText& script, const Url& url, double seconds);
    int pid() const { return pid_.load(); }
    uint64_t bytesWritten() const { return bytesWritten_.load(); }
    // Stops the evaluator once no question holds it.
    void stop();

private:
    // The evaluator for one question, and the question's deadline.
    struct Turn {
        Connection connection;
        Deadline deadline;
    };
    // The evaluator, once the questions before have given it back; none when the deadline comes
    // first.
    std::optional<Turn> take(Clock::time_point askedAt, double seconds);
    void giveBack(Connection connection);
    // Starts a fresh evaluator in place of `c`; the deadline then counts from its greeting.
    bool start(Connection& c, double seconds, Deadline& deadline);
    void setStarting(bool starting, bool greeted);
    std::optional<std::string> askOn(Connection& c, const ScriptText& script, const Url& url, double seconds,
                                     Deadline deadline);
    std::optional<std::string> awaitAnswer(Connection& c, Deadline deadline);
    void loadEnded(Connection& c, std::string_view notLoadedBecause);
    void drop(Connection& c);

    // The shared asker, made once, which the fork handlers keep whole.
    static inline Asker* forked_ = nullptr;
    static void beforeFork() NO_THREAD_SAFETY_ANALYSIS;
    static void afterForkInParent() NO_THREAD_SAFETY_ANALYSIS;
    static void afterForkInChild() NO_THREAD_SAFETY_ANALYSIS;

    mutable Mutex lock_;  // guards taken_, connection_, starting_, startDeadline_ and greetedAt_
    // Notified when a question gives the evaluator back, and when a start begins or ends.
    std::condition_variable changed_;
    // A question holds the evaluator (connection_ is empty meanwhile).
    bool taken_ GUARDED_BY(lock_) = false;
    Connection connection_ GUARDED_BY(lock_);
    // The question that holds it starts a fresh evaluator, until startDeadline_ at most.
    bool starting_ GUARDED_BY(lock_) = false;
    Deadline startDeadline_ GUARDED_BY(lock_);
    // When the last fresh evaluator greeted: the questions that waited meanwhile count from then.
    Deadline greetedAt_ GUARDED_BY(lock_);
    // The evaluator's process id, kept apart so that tests read it while a question runs.
    std::atomic<int> pid_{0};
    std::atomic<uint64_t> bytesWritten_{0};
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

uint64_t ProxyScriptEvaluator::bytesWrittenForTesting() const { return asker_->bytesWritten(); }

void ProxyScriptEvaluator::setLoadSecondsForTesting(double seconds) { proxy_script::setScriptLoadSeconds(seconds); }

void ProxyScriptEvaluator::resetForTesting() {
    setEvaluatorProgramForTesting("");
    proxy_script::forgetStartFailureForTesting();
    proxy_script::forgetScriptNotLoadedForTesting();
    asker_->stop();
    deadline_.store(kDefaultDeadlineSeconds);
    proxy_script::setScriptLoadSeconds(kLoadSeconds);
}

void ProxyScriptEvaluator::setEvaluatorProgramForTesting(const std::string& path) {
    proxy_script::setEvaluatorProgram(path);
}

std::optional<std::string> ProxyScriptEvaluator::evaluate(const ScriptText& script, const Url& url) {
    return asker_->ask(script, url, deadline_.load());
}

std::optional<std::string> ProxyScriptEvaluator::evaluate(const std::string& script, const Url& url) {
    return evaluate(std::make_shared<const std::string>(script), url);
}

std::optional<std::vector<ProxyEntry>> ProxyScriptEvaluator::proxiesForURL(const ScriptText& script, const Url& url) {
    auto answer = evaluate(script, url);
    if (!answer) return std::nullopt;
    return parseAnswer(*answer);
}

std::optional<std::vector<ProxyEntry>> ProxyScriptEvaluator::proxiesForURL(const std::string& script, const Url& url) {
    return proxiesForURL(std::make_shared<const std::string>(script), url);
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

// ---- the asker ----

ProxyScriptEvaluator::Asker::Asker() {
    forked_ = this;
    ::pthread_atfork(&beforeFork, &afterForkInParent, &afterForkInChild);
}

// The lock is held across fork(), so that the child's copy is whole and free.
void ProxyScriptEvaluator::Asker::beforeFork() { forked_->lock_.lock(); }

void ProxyScriptEvaluator::Asker::afterForkInParent() { forked_->lock_.unlock(); }

// The child has only the thread that forked. A question another thread held is gone with that
// thread; the evaluator is the parent's (its socket too: the child lets go of its copy without
// a signal to it), and no thread of the child waits for anything.
void ProxyScriptEvaluator::Asker::afterForkInChild() {
    Asker& a = *forked_;
    a.connection_.process.disown();
    a.connection_ = Connection();
    a.taken_ = false;
    a.starting_ = false;
    a.pid_.store(0);
    // The parent's waiters may be on record in the condition: the child's starts afresh (they
    // are not in the child, and destroying it would wait for them).
    new (&a.changed_) std::condition_variable();
    a.lock_.unlock();
}

void ProxyScriptEvaluator::Asker::stop() {
    Connection stopped;
    MutexLock lock(lock_);
    lock.wait(changed_, [this]() REQUIRES(lock_) { return !taken_; });
    stopped = std::move(connection_);
    pid_.store(0);
}

std::optional<std::string> ProxyScriptEvaluator::Asker::ask(const ScriptText& script, const Url& url, double seconds) {
    const Clock::time_point askedAt = Clock::now();
    if (!script || script->empty() || script->size() > kMaxScriptBytes) return std::nullopt;
    std::optional<Turn> turn = take(askedAt, seconds);
    if (!turn) return std::nullopt;  // the questions before it held the evaluator past the deadline
    Connection& c = turn->connection;
    const ScopeExit giveItBack([&] { giveBack(std::move(c)); });
    // One load at a time: a changed script while the last one still loads goes to a fresh
    // evaluator.
    if (c.loading && !proxy_script::holdsText(c.script, script)) drop(c);
    if (!c.process.alive() && !start(c, seconds, turn->deadline)) return std::nullopt;
    return askOn(c, script, url, seconds, turn->deadline);
}

std::optional<ProxyScriptEvaluator::Asker::Turn> ProxyScriptEvaluator::Asker::take(Clock::time_point askedAt,
                                                                                   double seconds) {
    MutexLock lock(lock_);
    // A start that ends while the question waits gives it its whole length from the greeting,
    // as it gives the question that started it.
    auto deadline = [&]() REQUIRES(lock_) { return std::max(askedAt, greetedAt_) + lengthOf(seconds); };
    while (taken_) {
        const Deadline until = starting_ ? std::max(deadline(), startDeadline_) : deadline();
        if (Clock::now() >= until) return std::nullopt;
        const bool wasStarting = starting_;
        lock.waitUntil(changed_, until, [&]() REQUIRES(lock_) { return !taken_ || starting_ != wasStarting; });
    }
    taken_ = true;
    return Turn{std::move(connection_), deadline()};
}

void ProxyScriptEvaluator::Asker::giveBack(Connection connection) {
    {
        MutexLock lock(lock_);
        TVAPP_DCHECK(taken_);
        connection_ = std::move(connection);
        taken_ = false;
    }
    changed_.notify_one();
}

bool ProxyScriptEvaluator::Asker::start(Connection& c, double seconds, Deadline& deadline) {
    drop(c);
    setStarting(true, false);
    c.process = startSharedEvaluator();
    const Deadline greeted = Clock::now();
    setStarting(false, c.process.running());
    pid_.store(c.process.pid());
    if (!c.process.running()) return false;
    deadline = std::max(deadline, greeted + lengthOf(seconds));
    return true;
}

// Tells the questions waiting meanwhile, whose deadlines depend on it.
void ProxyScriptEvaluator::Asker::setStarting(bool starting, bool greeted) {
    {
        MutexLock lock(lock_);
        starting_ = starting;
        if (starting) startDeadline_ = deadlineAfter(kStartSeconds);
        if (greeted) greetedAt_ = Clock::now();
    }
    changed_.notify_all();
}

// The text goes only to an evaluator that does not hold it; the question waits for the answer.
std::optional<std::string> ProxyScriptEvaluator::Asker::askOn(Connection& c, const ScriptText& script, const Url& url,
                                                              double seconds, Deadline deadline) {
    const bool withText = !proxy_script::holdsText(c.script, script);
    const std::string_view text = withText ? std::string_view(*script) : std::string_view();
    proxy_script::QuestionFrame frame = proxy_script::questionFrame(text, url, seconds);
    const size_t bytes = frame.size(text);
    proxy_script::Outbox question;
    question.add(std::move(frame.before));
    if (withText) question.add(script);
    question.add(std::move(frame.after));
    if (withText) {
        c.script = script;
        c.loading = true;
        c.loadSentAt = Clock::now();
        c.loadDeadline = proxy_script::loadReportDeadline(seconds);
    }
    if (!proxy_script::sendBefore(c.process.socket(), question, deadline)) {
        drop(c);  // stuck or gone, and a question cut short: the next question gets a fresh one
        return std::nullopt;
    }
    bytesWritten_.fetch_add(bytes);
    return awaitAnswer(c, deadline);
}

// Takes what the evaluator writes until this question's answer: the answers it owed before,
// its load report. A question whose deadline comes while its script still loads gives up and
// leaves the evaluator loading; one stuck otherwise drops it.
std::optional<std::string> ProxyScriptEvaluator::Asker::awaitAnswer(Connection& c, Deadline deadline) {
    std::string text;
    for (;;) {
        switch (proxy_script::receiveTextBefore(c.process.socket(), c.received, text, deadline)) {
            case proxy_script::Received::TimedOut:
                if (c.loading && Clock::now() < c.loadDeadline) {
                    ++c.owed;
                    return std::nullopt;
                }
                [[fallthrough]];
            case proxy_script::Received::Broken:
                if (c.loading) loadEnded(c, proxy_script::whyLoadBroke(c.loadSentAt));
                drop(c);
                return std::nullopt;
            case proxy_script::Received::Text: break;
        }
        switch (proxy_script::replyKind(text)) {
            case proxy_script::Reply::Loaded: loadEnded(c, {}); continue;
            case proxy_script::Reply::NotLoaded: loadEnded(c, std::string_view(text).substr(1)); continue;
            case proxy_script::Reply::Answer:
            case proxy_script::Reply::NoAnswer: break;
        }
        if (c.owed > 0) {
            --c.owed;
            continue;
        }
        if (proxy_script::replyKind(text) != proxy_script::Reply::Answer) return std::nullopt;
        return text.substr(1);
    }
}

// An empty reason: it loaded.
void ProxyScriptEvaluator::Asker::loadEnded(Connection& c, std::string_view notLoadedBecause) {
    c.loading = false;
    if (!notLoadedBecause.empty()) proxy_script::noteScriptNotLoaded(*c.script, notLoadedBecause);
}

void ProxyScriptEvaluator::Asker::drop(Connection& c) {
    c = Connection();
    pid_.store(0);
}

}  // namespace platform::net
