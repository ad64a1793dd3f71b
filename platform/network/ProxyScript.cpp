#include "platform/network/ProxyScript.h"

#include <arpa/inet.h>
#include <duktape.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "platform/foundation/Log.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Utf.h"

namespace platform::net {

namespace {

// The standard script functions that need no host services, in the script language itself.
constexpr const char* kProxyScriptPrelude = R"JS(
function isPlainHostName(host) { return host.indexOf('.') < 0; }
function dnsDomainIs(host, domain) {
  return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
}
function localHostOrDomainIs(host, hostdom) {
  return host === hostdom || (host.indexOf('.') < 0 && hostdom.indexOf(host + '.') === 0);
}
function dnsDomainLevels(host) { return host.split('.').length - 1; }
function isResolvable(host) { return dnsResolve(host) !== null; }
function convertAddr(ip) {
  var p = ip.split('.');
  return (((p[0] & 255) << 24) | ((p[1] & 255) << 16) | ((p[2] & 255) << 8) | (p[3] & 255)) >>> 0;
}
function isInNet(host, pattern, mask) {
  var ip = /^\d+\.\d+\.\d+\.\d+$/.test(host) ? host : dnsResolve(host);
  if (ip === null) return false;
  var m = convertAddr(mask);
  return ((convertAddr(ip) & m) >>> 0) === ((convertAddr(pattern) & m) >>> 0);
}
function shExpMatch(str, shexp) {
  var re = '^' + shexp.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.') + '$';
  return new RegExp(re).test(str);
}
var __days = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __months = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
function __now(args) {
  var d = new Date();
  var gmt = args.length > 0 && args[args.length - 1] === 'GMT';
  return { gmt: gmt, day: gmt ? d.getUTCDay() : d.getDay(), date: gmt ? d.getUTCDate() : d.getDate(),
           month: gmt ? d.getUTCMonth() : d.getMonth(), year: gmt ? d.getUTCFullYear() : d.getFullYear(),
           hour: gmt ? d.getUTCHours() : d.getHours(), min: gmt ? d.getUTCMinutes() : d.getMinutes(),
           sec: gmt ? d.getUTCSeconds() : d.getSeconds() };
}
function __inRange(v, lo, hi) { return lo <= hi ? (v >= lo && v <= hi) : (v >= lo || v <= hi); }
function weekdayRange() {
  var n = __now(arguments), a = Array.prototype.slice.call(arguments);
  if (n.gmt) a.pop();
  var lo = __days.indexOf(a[0]), hi = a.length > 1 ? __days.indexOf(a[1]) : lo;
  return lo >= 0 && hi >= 0 && __inRange(n.day, lo, hi);
}
function dateRange() {
  var n = __now(arguments), a = Array.prototype.slice.call(arguments);
  if (n.gmt) a.pop();
  function val(x) {
    if (typeof x === 'string') return { month: __months.indexOf(x) };
    return x > 31 ? { year: x } : { date: x };
  }
  var v = a.map(val);
  function key(o) {
    return (o.year !== undefined ? o.year * 10000 : 0) + (o.month !== undefined ? (o.month + 1) * 100 : 0) +
           (o.date !== undefined ? o.date : 0);
  }
  function cur(o) {
    return (o.year !== undefined ? n.year * 10000 : 0) + (o.month !== undefined ? (n.month + 1) * 100 : 0) +
           (o.date !== undefined ? n.date : 0);
  }
  if (v.length === 1) return cur(v[0]) === key(v[0]);
  var half = v.length / 2, lo = {}, hi = {}, i;
  for (i = 0; i < half; i++) { for (var k in v[i]) lo[k] = v[i][k]; for (var k2 in v[i + half]) hi[k2] = v[i + half][k2]; }
  return __inRange(cur(lo), key(lo), key(hi));
}
function timeRange() {
  var n = __now(arguments), a = Array.prototype.slice.call(arguments);
  if (n.gmt) a.pop();
  var now = n.hour * 3600 + n.min * 60 + n.sec;
  if (a.length === 1) return n.hour === a[0];
  if (a.length === 2) return __inRange(n.hour, a[0], a[1] - 1) || (a[0] === a[1] && n.hour === a[0]);
  if (a.length === 4) return __inRange(now, a[0] * 3600 + a[1] * 60, a[2] * 3600 + a[3] * 60);
  if (a.length === 6) return __inRange(now, a[0] * 3600 + a[1] * 60 + a[2], a[3] * 3600 + a[4] * 60 + a[5]);
  return false;
}
)JS";

// ---- the evaluator process ----

duk_ret_t proxyScriptDnsResolve(duk_context* ctx) {
    const char* host = duk_safe_to_string(ctx, 0);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
        duk_push_null(ctx);
        return 1;
    }
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(res);
    duk_push_string(ctx, text);
    return 1;
}

// The machine's own address is not probed: scripts get the loopback address.
duk_ret_t proxyScriptMyIpAddress(duk_context* ctx) {
    duk_push_string(ctx, "127.0.0.1");
    return 1;
}

void proxyScriptFatal(void*, const char*) { _exit(3); }

// The evaluator's side writes and waits: it has nothing else to do meanwhile.
bool writeToEvaluator(int fd, std::string_view bytes) {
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

// The longest text either side takes in one piece.
constexpr uint32_t kMaxMessage = ProxyScriptEvaluator::kMaxScriptBytes;

// What an evaluator writes first, before any answer.
constexpr std::string_view kEvaluatorGreeting = "tvapp proxy script evaluator 1\n";

// Counts restartAllForTesting calls: a channel started under an older count restarts.
std::atomic<unsigned> proxyScriptChannelRestarts{0};

// Reading one length-prefixed text (see framed) at `at` of a buffer of what has come.
enum class FramedRead { Complete, Incomplete, TooLong };
FramedRead readFramed(std::string_view buffer, size_t& at, std::string_view& text) {
    if (buffer.size() - at < sizeof(uint32_t)) return FramedRead::Incomplete;
    uint32_t n = 0;
    std::memcpy(&n, buffer.data() + at, sizeof n);
    if (n > kMaxMessage) return FramedRead::TooLong;
    if (buffer.size() - at - sizeof n < n) return FramedRead::Incomplete;
    text = buffer.substr(at + sizeof n, n);
    at += sizeof n + n;
    return FramedRead::Complete;
}

// A question as the evaluator reads it: views into its inbox.
struct EvaluatorQuestion {
    std::string_view script;  // empty: the script loaded for the question before
    std::string_view url;
    std::string_view host;
    std::string_view limitMilliseconds;  // decimal: how long its run may take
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
            for (std::string_view* text : {&q.script, &q.url, &q.host, &q.limitMilliseconds}) {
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

// Length-prefixed texts in one buffer, so that one write carries a whole question or answer
// (and wakes the other side once).
std::string framed(std::initializer_list<std::string_view> texts) {
    std::string out;
    for (std::string_view t : texts) {
        const auto n = static_cast<uint32_t>(t.size());
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        out.append(t);
    }
    return out;
}

// A heap with the prelude and one script loaded; null when the script does not load.
duk_context* loadScript(const std::string& script) {
    duk_context* ctx = duk_create_heap(nullptr, nullptr, nullptr, nullptr, proxyScriptFatal);
    if (!ctx) return nullptr;
    duk_push_c_function(ctx, proxyScriptDnsResolve, 1);
    duk_put_global_string(ctx, "dnsResolve");
    duk_push_c_function(ctx, proxyScriptMyIpAddress, 0);
    duk_put_global_string(ctx, "myIpAddress");
    if (duk_peval_string(ctx, kProxyScriptPrelude) != 0 ||
        (duk_pop(ctx), duk_peval_lstring(ctx, script.data(), script.size()) != 0)) {
        duk_destroy_heap(ctx);
        return nullptr;
    }
    duk_pop(ctx);
    return ctx;
}

// Status byte 1 and the answer, or status 0.
std::string runFindProxy(duk_context* ctx, std::string_view url, std::string_view host) {
    if (!ctx || !duk_get_global_string(ctx, "FindProxyForURL") || !duk_is_function(ctx, -1)) {
        if (ctx) duk_pop(ctx);
        return std::string(1, '\0');
    }
    duk_push_lstring(ctx, url.data(), url.size());
    duk_push_lstring(ctx, host.data(), host.size());
    std::string out(1, '\0');
    if (duk_pcall(ctx, 2) == DUK_EXEC_SUCCESS && duk_is_string(ctx, -1)) {
        duk_size_t n = 0;
        const char* s = duk_get_lstring(ctx, -1, &n);
        out[0] = '\1';
        out.append(s, n);
    }
    duk_pop(ctx);
    return out;
}

// A question's run bounded in the evaluator itself: SIGALRM (at its default, set at the start)
// ends the process when the run outlasts the question's deadline, also when nobody of ours is
// left to kill it.
class QuestionTimeLimit {
public:
    explicit QuestionTimeLimit(unsigned milliseconds) { set(std::max(milliseconds, 1u)); }
    ~QuestionTimeLimit() { set(0); }
    QuestionTimeLimit(const QuestionTimeLimit&) = delete;
    QuestionTimeLimit& operator=(const QuestionTimeLimit&) = delete;

private:
    static void set(unsigned milliseconds) {
        itimerval t{};
        t.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
        t.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
        ::setitimer(ITIMER_REAL, &t, nullptr);
    }
};

// A decimal number that is the whole text; none otherwise.
template <class Number>
std::optional<Number> wholeNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Ends the evaluator with the thread of ours that started it; exits now when that thread is
// gone already (we were then reparented, before the request was made).
void endWithParent(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) _exit(0);
}

// The evaluator's loop: its greeting, then script, URL, host and time limit in; status and
// answer out, each answer written as soon as it is known; until the socket closes. The last
// script stays loaded for the next question; an empty script text asks with the loaded one.
[[noreturn]] void evaluatorMain(int fd, pid_t parent) {
    endWithParent(parent);
    if (!writeToEvaluator(fd, kEvaluatorGreeting)) _exit(0);
    EvaluatorInbox inbox(fd);
    std::string loaded;
    EvaluatorQuestion q;
    duk_context* ctx = nullptr;
    while (inbox.next(q)) {
        const std::optional<unsigned> limit = wholeNumber<unsigned>(q.limitMilliseconds);
        if (!limit) break;
        std::string answer;
        {
            const QuestionTimeLimit bound(*limit);
            if (!q.script.empty() && (!ctx || q.script != loaded)) {
                if (ctx) duk_destroy_heap(ctx);
                loaded.assign(q.script);
                ctx = loadScript(loaded);
            }
            answer = runFindProxy(ctx, q.url, q.host);
        }
        if (!writeToEvaluator(fd, framed({answer}))) break;
    }
    _exit(0);
}

// The evaluator is this program started again with these arguments (the third is the pid of
// the process that started it), which take it into evaluatorMain before anything else of the
// program runs: a new program image holds no lock that another thread of ours held when it
// started (the allocator's, the time zone's, name lookup's), none of our memory, and no
// descriptor but its socket (descriptor 3), /dev/null as standard input and output, and our
// standard error. Every program that links the evaluator has it, so nothing has to be
// installed or looked up, and the evaluator always speaks this build's protocol.
constexpr const char* kEvaluatorName = "tvapp-proxy-script-evaluator";
constexpr const char* kEvaluatorArgument = "--proxy-script-evaluator";
constexpr int kEvaluatorSocket = 3;
// The running program's own file, even when the path it was started from is gone or replaced.
constexpr const char* kEvaluatorProgram = "/proc/self/exe";

// Runs when the program is loaded: after the C and C++ libraries are set up, and before the
// program's own static objects (priority 101 comes first among the program's) and main. The
// C library passes a constructor the program's arguments (glibc does, for ELF constructors).
__attribute__((constructor(101))) void runAsProxyScriptEvaluatorWhenAsked(int argc, char** argv, char**) {
    if (argc != 3 || std::strcmp(argv[0], kEvaluatorName) != 0 || std::strcmp(argv[1], kEvaluatorArgument) != 0) return;
    const std::optional<pid_t> parent = wholeNumber<pid_t>(argv[2]);
    if (!parent) _exit(2);
    evaluatorMain(kEvaluatorSocket, *parent);
}

// ---- our side of the socket ----

using Deadline = std::chrono::steady_clock::time_point;

// A deadline's length as the clock can hold it: a negative one is past, a vast one a year.
double clockableSeconds(double seconds) { return seconds > 0 ? std::min(seconds, 365.0 * 24 * 3600) : 0; }

Deadline deadlineAfter(double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(clockableSeconds(seconds)));
}

// Milliseconds left until the deadline for poll, rounded up (0: past).
int millisecondsUntil(Deadline deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= Deadline::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

// Waits until the socket has `events` before the deadline; false on time-out.
bool waitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        const int left = millisecondsUntil(deadline);
        if (left == 0) return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

// A question's bytes around its script, which is sent from where it is: the script's length
// before it, the URL, host and time limit after it.
struct QuestionFrame {
    std::string before;
    std::string after;
};

QuestionFrame questionFrame(std::string_view script, const Url& url, double deadlineSeconds) {
    const auto n = static_cast<uint32_t>(script.size());
    QuestionFrame frame;
    frame.before.assign(reinterpret_cast<const char*>(&n), sizeof n);
    const std::string host = url.host().value_or("");
    const auto limit = static_cast<unsigned long long>(std::ceil(clockableSeconds(deadlineSeconds) * 1000));
    const std::string limitText =
        std::to_string(std::min<unsigned long long>(limit, std::numeric_limits<unsigned>::max()));
    frame.after = framed({url.absoluteString(), host, limitText});
    return frame;
}

// Sends what the outbox holds before the deadline, as the socket takes it; false on time-out or
// a broken socket.
bool sendBefore(int fd, ProxyScriptOutbox& outbox, Deadline deadline) {
    while (outbox.sendSome(fd)) {
        if (outbox.empty()) return true;
        if (!waitFor(fd, POLLOUT, deadline)) return false;
    }
    return false;
}

// Reads exactly `want` bytes before the deadline into `out`; false on time-out or a broken
// socket.
bool readBefore(int fd, size_t want, std::string& out, Deadline deadline) {
    out.clear();
    char chunk[4096];
    while (out.size() < want) {
        if (!waitFor(fd, POLLIN, deadline)) return false;
        const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, want - out.size()), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        out.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// Waits for one length-prefixed text until the deadline; false on time-out or a broken socket.
bool readTextBefore(int fd, std::string& out, Deadline deadline) {
    std::string length;
    if (!readBefore(fd, sizeof(uint32_t), length, deadline)) return false;
    uint32_t n = 0;
    std::memcpy(&n, length.data(), sizeof n);
    return n <= kMaxMessage && readBefore(fd, n, out, deadline);
}

// ---- starting evaluators ----

// The program evaluators start from: this one, or what a test named.
struct EvaluatorProgram {
    platform::Mutex lock;  // guards path
    std::string path GUARDED_BY(lock);
};

EvaluatorProgram& evaluatorProgram() {
    static NoDestructor<EvaluatorProgram> program;
    return *program;
}

std::string evaluatorProgramPath() {
    EvaluatorProgram& program = evaluatorProgram();
    MutexLock lock(program.lock);
    return program.path.empty() ? std::string(kEvaluatorProgram) : program.path;
}

// Whether a start failure was logged since the process began (or a test reset it).
std::atomic<bool> startFailureLogged{false};

// Logs why an evaluator did not start, the first time only: a machine where it never starts
// says so once rather than at every question.
void noteStartFailure(const std::string& reason) {
    if (startFailureLogged.exchange(true)) return;
    platform::log("[ProxyScript] the proxy script evaluator did not start (" + reason +
                  "): proxy scripts fail and their requests go direct");
}

// Whether the bytes that came first from a new evaluator are (or may still become) its greeting.
enum class Greeting { Complete, Incomplete, Wrong };
Greeting greetingIn(std::string_view received) {
    const size_t n = std::min(received.size(), kEvaluatorGreeting.size());
    if (received.substr(0, n) != kEvaluatorGreeting.substr(0, n)) return Greeting::Wrong;
    return n == kEvaluatorGreeting.size() ? Greeting::Complete : Greeting::Incomplete;
}

// Why a started program is taken for no evaluator.
std::string noGreeting(std::string_view why) {
    return evaluatorProgramPath() + " did not greet as an evaluator (" + std::string(why) + ")";
}

std::string noGreetingWithin(double seconds) {
    return noGreeting("none within " + std::to_string(int(seconds)) + " s");
}

}  // namespace

ProxyScriptEvaluator& ProxyScriptEvaluator::shared() {
    static NoDestructor<ProxyScriptEvaluator> e(std::in_place, [] { return ProxyScriptEvaluator(); });
    return *e;
}

void ProxyScriptEvaluator::setDeadlineSeconds(double seconds) { deadline_.store(seconds); }

double ProxyScriptEvaluator::deadlineSeconds() const { return deadline_.load(); }

int ProxyScriptEvaluator::evaluatorPidForTesting() const { return pid_.load(); }

void ProxyScriptEvaluator::resetForTesting() {
    setEvaluatorProgramForTesting("");
    startFailureLogged.store(false);
    ProxyScriptProcess stopped;
    {
        MutexLock lock(lock_);
        lock.wait(givenBack_, [this]() REQUIRES(lock_) { return !taken_; });
        stopped = std::move(process_);
        pid_.store(0);
        deadline_.store(kDefaultDeadlineSeconds);
    }
}

void ProxyScriptEvaluator::setEvaluatorProgramForTesting(const std::string& path) {
    EvaluatorProgram& program = evaluatorProgram();
    MutexLock lock(program.lock);
    program.path = path;
}

namespace {

// One of posix_spawn's setting objects (descriptor steps, attributes), destroyed on every path.
template <class T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnSetting {
public:
    SpawnSetting() : ok_(Init(&value_) == 0) {}
    ~SpawnSetting() {
        if (ok_) Destroy(&value_);
    }
    SpawnSetting(const SpawnSetting&) = delete;
    SpawnSetting& operator=(const SpawnSetting&) = delete;
    bool ok() const { return ok_; }
    T* get() { return &value_; }

private:
    T value_{};
    bool ok_;
};
using EvaluatorSpawnActions =
    SpawnSetting<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using EvaluatorSpawnAttributes = SpawnSetting<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// The evaluator's descriptors: its end of the socket as descriptor 3 (dup2 clears close-on-exec,
// also when it is 3 already), /dev/null as standard input and output (so that it holds no pipe
// a reader of ours waits on), our standard error, and nothing else of ours above 3 (no
// listening socket, file or connection).
bool evaluatorDescriptors(EvaluatorSpawnActions& actions, int socket) {
    return actions.ok() && ::posix_spawn_file_actions_adddup2(actions.get(), socket, kEvaluatorSocket) == 0 &&
           ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addclosefrom_np(actions.get(), kEvaluatorSocket + 1) == 0;
}

// Signals unblocked and at their defaults, whatever our threads block or ignore.
bool evaluatorSignals(EvaluatorSpawnAttributes& attributes) {
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    return attributes.ok() && ::posix_spawnattr_setsigmask(attributes.get(), &none) == 0 &&
           ::posix_spawnattr_setsigdefault(attributes.get(), &all) == 0 &&
           ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}

}  // namespace

// posix_spawn runs nothing of ours between the start and the new program, so a process with
// threads starts it safely.
ProxyScriptProcess ProxyScriptProcess::spawn() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        noteStartFailure(std::string("no socket pair: ") + std::strerror(errno));
        return {};
    }
    UniqueFd mine(fds[0]), theirs(fds[1]);
    EvaluatorSpawnActions actions;
    EvaluatorSpawnAttributes attributes;
    if (!evaluatorDescriptors(actions, theirs.get()) || !evaluatorSignals(attributes)) {
        noteStartFailure("posix_spawn settings refused");
        return {};
    }
    const std::string program = evaluatorProgramPath();
    std::string parent = std::to_string(::getpid());
    char* argv[] = {const_cast<char*>(kEvaluatorName), const_cast<char*>(kEvaluatorArgument), parent.data(), nullptr};
    pid_t pid = 0;
    if (const int error = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv, environ)) {
        noteStartFailure("posix_spawn " + program + ": " + std::strerror(error));
        return {};
    }
    ProxyScriptProcess process;
    process.pid_ = pid;
    process.socket_ = std::move(mine);
    return process;
}

ProxyScriptProcess::~ProxyScriptProcess() { kill(); }

ProxyScriptProcess::ProxyScriptProcess(ProxyScriptProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), socket_(std::move(other.socket_)) {}

ProxyScriptProcess& ProxyScriptProcess::operator=(ProxyScriptProcess&& other) noexcept {
    if (this != &other) {
        kill();
        pid_ = std::exchange(other.pid_, 0);
        socket_ = std::move(other.socket_);
    }
    return *this;
}

bool ProxyScriptProcess::alive() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = 0;  // reaped (or not ours to wait for): never signalled again
    socket_ = UniqueFd();
    return false;
}

void ProxyScriptProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    }
    pid_ = 0;
    socket_ = UniqueFd();
}

// ---- the blocking evaluator ----

std::optional<ProxyScriptProcess> ProxyScriptEvaluator::take(Deadline deadline) {
    MutexLock lock(lock_);
    if (!lock.waitUntil(givenBack_, deadline, [this]() REQUIRES(lock_) { return !taken_; })) return std::nullopt;
    taken_ = true;
    return std::move(process_);
}

void ProxyScriptEvaluator::giveBack(ProxyScriptProcess process) {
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
ProxyScriptProcess ProxyScriptEvaluator::startEvaluator() {
    // The evaluator ends with the thread that starts it, and the shared one serves every
    // thread: it is started from a thread that lasts as long as the process, never from the
    // asker's, whose end would take it down under another thread's question.
    static NoDestructor<ThreadRef> starter(Thread::start("proxy script evaluator starter"));
    ProxyScriptProcess process;
    (*starter)->runLoop().performAndWait([&process] { process = ProxyScriptProcess::spawn(); });
    if (!process.running()) return process;
    const Deadline deadline = deadlineAfter(kStartSeconds);
    std::string greeting;
    if (!readBefore(process.socket(), kEvaluatorGreeting.size(), greeting, deadline)) {
        const bool timedOut = std::chrono::steady_clock::now() >= deadline;
        noteStartFailure(timedOut ? noGreetingWithin(kStartSeconds) : noGreeting("it closed its socket first"));
        return {};
    }
    if (greetingIn(greeting) != Greeting::Complete) {
        noteStartFailure(noGreeting("it wrote something else"));
        return {};
    }
    return process;
}

std::optional<std::string> ProxyScriptEvaluator::evaluate(const std::string& script, const Url& url) {
    const double seconds = deadline_.load();
    const Deadline deadline = deadlineAfter(seconds);
    if (script.empty() || script.size() > kMaxScriptBytes) return std::nullopt;
    std::optional<ProxyScriptProcess> process = take(deadline);
    if (!process) return std::nullopt;  // the question before it held the evaluator past the deadline
    const ScopeExit giveItBack([&] { giveBack(std::move(*process)); });
    return askWith(*process, script, url, seconds, deadline);
}

std::optional<std::string> ProxyScriptEvaluator::askWith(ProxyScriptProcess& process, const std::string& script,
                                                         const Url& url, double seconds, Deadline deadline) {
    if (!process.alive()) {
        // The start has a bound of its own: the question's deadline covers the question.
        const auto began = std::chrono::steady_clock::now();
        process = startEvaluator();
        pid_.store(process.pid());
        if (!process.running()) return std::nullopt;
        deadline += std::chrono::steady_clock::now() - began;
    }
    QuestionFrame frame = questionFrame(script, url, seconds);
    ProxyScriptOutbox question;
    question.add(std::move(frame.before));
    question.addBorrowed(script);
    question.add(std::move(frame.after));
    std::string answer;
    if (!sendBefore(process.socket(), question, deadline) || !readTextBefore(process.socket(), answer, deadline)) {
        // Stuck or gone: the next question gets a fresh evaluator.
        process = ProxyScriptProcess();
        pid_.store(0);
        return std::nullopt;
    }
    if (answer.empty() || answer[0] != '\1') return std::nullopt;
    answer.erase(0, 1);
    return answer;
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

std::optional<std::vector<ProxyEntry>> ProxyScriptEvaluator::proxiesForURL(const std::string& script, const Url& url) {
    auto answer = evaluate(script, url);
    if (!answer) return std::nullopt;
    return parseAnswer(*answer);
}

// ---- the non-blocking channel ----

void ProxyScriptOutbox::add(std::string bytes) {
    if (bytes.empty()) return;
    if (!pieces_.empty() && !pieces_.back().own.empty()) {
        pieces_.back().own.append(bytes);
        return;
    }
    pieces_.push_back({std::move(bytes), nullptr, {}});
}

void ProxyScriptOutbox::add(std::shared_ptr<const std::string> text) {
    if (!text || text->empty()) return;
    const std::string_view bytes = *text;
    pieces_.push_back({std::string(), std::move(text), bytes});
}

void ProxyScriptOutbox::addBorrowed(std::string_view bytes) {
    if (!bytes.empty()) pieces_.push_back({std::string(), nullptr, bytes});
}

void ProxyScriptOutbox::clear() {
    pieces_.clear();
    sentOfFirst_ = 0;
}

// As many pieces as one call takes, from where each is.
bool ProxyScriptOutbox::sendSome(int fd) {
    constexpr size_t kPiecesPerSend = 16;
    while (!pieces_.empty()) {
        std::array<iovec, kPiecesPerSend> iov{};
        size_t count = 0;
        for (const Piece& piece : pieces_) {
            if (count == iov.size()) break;
            std::string_view bytes = piece.bytes();
            if (count == 0) bytes.remove_prefix(sentOfFirst_);
            iov[count++] = {const_cast<char*>(bytes.data()), bytes.size()};
        }
        msghdr message{};
        message.msg_iov = iov.data();
        message.msg_iovlen = count;
        const ssize_t r = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) return true;
        if (r <= 0) return false;
        for (auto sent = static_cast<size_t>(r); sent > 0;) {
            const size_t left = pieces_.front().bytes().size() - sentOfFirst_;
            if (sent < left) {
                sentOfFirst_ += sent;
                break;
            }
            sent -= left;
            pieces_.pop_front();
            sentOfFirst_ = 0;
        }
    }
    return true;
}

ProxyScriptChannel& ProxyScriptChannel::forCurrentThread() {
    thread_local ProxyScriptChannel channel;
    channel.loop_ = &RunLoop::current();
    return channel;
}

ProxyScriptChannel::~ProxyScriptChannel() {
    if (loop_ && source_) loop_->removeFdSource(source_);
    if (loop_ && deadlineTimer_) loop_->cancelPerform(deadlineTimer_);
}

void ProxyScriptChannel::restartAllForTesting() { proxyScriptChannelRestarts.fetch_add(1); }

// The evaluator starts meanwhile: questions wait for its greeting, kStartSeconds at most.
bool ProxyScriptChannel::start() {
    restarts_ = proxyScriptChannelRestarts.load();
    process_ = ProxyScriptProcess::spawn();
    if (!process_.running()) return false;
    ++starts_;
    greeted_ = false;
    startDeadline_ = deadlineAfter(ProxyScriptEvaluator::kStartSeconds);
    loadedScript_.reset();
    received_.clear();
    outbox_.clear();
    watchingWritable_ = false;
    source_ = loop_->addFdSource(process_.socket(), POLLIN, [this](short revents) { onEvents(revents); });
    armDeadline();
    return true;
}

void ProxyScriptChannel::stop() {
    if (source_) loop_->removeFdSource(source_);
    source_ = 0;
    if (deadlineTimer_) loop_->cancelPerform(deadlineTimer_);
    deadlineTimer_ = 0;
    outbox_.clear();
    process_ = ProxyScriptProcess();
}

void ProxyScriptChannel::failAll() {
    std::deque<Question> open;
    open.swap(questions_);
    for (auto& q : open) q.callback(std::nullopt);
}

void ProxyScriptChannel::evaluate(const std::string& script, const Url& url, Callback callback) {
    evaluate(std::make_shared<const std::string>(script), url, std::move(callback));
}

void ProxyScriptChannel::evaluate(ScriptText script, const Url& url, Callback callback) {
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
    const bool loaded = loadedScript_ && (loadedScript_ == script || *loadedScript_ == *script);
    QuestionFrame frame = questionFrame(loaded ? std::string_view() : std::string_view(*script), url, seconds);
    outbox_.add(std::move(frame.before));
    if (!loaded) outbox_.add(script);
    outbox_.add(std::move(frame.after));
    loadedScript_ = std::move(script);
    const Deadline deadline = greeted_ ? deadlineAfter(seconds) : Deadline::max();
    questions_.push_back({std::move(callback), seconds, deadline});
    if (greeted_ && (!deadlineTimer_ || deadline < deadlineTimerAt_)) armDeadline();
    sendQueued();
}

// Sends what the socket takes now and watches for room for the rest; false when the socket
// broke (the evaluator is then stopped and the open questions failed).
bool ProxyScriptChannel::sendQueued() {
    if (!outbox_.sendSome(process_.socket())) {
        onBroken();
        return false;
    }
    watchWritable(!outbox_.empty());
    return true;
}

void ProxyScriptChannel::watchWritable(bool watch) {
    if (watch == watchingWritable_) return;
    watchingWritable_ = watch;
    loop_->updateFdSource(source_, watch ? POLLIN | POLLOUT : POLLIN);
}

void ProxyScriptChannel::onEvents(short revents) {
    const unsigned evaluator = starts_;
    if ((revents & POLLOUT) && !sendQueued()) return;
    if (evaluator == starts_ && process_.running() && (revents & (POLLIN | POLLHUP | POLLERR))) onReadable();
}

// One timer for all open questions (or the start), at the oldest one's deadline. An answer
// leaves it armed: when it fires early for a newer question it is armed again, which costs
// less than moving it on every answer.
void ProxyScriptChannel::armDeadline() {
    if (deadlineTimer_) loop_->cancelPerform(deadlineTimer_);
    deadlineTimer_ = 0;
    if (greeted_ && questions_.empty()) return;
    deadlineTimerAt_ = nextDeadline();
    const double left =
        std::max(0.0, std::chrono::duration<double>(deadlineTimerAt_ - std::chrono::steady_clock::now()).count());
    deadlineTimer_ = loop_->performAfter(
        left, [this] { onDeadline(); }, RunLoop::kCommonModes);
}

ProxyScriptChannel::Deadline ProxyScriptChannel::nextDeadline() const {
    return greeted_ ? questions_.front().deadline : startDeadline_;
}

void ProxyScriptChannel::onDeadline() {
    deadlineTimer_ = 0;
    if (greeted_ && questions_.empty()) return;
    if (std::chrono::steady_clock::now() < nextDeadline()) {
        armDeadline();
        return;
    }
    if (!greeted_) noteStartFailure(noGreetingWithin(ProxyScriptEvaluator::kStartSeconds));
    stop();
    failAll();
}

// The socket broke: the evaluator ended, or was never one.
void ProxyScriptChannel::onBroken() {
    if (!greeted_) noteStartFailure(noGreeting("it closed its socket first"));
    stop();
    failAll();
}

void ProxyScriptChannel::onReadable() {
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
bool ProxyScriptChannel::takeGreeting() {
    switch (greetingIn(received_)) {
        case Greeting::Incomplete: return false;
        case Greeting::Wrong:
            noteStartFailure(noGreeting("it wrote something else"));
            stop();
            failAll();
            return false;
        case Greeting::Complete: break;
    }
    received_.erase(0, kEvaluatorGreeting.size());
    greeted_ = true;
    for (Question& q : questions_) q.deadline = deadlineAfter(q.seconds);
    armDeadline();
    return true;
}

// Answers arrive in the order asked: each complete one settles the oldest question.
void ProxyScriptChannel::settleAnswers() {
    const unsigned evaluator = starts_;
    while (starts_ == evaluator && process_.running()) {
        size_t at = 0;
        std::string_view answer;
        const FramedRead read = readFramed(received_, at, answer);
        if (read == FramedRead::Incomplete) break;
        if (read == FramedRead::TooLong) {
            stop();
            failAll();
            return;
        }
        std::optional<std::vector<ProxyEntry>> proxies;
        if (!answer.empty() && answer[0] == '\1') proxies = entriesFor(answer.substr(1));
        received_.erase(0, at);
        if (questions_.empty()) continue;
        Callback callback = std::move(questions_.front().callback);
        questions_.pop_front();
        callback(std::move(proxies));
    }
}

std::vector<ProxyEntry> ProxyScriptChannel::entriesFor(std::string_view answer) {
    if (answer != lastAnswer_) {
        lastAnswer_.assign(answer);
        lastEntries_ = ProxyScriptEvaluator::parseAnswer(lastAnswer_);
    }
    return lastEntries_;
}

}  // namespace platform::net
