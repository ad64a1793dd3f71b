#include "platform/network/ProxyScriptEvaluatorMain.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/network/ProxyScriptEvaluatorFunctions.h"
#include "platform/network/ProxyScriptWire.h"

namespace platform::net::proxy_script {

namespace {

// A question as the evaluator reads it: views into its inbox.
struct EvaluatorQuestion {
    std::string_view script;  // empty: the script loaded before
    std::string_view url;
    std::string_view host;
    std::string_view runMilliseconds;   // decimal: how long its run may take
    std::string_view loadMilliseconds;  // decimal: how long its script's load may take
};

// The evaluator's side of the socket: questions read as they come, several in one read when
// they queue up, so that a question costs one wake-up and about one read rather than a read for
// each length and text. Waits in poll for input only: a blocking read is also woken each time
// the other side takes an answer, for nothing.
class EvaluatorInbox {
public:
    explicit EvaluatorInbox(int fd) : fd_(fd) {}

    // The next question, its views valid until the next call; false when the socket closes or a
    // text is too long.
    bool next(EvaluatorQuestion& q) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
        for (;;) {
            size_t at = 0;
            FramedRead read = FramedRead::Complete;
            for (std::string_view* text : {&q.script, &q.url, &q.host, &q.runMilliseconds, &q.loadMilliseconds}) {
                read = readFramed(buffer_, at, *text);
                if (read != FramedRead::Complete) break;
            }
            if (read == FramedRead::TooLong) return false;
            if (read == FramedRead::Complete) {
                consumed_ = at;
                return true;
            }
            if (!fill()) return false;
        }
    }

private:
    // Waits for input and appends what has come; false when the socket closed.
    bool fill() {
        char chunk[65536];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            const ssize_t r = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (r > 0) {
                buffer_.append(chunk, static_cast<size_t>(r));
                return true;
            }
            if (r == 0 || (errno != EAGAIN && errno != EINTR)) return false;
        }
    }

    int fd_;
    std::string buffer_;
    size_t consumed_ = 0;
};

// The evaluator's answers: it writes and waits, having nothing else to do meanwhile.
bool writeAnswer(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t r = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (r <= 0) {
            if (r < 0 && errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(r));
    }
    return true;
}

// A script's load, or a question's run, bounded in the evaluator itself: SIGALRM (at its
// default, set at the start) ends the process when it outlasts its limit, also when nobody of
// ours is left to kill it.
class TimeLimit {
public:
    explicit TimeLimit(unsigned milliseconds) { set(std::max(milliseconds, 1u)); }
    ~TimeLimit() { set(0); }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

private:
    static void set(unsigned milliseconds) {
        itimerval t{};
        t.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
        t.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
        ::setitimer(ITIMER_REAL, &t, nullptr);
    }
};

// Ends the evaluator with the thread of ours that started it; exits now when that thread is
// gone already (we were then reparented, before the request was made).
void endWithParent(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) _exit(0);
}

// The script a question carries, loaded under its own limit in place of the one before; the
// load report to write (the reason cut short: a script's top level may throw any text).
std::string loadScript(std::string_view text, unsigned limit, LoadedScript& script) {
    constexpr size_t kMostReasonBytes = 512;
    script = LoadedScript();
    std::string reason;
    {
        const TimeLimit bound(limit);
        script = LoadedScript::load(text, reason);
    }
    if (script.loaded()) return reply(Reply::Loaded);
    return reply(Reply::NotLoaded, std::string_view(reason).substr(0, kMostReasonBytes));
}

}  // namespace

// Its greeting, then questions in and, for each, its load report (when it carries a script)
// and its answer out, each written as soon as it is known; until the socket closes. A script
// stays loaded for the questions after it that carry none.
void evaluatorMain(int fd, pid_t parent) {
    endWithParent(parent);
    if (!writeAnswer(fd, kEvaluatorGreeting)) _exit(0);
    EvaluatorInbox inbox(fd);
    LoadedScript script;
    EvaluatorQuestion q;
    while (inbox.next(q)) {
        const std::optional<unsigned> run = wholeNumber<unsigned>(q.runMilliseconds);
        const std::optional<unsigned> load = wholeNumber<unsigned>(q.loadMilliseconds);
        if (!run || !load) break;
        if (!q.script.empty() && !writeAnswer(fd, framed({loadScript(q.script, *load, script)}))) break;
        std::optional<std::string> answer;
        {
            const TimeLimit bound(*run);
            answer = script.findProxy(q.url, q.host);
        }
        if (!writeAnswer(fd, framed({answer ? reply(Reply::Answer, *answer) : reply(Reply::NoAnswer)}))) break;
    }
    _exit(0);
}

}  // namespace platform::net::proxy_script
