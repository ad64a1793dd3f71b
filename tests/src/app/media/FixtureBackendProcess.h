/*
 * Spawns the fixture backend executable with its standard output piped back, reads the first line
 * it prints as a port number, and sends SIGTERM to the child and reaps it on destruction. The
 * constructor does all the work and reports each failure through ADD_FAILURE instead of throwing,
 * so a failed start leaves pid_ or port_ at -1 and the test carries on. port() and baseUrl() only
 * read the stored port.
 */
#pragma once
// The fixture backend program as a child process on an ephemeral loopback port, stopped when
// the object goes. Start-up waits a bounded time for the port line and fails the test clearly.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// posix_spawn takes the environment explicitly; passing environ gives the child this process's
// variables.
extern char** environ;

namespace app::media::test {

class FixtureBackendProcess {
public:
    explicit FixtureBackendProcess(std::vector<std::string> extraArgs = {}) {
        int out[2];
        if (pipe(out) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        std::vector<std::string> args{TVAPP_FIXTURE_BACKEND};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child the pipe's write end becomes stdout and the read end is closed, so only the
        // parent reads.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its write end at once so that read() sees end-of-file if the child
        // exits without printing.
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            pid_ = -1;
            ADD_FAILURE() << "cannot start " << TVAPP_FIXTURE_BACKEND;
            return;
        }
        port_ = readPort(out[0]);
        close(out[0]);
        if (port_ <= 0) ADD_FAILURE() << "the fixture backend printed no port within 10 s";
    }
    ~FixtureBackendProcess() {
        // A start that never spawned leaves pid_ at -1, so there is no child to signal or wait
        // for.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    FixtureBackendProcess(const FixtureBackendProcess&) = delete;
    FixtureBackendProcess& operator=(const FixtureBackendProcess&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/tarn/api2"; }

private:
    static int readPort(int fd) {
        std::string line;
        char c = 0;
        // At most 16 characters are read, one byte per call; a longer line is cut and parsed as
        // is.
        while (line.size() < 16) {
            pollfd p{fd, POLLIN, 0};
            // Each byte gets its own 10-second poll, so a slowly printed line can take longer in
            // all; a timeout, a poll error or end-of-file answers -1.
            if (poll(&p, 1, 10000) <= 0 || read(fd, &c, 1) != 1) return -1;
            if (c == '\n') break;
            line += c;
        }
        // atoi gives 0 for a non-numeric line, which the constructor's port_ <= 0 check reports as
        // no port.
        return std::atoi(line.c_str());
    }

    pid_t pid_ = -1;
    int port_ = -1;
};

}  // namespace app::media::test
