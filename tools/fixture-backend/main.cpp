// fixture_backend: runs the fixture backend on an ephemeral loopback port, prints the port on
// the first line of standard output and serves until SIGINT or SIGTERM.
//
//   fixture_backend [--fixtures DIR] [--tls] [--fault none|close|500|nonjson|slow|truncate]
//                   [--slow-ms N] [--log FILE|-] [--store DIR] [--media DIR] [--refuse]
//                   [--exit-with-parent]
//
// --media names the programmes' cache folder (default: TVAPP_FIXTURE_MEDIA, else the build's).
//
// --refuse takes a port and leaves it unlistened, so every connection is refused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/fixture-backend/FixtureBackend.h"

namespace {

using tools::fixture::BackendOptions;

void usage() {
    std::fprintf(
        stderr,
        "usage: fixture_backend [--fixtures DIR] [--tls] [--fault MODE] [--slow-ms N] [--log FILE|-] "
        "[--store DIR] [--media DIR] [--refuse] [--exit-with-parent]\n  MODE: none close 500 nonjson slow truncate\n");
}

struct CommandLine {
    BackendOptions options;
    bool refuse = false;
    bool exitWithParent = false;
};

bool parseArguments(int argc, char** argv, CommandLine& line) {
    line.options.fixturesDir = TVAPP_FIXTURE_DIR;
    line.options.mediaDir = tools::fixture::FixtureMedia::folderFrom(TVAPP_FIXTURE_MEDIA_DIR);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--tls") {
            line.options.tls = true;
        } else if (arg == "--refuse") {
            line.refuse = true;
        } else if (arg == "--exit-with-parent") {
            line.exitWithParent = true;
        } else if (arg == "--fixtures" && hasValue) {
            line.options.fixturesDir = argv[++i];
        } else if (arg == "--media" && hasValue) {
            line.options.mediaDir = argv[++i];
        } else if (arg == "--store" && hasValue) {
            line.options.storeDir = argv[++i];
        } else if (arg == "--log" && hasValue) {
            line.options.logPath = argv[++i];
        } else if (arg == "--slow-ms" && hasValue) {
            line.options.slowMs = std::atoi(argv[++i]);
        } else if (arg == "--fault" && hasValue) {
            auto fault = tools::fixture::parseFault(argv[++i]);
            if (!fault) return false;
            line.options.fault = *fault;
        } else {
            return false;
        }
    }
    return true;
}

// Owns one socket descriptor.
struct Socket {
    int fd = -1;
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

// A loopback port bound but never listened on: connections to it are refused.
int bindUnlistenedPort(Socket& socket) {
    socket.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    socklen_t len = sizeof a;
    ::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

void announcePort(int port, const std::string& base) {
    std::printf("%d\n", port);
    std::fflush(stdout);
    if (!base.empty()) std::fprintf(stderr, "fixture backend at %s\n", base.c_str());
}

// Blocks the stop signals in every thread made later, so that waitForStop() alone takes them.
sigset_t blockStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

void waitForStop(const sigset_t& set) {
    int sig = 0;
    sigwait(&set, &sig);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    if (!parseArguments(argc, argv, line)) {
        usage();
        return 2;
    }
    const sigset_t stopSignals = blockStopSignals();
    // The parent (a test run) going away stops the program as SIGTERM would.
    if (line.exitWithParent && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() == 1)) return 0;
    if (line.refuse) {
        Socket socket;
        int port = bindUnlistenedPort(socket);
        if (port < 0) return 1;
        announcePort(port, {});
        waitForStop(stopSignals);
        return 0;
    }
    tools::fixture::FixtureBackend backend(line.options);
    announcePort(backend.port(), backend.baseUrl());
    waitForStop(stopSignals);
    return 0;
}
