#pragma once
// The fixture backend program run as a child process for one test: started on an ephemeral
// loopback port (read from the first line it prints), stopped with SIGTERM when the object goes.
// Its control paths are reached over a plain socket, apart from the HTTP client under test.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace tvapp::test {

class FixtureBackendProcess {
public:
    // The built program (from the build system).
    static std::string programPath();

    // Starts the program with these arguments; fails the test (and throws) when it does not
    // print its port within a bounded time. `command` replaces the program (e.g. the script).
    explicit FixtureBackendProcess(const std::vector<std::string>& arguments = {},
                                   const std::vector<std::string>& command = {});
    ~FixtureBackendProcess();
    FixtureBackendProcess(const FixtureBackendProcess&) = delete;
    FixtureBackendProcess& operator=(const FixtureBackendProcess&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" ("https" when started with --tls).
    std::string origin() const;
    // origin() + "/tarn/api2".
    std::string apiBase() const;

    // Ends the program now; its port then refuses connections.
    void stop();
    bool running() const { return pid_ > 0; }

    // Switches the fault of every later request ("none", "close", "500", ...).
    void setFault(const std::string& mode, int slowMs = 0);
    // The request log: an array of {"method", "path", "query", "form"}.
    platform::ArrayRef requests();
    void clearRequests();
    // The most requests the program was answering at once since the log was last cleared.
    int maxRequestsInFlight();
    // The requests it is answering now (a slow reply to a request its client cancelled still
    // counts until it is written).
    int requestsInFlight();

    // Body of a GET of a control path; fails the test when there is no answer.
    std::string control(const std::string& pathAndQuery);

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool tls_ = false;
};

}  // namespace tvapp::test
