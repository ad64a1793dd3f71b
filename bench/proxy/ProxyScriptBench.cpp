// Requests through an HTTP proxy chosen by a proxy script (read once from a file, then kept,
// each request asking the evaluator process) against the same proxy set by the caller. Both
// run in one process against one loopback proxy, 2,000 small GETs 4 at a time; the rates and
// the ratio of scripted to set are printed at the end (goal: 0.8 or more), from the medians of
// seven rounds that run both in turn, with the machine's load. The CPU time each request costs
// the network thread and the evaluator process is printed too: on a busy machine it moves less
// than the rates do.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchMachine.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/SystemProxySettings.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpRequest.h"
#include "tests/support/HttpTestServer.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

constexpr int kRequests = 2000;

HttpTestServer& proxy() {
    static auto* s = [] {
        auto* srv = new HttpTestServer();
        srv->setHandler([](const tvapp::test::TestRequest&) { return TestResponse::text(std::string(120, 'p')); });
        return srv;
    }();
    return *s;
}

std::map<std::string, std::vector<double>>& rates() {
    static std::map<std::string, std::vector<double>> r;
    return r;
}

// Microseconds of CPU per request, by path and by who spent them.
std::map<std::string, std::vector<double>>& cpuPerRequest() {
    static std::map<std::string, std::vector<double>> c;
    return c;
}

// Nanoseconds on the CPU so far of a process (a child of ours) from its schedstat.
double cpuNanoseconds(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// CPU so far of this process's threads (the HTTP client's network thread among them) and of
// our child processes (the evaluator).
struct CpuSoFar {
    bench_support::ThreadTimes threads;
    double childNanoseconds = 0;
};

CpuSoFar cpuSoFar() {
    CpuSoFar cpu;
    cpu.threads = bench_support::threadTimes();
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return cpu;
    while (dirent* entry = ::readdir(tasks)) {
        const std::string tid = entry->d_name;
        if (tid == "." || tid == "..") continue;
        std::istringstream children(firstLine("/proc/self/task/" + tid + "/children"));
        for (std::string pid; children >> pid;) cpu.childNanoseconds += cpuNanoseconds(pid);
    }
    ::closedir(tasks);
    return cpu;
}

void recordCpu(const std::string& path, const CpuSoFar& before, const CpuSoFar& after) {
    const double networkSeconds = bench_support::cpuByThreadName(before.threads, after.threads)["HttpRequest net"];
    cpuPerRequest()[path + " network thread"].push_back(networkSeconds * 1e6 / kRequests);
    cpuPerRequest()[path + " evaluator"].push_back((after.childNanoseconds - before.childNanoseconds) / 1e3 /
                                                   kRequests);
}

// Writes the proxy script and points the system settings at it; answers its path.
std::string useScript() {
    std::string path = (std::filesystem::temp_directory_path() / "tvapp-bench-proxy.pac").string();
    std::ofstream(path) << "function FindProxyForURL(url, host) {\n"
                           "  if (isPlainHostName(host) || dnsDomainIs(host, '.local')) return 'DIRECT';\n"
                           "  return 'PROXY 127.0.0.1:"
                        << proxy().port() << "';\n}\n";
    platform::net::SystemProxySettings::Source source;
    source.lookup = [path](const std::string& name) -> std::optional<std::string> {
        if (name == "TVAPP_PROXY_SCRIPT_URL") return "file://" + path;
        return std::nullopt;
    };
    platform::net::SystemProxySettings::setSourceForTesting(source);
    return path;
}

// Runs kRequests GETs on the shared queue; answers the seconds taken, or a negative value on
// a failure.
double runRequests(bool callerSetsProxy, bool recordCpuTime = true) {
    const auto url = platform::net::Url::parse("http://origin.example/item");
    int done = 0, failed = 0;
    std::vector<HttpRequestRef> requests;
    for (int i = 0; i < kRequests; i++) {
        HttpRequestRef r = HttpRequest::requestWithURL(url);
        if (callerSetsProxy) {
            r->setProxyHost("127.0.0.1");
            r->setProxyPort(proxy().port());
        }
        r->setCompletionBlock([&done] { done++; });
        r->setFailedBlock([&done, &failed] {
            done++;
            failed++;
        });
        requests.push_back(r);
    }
    const CpuSoFar cpuBefore = cpuSoFar();
    const auto start = std::chrono::steady_clock::now();
    for (auto& r : requests) r->startAsynchronous();
    platform::RunLoop::main().runUntil([&] { return done == kRequests; }, 600);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (recordCpuTime) recordCpu(callerSetsProxy ? "caller's proxy:" : "scripted proxy:", cpuBefore, cpuSoFar());
    return failed || done != kRequests ? -1 : seconds;
}

void BM_ProxySetByCaller(benchmark::State& state) {
    platform::net::SystemProxySettings::setSourceForTesting({});
    double seconds = 0;
    for (auto _ : state) seconds = runRequests(true);
    if (seconds < 0) return state.SkipWithError("requests failed");
    state.counters["requests_per_s"] = kRequests / seconds;
    rates()["set"].push_back(kRequests / seconds);
}

void BM_ProxyChosenByCachedScript(benchmark::State& state) {
    const std::string script = useScript();
    // The script file goes with the benchmark, however it ends.
    const platform::ScopeExit removeScript([&script] {
        std::error_code ignored;
        std::filesystem::remove(script, ignored);
    });
    // The script is read once; later requests use the kept text.
    static const bool warmed = runRequests(false, false) >= 0;
    (void)warmed;
    double seconds = 0;
    for (auto _ : state) seconds = runRequests(false);
    if (seconds < 0) return state.SkipWithError("requests failed");
    state.counters["requests_per_s"] = kRequests / seconds;
    rates()["script"].push_back(kRequests / seconds);
    platform::net::SystemProxySettings::setSourceForTesting({});
}

// Both ways in rounds, the first of each round taking turns.
void registerRounds(int rounds) {
    for (int round = 0; round < rounds; ++round) {
        for (int which : bench_support::alternatingOrder(2, round)) {
            const std::string name =
                std::string(which == 0 ? "caller_proxy" : "scripted_proxy") + "/round:" + std::to_string(round + 1);
            benchmark::RegisterBenchmark(name.c_str(), which == 0 ? BM_ProxySetByCaller : BM_ProxyChosenByCachedScript)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseRealTime();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto loadAtStart = bench_support::machineLoad();
    bench_support::printMachineLoad("at start", loadAtStart);
    benchmark::Initialize(&argc, argv);
    registerRounds(7);
    benchmark::RunSpecifiedBenchmarks();
    auto& r = rates();
    const double set = bench_support::median(r["set"]), script = bench_support::median(r["script"]);
    if (set > 0 && script > 0) {
        std::printf(
            "caller's proxy: %.0f requests/s\nscripted proxy: %.0f requests/s\nratio: %.2f (goal 0.8; medians of"
            " %zu alternating runs each)\n",
            set, script, script / set, r["set"].size());
    }
    for (const auto& [who, values] : cpuPerRequest())
        std::printf("%s %.1f us CPU per request (median)\n", who.c_str(), bench_support::median(values));
    bench_support::printMachineLoadAtStartAndEnd(loadAtStart);
    benchmark::Shutdown();
    return 0;
}
