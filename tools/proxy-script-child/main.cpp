// proxy_script_child: asks the shared proxy script evaluator about a script that never returns,
// writes the evaluator's process id on its standard output once the evaluator has run the
// script a while, and then ends as its argument says: "exit" ends it (_exit) when a line or
// the end comes on its standard input; "wait" waits to be killed. The evaluator's tests start
// it to see that an evaluator ends with the program that asked, however that program ends.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/network/ProxyScript.h"
#include "platform/network/Url.h"

namespace {

// Seconds of CPU a process has used so far (user and system).
double cpuSecondsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) return 0;
    std::istringstream fields(stat.substr(afterName + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // The fields after the name start at the state (field 3); utime and stime are 14 and 15.
    for (int i = 3; i <= 13 && fields >> field; ++i) {}
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Longer than any evaluator's start, so that the script is surely running.
constexpr double kRunningCpuSeconds = 1;
constexpr double kWaitSeconds = 300;

}  // namespace

int main(int argc, char** argv) {
    const bool exitOnInput = argc == 2 && std::strcmp(argv[1], "exit") == 0;
    if (argc != 2 || (!exitOnInput && std::strcmp(argv[1], "wait") != 0)) {
        std::fprintf(stderr, "usage: proxy_script_child exit|wait\n");
        return 2;
    }
    auto& evaluator = platform::net::ProxyScriptEvaluator::shared();
    evaluator.setDeadlineSeconds(3600);
    std::thread([] {
        platform::net::ProxyScriptEvaluator::shared().evaluate("function FindProxyForURL(u, h) { for (;;) {} }",
                                                               *platform::net::Url::parse("http://loop.example/"));
    }).detach();

    pid_t pid = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    while (std::chrono::steady_clock::now() < until) {
        pid = evaluator.evaluatorPidForTesting();
        if (pid > 0 && cpuSecondsOf(pid) >= kRunningCpuSeconds) break;
        pid = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid == 0) {
        std::fprintf(stderr, "proxy_script_child: the evaluator did not run the script\n");
        return 1;
    }
    std::printf("%d\n", pid);
    std::fflush(stdout);
    if (exitOnInput) {
        char c = 0;
        while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {}
        _exit(0);
    }
    for (;;) ::pause();
}
