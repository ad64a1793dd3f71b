/*
 * Starts a fixture backend program as a child process, learns its port from the first line the
 * child prints on standard output, and then talks to it with plain HTTP GETs on loopback. The
 * constructor spawns the child and reads the port; on failure it stops the child and throws. The
 * destructor and stop end the child with SIGTERM, then SIGKILL. control and the calls built on it
 * hit /_fixture paths to set faults, read or clear the request log, and read in-flight counts from
 * JSON replies. pid_ at zero or below means there is no child to stop.
 */
#include "tests/src/app/FixtureBackendProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "src/common/json/JSONDeserializing.h"

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace tvapp::test {

namespace {

// The child has 30 s to print its port; each control send or receive gives up after 10 s.
constexpr int kStartTimeoutMs = 30000;
constexpr int kControlTimeoutSeconds = 10;

// Reads the first line from the pipe, waiting at most the time-out.
std::string readFirstLine(int fd, int timeoutMs) {
    // Reads chunks until a newline, end of file or the deadline. The wait left is recomputed from
    // one deadline each pass, so the total stays bounded. Anything after the first newline is
    // dropped, and with no newline all that was read comes back.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (line.find('\n') == std::string::npos) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
        char buf[256];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

// HTTP/1.0 makes the server close after its reply, which is what ends the recv loop. Returns the
// body after the blank header line, or empty on connect or send failure. The status code is not
// checked.
std::string plainGet(int port, const std::string& pathAndQuery) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{kControlTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        std::string request = "GET " + pathAndQuery + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; a short send counts
        // as failure.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buf[65536];
            ssize_t n;
            while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    size_t body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

}  // namespace

std::string FixtureBackendProcess::programPath() { return TVAPP_FIXTURE_BACKEND; }

FixtureBackendProcess::FixtureBackendProcess(const std::vector<std::string>& arguments,
                                             const std::vector<std::string>& command) {
    // Only an argument exactly "--tls" sets this, and it changes only the scheme origin reports;
    // control traffic stays plain HTTP.
    for (const auto& a : arguments) tls_ = tls_ || a == "--tls";
    // A given command replaces the program path, and the arguments follow it.
    std::vector<std::string> argv = command.empty() ? std::vector<std::string>{programPath()} : command;
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // A test that dies must not leave the program behind.
    argv.push_back("--exit-with-parent");
    // cargv points into argv's strings, so argv must outlive the spawn; the list ends with
    // nullptr.
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    int out[2];
    // Both pipe ends are close-on-exec, and dup2 onto stdout clears that flag, so only stdout
    // reaches the child.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    int rc = posix_spawnp(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << argv[0];
        throw std::runtime_error("spawn failed");
    }
    // The parent's write end is already closed, so the read sees end of file if the child exits
    // without printing.
    std::string line = readFirstLine(out[0], kStartTimeoutMs);
    ::close(out[0]);
    // atoi yields 0 for an empty or non-numeric line, which fails the check below; "43127\n" gives
    // port 43127.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
        // A throwing constructor runs no destructor, so the child is stopped here.
        stop();
        ADD_FAILURE() << argv[0] << " printed no port within " << kStartTimeoutMs << " ms (got \"" << line << "\")";
        throw std::runtime_error("fixture backend did not start");
    }
}

FixtureBackendProcess::~FixtureBackendProcess() { stop(); }

std::string FixtureBackendProcess::origin() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FixtureBackendProcess::apiBase() const { return origin() + "/tarn/api2"; }

void FixtureBackendProcess::stop() {
    // Also true after a reap, so repeated calls do nothing.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Bounded wait; a program that does not end is killed.
    for (int i = 0; i < 1000; ++i) {
        // Polls 1000 times at 10 ms, about 10 s, before SIGKILL.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "fixture backend ignored SIGTERM";
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string FixtureBackendProcess::control(const std::string& pathAndQuery) {
    std::string body = plainGet(port_, pathAndQuery);
    if (body.empty()) ADD_FAILURE() << "no answer from the fixture backend's " << pathAndQuery;
    return body;
}

// mode and ms go into the query unescaped; slowMs of zero or less leaves ms out.
void FixtureBackendProcess::setFault(const std::string& mode, int slowMs) {
    std::string path = "/_fixture/fault?mode=" + mode;
    if (slowMs > 0) path += "&ms=" + std::to_string(slowMs);
    control(path);
}

platform::ArrayRef FixtureBackendProcess::requests() {
    platform::Value log = common::json::deserializing::objectFromJSONString(control("/_fixture/requests"));
    // A reply that is not a JSON array, empty included, gives an empty array.
    return log.isArray() ? log.array() : platform::Array::make();
}

void FixtureBackendProcess::clearRequests() { control("/_fixture/requests/clear"); }

int FixtureBackendProcess::maxRequestsInFlight() {
    // Same endpoint as requestsInFlight; this reads its "max" field, that one "current".
    return common::json::deserializing::objectFromJSONString(control("/_fixture/inflight"))["max"].intValue();
}

int FixtureBackendProcess::requestsInFlight() {
    return common::json::deserializing::objectFromJSONString(control("/_fixture/inflight"))["current"].intValue();
}

}  // namespace tvapp::test
