#include "platform/network/ProxyScript.h"

#include <arpa/inet.h>
#include <duktape.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string_view>

#include "platform/foundation/NoDestructor.h"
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

bool writeToEvaluator(int fd, const void* buf, size_t n) {
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) {
            if (r < 0 && errno == EINTR) continue;
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

constexpr uint32_t kMaxMessage = 16u << 20;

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

// The evaluator's side of the socket: questions read as they come, several in one read when
// they queue up, so that a question costs one wake-up and about one read rather than a read for
// each length and text. Waits in poll for input only: a blocking read is also woken each time
// the other side takes an answer, for nothing.
class EvaluatorInbox {
public:
    explicit EvaluatorInbox(int fd) : fd_(fd) {}

    // The next question's script, URL and host, views into the inbox valid until the next
    // call; false when the socket closes or a text is too long.
    bool next(std::string_view& script, std::string_view& url, std::string_view& host) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
        for (;;) {
            size_t at = 0;
            FramedRead read = FramedRead::Complete;
            for (std::string_view* text : {&script, &url, &host}) {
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
        char chunk[16384];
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

bool writeEvaluatorText(int fd, const std::string& s) {
    const std::string message = framed({s});
    return writeToEvaluator(fd, message.data(), message.size());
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

// The evaluator's loop: script, URL and host in; status and answer out, each answer written as
// soon as it is known; until the socket closes. The last script stays loaded for the next
// question; an empty script text asks with the loaded one.
[[noreturn]] void evaluatorMain(int fd) {
    EvaluatorInbox inbox(fd);
    std::string loaded;
    std::string_view script, url, host;
    duk_context* ctx = nullptr;
    while (inbox.next(script, url, host)) {
        if (!script.empty() && (!ctx || script != loaded)) {
            if (ctx) duk_destroy_heap(ctx);
            loaded.assign(script);
            ctx = loadScript(loaded);
        }
        if (!writeEvaluatorText(fd, runFindProxy(ctx, url, host))) break;
    }
    _exit(0);
}

// The evaluator is this program started again with these arguments, which take it into
// evaluatorMain before anything else of the program runs: a new program image holds no lock
// that another thread of ours held when it started (the allocator's, the time zone's, name
// lookup's), none of our memory, and no descriptor but its socket (descriptor 3), standard
// output and standard error. Every program that links the evaluator has it, so nothing has to
// be installed or looked up, and the evaluator always speaks this build's protocol.
constexpr const char* kEvaluatorName = "tvapp-proxy-script-evaluator";
constexpr const char* kEvaluatorArgument = "--proxy-script-evaluator";
constexpr int kEvaluatorSocket = 3;
// The running program's own file, even when the path it was started from is gone or replaced.
constexpr const char* kEvaluatorProgram = "/proc/self/exe";

// Runs when the program is loaded: after the C and C++ libraries are set up, and before the
// program's own static objects (priority 101 comes first among the program's) and main.
__attribute__((constructor(101))) void runAsProxyScriptEvaluatorWhenAsked(int argc, char** argv, char**) {
    if (argc == 2 && std::strcmp(argv[0], kEvaluatorName) == 0 && std::strcmp(argv[1], kEvaluatorArgument) == 0)
        evaluatorMain(kEvaluatorSocket);
}

// Waits for the whole answer until the deadline; false on time-out or a broken socket.
bool readTextBefore(int fd, std::string& out, std::chrono::steady_clock::time_point deadline) {
    std::string buffer;
    auto readSome = [&](size_t want) {
        while (buffer.size() < want) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            char chunk[4096];
            ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, want - buffer.size()), 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        return true;
    };
    if (!readSome(4)) return false;
    uint32_t n = 0;
    std::memcpy(&n, buffer.data(), 4);
    if (n > kMaxMessage) return false;
    buffer.clear();
    if (!readSome(n)) return false;
    out = std::move(buffer);
    return true;
}

}  // namespace

ProxyScriptEvaluator& ProxyScriptEvaluator::shared() {
    static NoDestructor<ProxyScriptEvaluator> e(std::in_place, [] { return ProxyScriptEvaluator(); });
    return *e;
}

void ProxyScriptEvaluator::setDeadlineSeconds(double seconds) { deadline_.store(seconds); }

double ProxyScriptEvaluator::deadlineSeconds() const { return deadline_.load(); }

int ProxyScriptEvaluator::evaluatorPidForTesting() const {
    MutexLock lock(lock_);
    return pid_;
}

void ProxyScriptEvaluator::resetForTesting() {
    MutexLock lock(lock_);
    stopEvaluator();
    deadline_.store(kDefaultDeadlineSeconds);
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
// also when it is 3 already), standard input closed, and nothing else of ours above 3 (no
// listening socket, file or connection).
bool evaluatorDescriptors(EvaluatorSpawnActions& actions, int socket) {
    return actions.ok() && ::posix_spawn_file_actions_adddup2(actions.get(), socket, kEvaluatorSocket) == 0 &&
           ::posix_spawn_file_actions_addclose(actions.get(), STDIN_FILENO) == 0 &&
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

// Starts an evaluator (this program again, in evaluator mode); its pid (0 on failure) and our
// end of its socket. posix_spawn runs nothing of ours between the start and the new program, so
// a process with threads starts it safely.
int spawnEvaluator(UniqueFd& socket) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    UniqueFd mine(fds[0]), theirs(fds[1]);
    EvaluatorSpawnActions actions;
    EvaluatorSpawnAttributes attributes;
    if (!evaluatorDescriptors(actions, theirs.get()) || !evaluatorSignals(attributes)) return 0;
    char* argv[] = {const_cast<char*>(kEvaluatorName), const_cast<char*>(kEvaluatorArgument), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, kEvaluatorProgram, actions.get(), attributes.get(), argv, environ) != 0) return 0;
    socket = std::move(mine);
    return pid;
}

void killEvaluator(int& pid, UniqueFd& socket) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid = 0;
    socket = UniqueFd();
}

}  // namespace

bool ProxyScriptEvaluator::startEvaluator() {
    pid_ = spawnEvaluator(socket_);
    return pid_ > 0;
}

void ProxyScriptEvaluator::stopEvaluator() { killEvaluator(pid_, socket_); }

std::optional<std::string> ProxyScriptEvaluator::evaluate(const std::string& script, const Url& url) {
    if (script.empty()) return std::nullopt;
    MutexLock lock(lock_);
    if (pid_ == 0 && !startEvaluator()) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(deadline_.load());
    std::string answer;
    const int fd = socket_.get();
    const std::string host = url.host().value_or("");
    const std::string question = framed({script, url.absoluteString(), host});
    if (!writeToEvaluator(fd, question.data(), question.size()) ||
        !readTextBefore(fd, answer, std::chrono::time_point_cast<std::chrono::steady_clock::duration>(deadline))) {
        // Stuck or gone: the next question gets a fresh evaluator.
        stopEvaluator();
        return std::nullopt;
    }
    if (answer.empty() || answer[0] != '\1') return std::nullopt;
    return answer.substr(1);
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

namespace {

// All or nothing without waiting: a full socket means a stuck evaluator.
bool sendWithoutWaiting(int fd, const std::string& message) {
    size_t sent = 0;
    while (sent < message.size()) {
        ssize_t r = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        sent += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

ProxyScriptChannel& ProxyScriptChannel::forCurrentThread() {
    thread_local ProxyScriptChannel channel;
    channel.loop_ = &RunLoop::current();
    return channel;
}

ProxyScriptChannel::~ProxyScriptChannel() {
    if (loop_ && source_) loop_->removeFdSource(source_);
    if (loop_ && deadlineTimer_) loop_->cancelPerform(deadlineTimer_);
    killEvaluator(pid_, socket_);
}

void ProxyScriptChannel::restartAllForTesting() { proxyScriptChannelRestarts.fetch_add(1); }

bool ProxyScriptChannel::start() {
    restarts_ = proxyScriptChannelRestarts.load();
    pid_ = spawnEvaluator(socket_);
    if (pid_ <= 0) return false;
    loadedScript_.reset();
    received_.clear();
    source_ = loop_->addFdSource(socket_.get(), POLLIN, [this](short) { onReadable(); });
    return true;
}

void ProxyScriptChannel::stop() {
    if (source_) loop_->removeFdSource(source_);
    source_ = 0;
    if (deadlineTimer_) loop_->cancelPerform(deadlineTimer_);
    deadlineTimer_ = 0;
    killEvaluator(pid_, socket_);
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
    if (pid_ != 0 && restarts_ != proxyScriptChannelRestarts.load()) {
        stop();
        failAll();
    }
    if (!script || script->empty() || (pid_ == 0 && !start())) {
        callback(std::nullopt);
        return;
    }
    // The evaluator keeps the last script: the text goes only when it changes.
    const bool loaded = loadedScript_ && (loadedScript_ == script || *loadedScript_ == *script);
    const std::string_view text = loaded ? std::string_view() : std::string_view(*script);
    const std::string host = url.host().value_or("");
    if (!sendWithoutWaiting(socket_.get(), framed({text, url.absoluteString(), host}))) {
        stop();
        failAll();
        callback(std::nullopt);
        return;
    }
    loadedScript_ = std::move(script);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(ProxyScriptEvaluator::shared().deadlineSeconds()));
    questions_.push_back({std::move(callback), deadline});
    if (!deadlineTimer_ || deadline < deadlineTimerAt_) armDeadline();
}

// One timer for all open questions, at the oldest one's deadline. An answer leaves it armed: when
// it fires early for a newer question it is armed again, which costs less than moving it on
// every answer.
void ProxyScriptChannel::armDeadline() {
    if (deadlineTimer_) loop_->cancelPerform(deadlineTimer_);
    deadlineTimer_ = 0;
    if (questions_.empty()) return;
    deadlineTimerAt_ = questions_.front().deadline;
    const double left =
        std::max(0.0, std::chrono::duration<double>(deadlineTimerAt_ - std::chrono::steady_clock::now()).count());
    deadlineTimer_ = loop_->performAfter(
        left, [this] { onDeadline(); }, RunLoop::kCommonModes);
}

void ProxyScriptChannel::onDeadline() {
    deadlineTimer_ = 0;
    if (questions_.empty()) return;
    if (std::chrono::steady_clock::now() < questions_.front().deadline) {
        armDeadline();
        return;
    }
    stop();
    failAll();
}

// Answers arrive in the order asked: each complete one settles the oldest question.
void ProxyScriptChannel::onReadable() {
    char chunk[4096];
    const ssize_t n = ::recv(socket_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        stop();
        failAll();
        return;
    }
    received_.append(chunk, static_cast<size_t>(n));
    const int evaluator = pid_;
    while (pid_ == evaluator) {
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
