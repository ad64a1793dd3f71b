#include "platform/network/ProxyScriptEvaluatorStart.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/network/ProxyScriptEvaluatorMain.h"
#include "platform/network/ProxyScriptWire.h"

namespace platform::net::proxy_script {

namespace {

// The evaluator is this program started again with these arguments (the third is the pid of
// the process that started it), which take it into evaluatorMain before anything else of the
// program runs: a new program image holds no lock that another thread of ours held when it
// started (the allocator's, the time zone's, name lookup's), none of our memory, and no
// descriptor but its socket (descriptor 3), /dev/null as standard input and output, and our
// standard error. Every program that starts an evaluator links this file (EvaluatorProcess::
// spawn is here), so it has the evaluator too: nothing has to be installed or looked up, and
// the evaluator always speaks this build's protocol.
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

void setEvaluatorProgram(const std::string& path) {
    EvaluatorProgram& program = evaluatorProgram();
    MutexLock lock(program.lock);
    program.path = path;
}

void noteStartFailure(const std::string& reason) {
    if (startFailureLogged.exchange(true)) return;
    platform::log("[ProxyScript] the proxy script evaluator did not start (" + reason +
                  "): proxy scripts fail and their requests go direct");
}

void forgetStartFailureForTesting() { startFailureLogged.store(false); }

Greeting greetingIn(std::string_view received) {
    const size_t n = std::min(received.size(), kEvaluatorGreeting.size());
    if (received.substr(0, n) != kEvaluatorGreeting.substr(0, n)) return Greeting::Wrong;
    return n == kEvaluatorGreeting.size() ? Greeting::Complete : Greeting::Incomplete;
}

std::string noGreeting(std::string_view why) {
    return evaluatorProgramPath() + " did not greet as an evaluator (" + std::string(why) + ")";
}

std::string noGreetingWithin(double seconds) {
    return noGreeting("none within " + std::to_string(int(seconds)) + " s");
}

// posix_spawn runs nothing of ours between the start and the new program, so a process with
// threads starts it safely.
EvaluatorProcess EvaluatorProcess::spawn() {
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
    EvaluatorProcess process;
    process.pid_ = pid;
    process.socket_ = std::move(mine);
    return process;
}

EvaluatorProcess::~EvaluatorProcess() { kill(); }

EvaluatorProcess::EvaluatorProcess(EvaluatorProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), socket_(std::move(other.socket_)) {}

EvaluatorProcess& EvaluatorProcess::operator=(EvaluatorProcess&& other) noexcept {
    if (this != &other) {
        kill();
        pid_ = std::exchange(other.pid_, 0);
        socket_ = std::move(other.socket_);
    }
    return *this;
}

bool EvaluatorProcess::alive() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = 0;  // reaped (or not ours to wait for): never signalled again
    socket_ = UniqueFd();
    return false;
}

void EvaluatorProcess::disown() {
    pid_ = 0;
    socket_ = UniqueFd();
}

void EvaluatorProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    }
    pid_ = 0;
    socket_ = UniqueFd();
}

}  // namespace platform::net::proxy_script
