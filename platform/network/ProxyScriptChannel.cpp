// Our side: the channel, which asks its thread's own evaluator without blocking and is answered
// through the thread's run loop.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "platform/foundation/RunLoop.h"
#include "platform/network/ProxyScript.h"
#include "platform/network/ProxyScriptEvaluatorStart.h"
#include "platform/network/ProxyScriptWire.h"

namespace platform::net {

using proxy_script::Deadline;
using proxy_script::deadlineAfter;

namespace {

// Counts restartAllForTesting calls: a channel started under an older count restarts.
std::atomic<unsigned> proxyScriptChannelRestarts{0};

}  // namespace

// The channel's evaluator and the questions open on it.
class ProxyScriptChannel::Asker {
public:
    explicit Asker(RunLoop& loop) : loop_(&loop) {}
    ~Asker();
    void evaluate(ScriptText script, const Url& url, Callback callback);

private:
    bool start();
    void stop();
    void failAll();
    void abandonPastDeadline(Deadline now);
    void noteLoadEnded(std::string_view notLoadedBecause);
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
        Callback callback;  // none once the question gave up (its answer is still to come)
        double seconds;     // its deadline's length
        Deadline deadline;  // none (max) while the evaluator has not greeted
    };
    // A script text sent whose load report has not come yet. Once the answers before it have
    // come, the evaluator is loading it: from `began`, waited for until `deadline`, past the
    // deadlines of the questions behind it.
    struct Load {
        ScriptText script;
        double seconds;        // the deadline's length of the question that carried it
        size_t answersBefore;  // still to come
        Deadline began = Deadline::max();
        Deadline deadline = Deadline::max();
    };
    const Question* firstOpen() const;
    void addLoad(ScriptText script, double seconds);
    bool loading() const;
    bool timeLoad();
    void answerCame();

    RunLoop* const loop_;
    proxy_script::EvaluatorProcess process_;
    unsigned starts_ = 0;  // evaluators started: a step that sees it change stops
    bool greeted_ = false;
    Deadline startDeadline_;
    RunLoop::SourceId source_ = 0;
    bool watchingWritable_ = false;
    RunLoop::PerformId deadlineTimer_ = 0;
    // When the deadline timer fires: never after the oldest open question's deadline.
    Deadline deadlineTimerAt_;
    std::deque<Question> questions_;
    std::deque<Load> loads_;  // in the order sent
    proxy_script::Outbox outbox_;
    std::string received_;
    // The last answer text and its entries: a script mostly answers the same text, and parsing
    // depends on the text alone.
    std::string lastAnswer_;
    std::vector<ProxyEntry> lastEntries_;
    ScriptText loadedScript_;  // what the evaluator holds: sent once, then asked by reference
    unsigned restarts_ = 0;    // the restartAllForTesting count this evaluator was started under
};

ProxyScriptChannel::ProxyScriptChannel(RunLoop& loop) : asker_(std::make_unique<Asker>(loop)) {}

ProxyScriptChannel::~ProxyScriptChannel() = default;

// The thread's run loop is made first, so that it is destroyed after the channel, which takes
// its source and timer off it as the thread ends.
ProxyScriptChannel& ProxyScriptChannel::forCurrentThread() {
    RunLoop& loop = RunLoop::current();
    thread_local ProxyScriptChannel channel(loop);
    return channel;
}

void ProxyScriptChannel::restartAllForTesting() { proxyScriptChannelRestarts.fetch_add(1); }

void ProxyScriptChannel::evaluate(const std::string& script, const Url& url, Callback callback) {
    evaluate(std::make_shared<const std::string>(script), url, std::move(callback));
}

void ProxyScriptChannel::evaluate(ScriptText script, const Url& url, Callback callback) {
    asker_->evaluate(std::move(script), url, std::move(callback));
}

ProxyScriptChannel::Asker::~Asker() {
    if (source_) loop_->removeFdSource(source_);
    if (deadlineTimer_) loop_->cancelPerform(deadlineTimer_);
}

// The evaluator starts meanwhile: questions wait for its greeting, kStartSeconds at most.
bool ProxyScriptChannel::Asker::start() {
    restarts_ = proxyScriptChannelRestarts.load();
    process_ = proxy_script::EvaluatorProcess::spawn();
    if (!process_.running()) return false;
    ++starts_;
    greeted_ = false;
    startDeadline_ = deadlineAfter(ProxyScriptEvaluator::kStartSeconds);
    loadedScript_.reset();
    loads_.clear();
    received_.clear();
    outbox_.clear();
    watchingWritable_ = false;
    source_ = loop_->addFdSource(process_.socket(), POLLIN, [this](short revents) { onEvents(revents); });
    armDeadline();
    return true;
}

void ProxyScriptChannel::Asker::stop() {
    if (source_) loop_->removeFdSource(source_);
    source_ = 0;
    if (deadlineTimer_) loop_->cancelPerform(deadlineTimer_);
    deadlineTimer_ = 0;
    outbox_.clear();
    loads_.clear();
    process_ = proxy_script::EvaluatorProcess();
}

void ProxyScriptChannel::Asker::failAll() {
    std::deque<Question> open;
    open.swap(questions_);
    for (auto& q : open)
        if (q.callback) q.callback(std::nullopt);
}

// While a script loads: the questions past their deadlines give up (the evaluator goes on
// loading, their answers still to come), the others wait on.
void ProxyScriptChannel::Asker::abandonPastDeadline(Deadline now) {
    std::vector<Callback> late;
    for (Question& q : questions_)
        if (q.callback && q.deadline <= now) late.push_back(std::exchange(q.callback, nullptr));
    armDeadline();
    for (Callback& callback : late) callback(std::nullopt);
}

const ProxyScriptChannel::Asker::Question* ProxyScriptChannel::Asker::firstOpen() const {
    for (const Question& q : questions_)
        if (q.callback) return &q;
    return nullptr;
}

void ProxyScriptChannel::Asker::answerCame() {
    for (Load& load : loads_)
        if (load.answersBefore > 0) --load.answersBefore;
    if (timeLoad()) armDeadline();
}

// Loaded after the questions open now have been answered.
void ProxyScriptChannel::Asker::addLoad(ScriptText script, double seconds) {
    loads_.push_back({std::move(script), seconds, questions_.size()});
    timeLoad();
}

// The evaluator has greeted and answered every question before the oldest load.
bool ProxyScriptChannel::Asker::loading() const {
    return greeted_ && !loads_.empty() && loads_.front().answersBefore == 0;
}

// A load is timed from when the evaluator comes to it; true when that is now.
bool ProxyScriptChannel::Asker::timeLoad() {
    if (!loading() || loads_.front().began != Deadline::max()) return false;
    Load& load = loads_.front();
    load.began = std::chrono::steady_clock::now();
    load.deadline = proxy_script::loadReportDeadline(load.seconds);
    return true;
}

// The oldest load's report came (an empty reason: it loaded), or it will not.
void ProxyScriptChannel::Asker::noteLoadEnded(std::string_view notLoadedBecause) {
    if (loads_.empty()) return;
    if (!notLoadedBecause.empty()) proxy_script::noteScriptNotLoaded(*loads_.front().script, notLoadedBecause);
    loads_.pop_front();
    timeLoad();
}

void ProxyScriptChannel::Asker::evaluate(ScriptText script, const Url& url, Callback callback) {
    if (process_.running() && restarts_ != proxyScriptChannelRestarts.load()) {
        stop();
        failAll();
    }
    if (!script || script->empty() || script->size() > ProxyScriptEvaluator::kMaxScriptBytes ||
        (!process_.running() && !start())) {
        callback(std::nullopt);
        return;
    }
    const double seconds = ProxyScriptEvaluator::shared().deadlineSeconds();
    // The evaluator keeps the last script: the text goes only when it changes.
    const bool held = proxy_script::holdsText(loadedScript_, script);
    proxy_script::QuestionFrame frame =
        proxy_script::questionFrame(held ? std::string_view() : std::string_view(*script), url, seconds);
    outbox_.add(std::move(frame.before));
    if (!held) outbox_.add(script);
    outbox_.add(std::move(frame.after));
    if (!held) addLoad(script, seconds);
    loadedScript_ = std::move(script);
    const Deadline deadline = greeted_ ? deadlineAfter(seconds) : Deadline::max();
    questions_.push_back({std::move(callback), seconds, deadline});
    if (greeted_ && (!deadlineTimer_ || deadline < deadlineTimerAt_)) armDeadline();
    sendQueued();
}

// Sends what the socket takes now and watches for room for the rest; false when the socket
// broke (the evaluator is then stopped and the open questions failed).
bool ProxyScriptChannel::Asker::sendQueued() {
    if (!outbox_.sendSome(process_.socket())) {
        onBroken();
        return false;
    }
    watchWritable(!outbox_.empty());
    return true;
}

void ProxyScriptChannel::Asker::watchWritable(bool watch) {
    if (watch == watchingWritable_) return;
    watchingWritable_ = watch;
    loop_->updateFdSource(source_, watch ? POLLIN | POLLOUT : POLLIN);
}

void ProxyScriptChannel::Asker::onEvents(short revents) {
    const unsigned evaluator = starts_;
    if ((revents & POLLOUT) && !sendQueued()) return;
    if (evaluator == starts_ && process_.running() && (revents & (POLLIN | POLLHUP | POLLERR))) onReadable();
}

// One timer for all open questions and loads (or the start), at the oldest one's deadline. An
// answer leaves it armed: when it fires early for a newer question it is armed again, which
// costs less than moving it on every answer.
void ProxyScriptChannel::Asker::armDeadline() {
    if (deadlineTimer_) loop_->cancelPerform(deadlineTimer_);
    deadlineTimer_ = 0;
    if (greeted_ && !loading() && !firstOpen()) return;
    deadlineTimerAt_ = nextDeadline();
    const double left =
        std::max(0.0, std::chrono::duration<double>(deadlineTimerAt_ - std::chrono::steady_clock::now()).count());
    deadlineTimer_ = loop_->performAfter(
        left, [this] { onDeadline(); }, RunLoop::kCommonModes);
}

Deadline ProxyScriptChannel::Asker::nextDeadline() const {
    if (!greeted_) return startDeadline_;
    Deadline next = loading() ? loads_.front().deadline : Deadline::max();
    if (const Question* q = firstOpen()) next = std::min(next, q->deadline);
    return next;
}

// Past the start's bound, or a load's: the evaluator is stopped. Past a question's deadline:
// while a script loads, the question gives up alone; otherwise the evaluator is stuck.
void ProxyScriptChannel::Asker::onDeadline() {
    deadlineTimer_ = 0;
    if (greeted_ && !loading() && !firstOpen()) return;
    const Deadline now = std::chrono::steady_clock::now();
    if (now < nextDeadline()) {
        armDeadline();
        return;
    }
    if (!greeted_) {
        proxy_script::noteStartFailure(proxy_script::noGreetingWithin(ProxyScriptEvaluator::kStartSeconds));
    } else if (loading() && now >= loads_.front().deadline) {
        noteLoadEnded(proxy_script::notLoadedWithin(proxy_script::scriptLoadSeconds()));
    } else if (loading()) {
        abandonPastDeadline(now);
        return;
    }
    stop();
    failAll();
}

// The socket broke: the evaluator ended (past a load's bound, or it crashed), or was never one.
void ProxyScriptChannel::Asker::onBroken() {
    if (!greeted_) {
        proxy_script::noteStartFailure(proxy_script::noGreeting("it closed its socket first"));
    } else if (loading()) {
        noteLoadEnded(proxy_script::whyLoadBroke(loads_.front().began));
    }
    stop();
    failAll();
}

void ProxyScriptChannel::Asker::onReadable() {
    char chunk[4096];
    const ssize_t n = ::recv(process_.socket(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        onBroken();
        return;
    }
    received_.append(chunk, static_cast<size_t>(n));
    if (!greeted_ && !takeGreeting()) return;
    settleAnswers();
}

// The evaluator's first bytes: once its greeting is whole, the questions asked while it
// started get their deadlines from now. False until then, or when it is no evaluator (then
// stopped, its questions failed).
bool ProxyScriptChannel::Asker::takeGreeting() {
    switch (proxy_script::greetingIn(received_)) {
        case proxy_script::Greeting::Incomplete: return false;
        case proxy_script::Greeting::Wrong:
            proxy_script::noteStartFailure(proxy_script::noGreeting("it wrote something else"));
            stop();
            failAll();
            return false;
        case proxy_script::Greeting::Complete: break;
    }
    received_.erase(0, proxy_script::kEvaluatorGreeting.size());
    greeted_ = true;
    for (Question& q : questions_) q.deadline = deadlineAfter(q.seconds);
    timeLoad();
    armDeadline();
    return true;
}

// Load reports and answers arrive in the order asked: each report settles the oldest load,
// each answer the oldest question (which may have given up already).
void ProxyScriptChannel::Asker::settleAnswers() {
    const unsigned evaluator = starts_;
    while (starts_ == evaluator && process_.running()) {
        size_t at = 0;
        std::string_view text;
        const proxy_script::FramedRead read = proxy_script::readFramed(received_, at, text);
        if (read == proxy_script::FramedRead::Incomplete) break;
        if (read == proxy_script::FramedRead::TooLong) {
            stop();
            failAll();
            return;
        }
        const proxy_script::Reply kind = proxy_script::replyKind(text);
        if (kind == proxy_script::Reply::Loaded || kind == proxy_script::Reply::NotLoaded) {
            noteLoadEnded(kind == proxy_script::Reply::NotLoaded ? text.substr(1) : std::string_view());
            received_.erase(0, at);
            armDeadline();
            continue;
        }
        std::optional<std::vector<ProxyEntry>> proxies;
        if (kind == proxy_script::Reply::Answer) proxies = entriesFor(text.substr(1));
        received_.erase(0, at);
        if (questions_.empty()) continue;
        Callback callback = std::move(questions_.front().callback);
        questions_.pop_front();
        answerCame();
        if (callback) callback(std::move(proxies));
    }
}

std::vector<ProxyEntry> ProxyScriptChannel::Asker::entriesFor(std::string_view answer) {
    if (answer != lastAnswer_) {
        lastAnswer_.assign(answer);
        lastEntries_ = ProxyScriptEvaluator::parseAnswer(lastAnswer_);
    }
    return lastEntries_;
}

}  // namespace platform::net
