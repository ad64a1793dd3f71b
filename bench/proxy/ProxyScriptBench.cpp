// Requests through an HTTP proxy chosen by a proxy script (read once from a file, then kept,
// each request asking the evaluator process) against the same proxy set by the caller. Both
// run in one process against one loopback proxy, 2,000 small GETs 4 at a time; the rates and
// the ratio of scripted to set are printed at the end (goal: 0.8 or more).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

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

std::map<std::string, double>& rates() {
    static std::map<std::string, double> r;
    return r;
}

// Writes the proxy script and points the system settings at it; answers its path.
std::string useScript() {
    std::string path = (std::filesystem::temp_directory_path() / "tvapp-bench-proxy.pac").string();
    std::ofstream(path) << "function FindProxyForURL(url, host) {\n"
                           "  if (isPlainHostName(host) || dnsDomainIs(host, '.local')) return 'DIRECT';\n"
                           "  return 'PROXY 127.0.0.1:" << proxy().port() << "';\n}\n";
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
double runRequests(bool callerSetsProxy) {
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
    const auto start = std::chrono::steady_clock::now();
    for (auto& r : requests) r->startAsynchronous();
    platform::RunLoop::main().runUntil([&] { return done == kRequests; }, 600);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return failed || done != kRequests ? -1 : seconds;
}

void BM_ProxySetByCaller(benchmark::State& state) {
    platform::net::SystemProxySettings::setSourceForTesting({});
    double seconds = 0;
    for (auto _ : state) seconds = runRequests(true);
    if (seconds < 0) return state.SkipWithError("requests failed");
    state.counters["requests_per_s"] = kRequests / seconds;
    rates()["set"] = kRequests / seconds;
}
BENCHMARK(BM_ProxySetByCaller)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ProxyChosenByCachedScript(benchmark::State& state) {
    const std::string script = useScript();
    // The script file goes with the benchmark, however it ends.
    const platform::ScopeExit removeScript([&script] {
        std::error_code ignored;
        std::filesystem::remove(script, ignored);
    });
    runRequests(false);  // the script is read once; later requests use the kept text
    double seconds = 0;
    for (auto _ : state) seconds = runRequests(false);
    if (seconds < 0) return state.SkipWithError("requests failed");
    state.counters["requests_per_s"] = kRequests / seconds;
    rates()["script"] = kRequests / seconds;
    platform::net::SystemProxySettings::setSourceForTesting({});
}
BENCHMARK(BM_ProxyChosenByCachedScript)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto& r = rates();
    if (r.count("set") && r.count("script")) {
        std::printf("caller's proxy: %.0f requests/s\nscripted proxy: %.0f requests/s\nratio: %.2f (goal 0.8)\n",
                    r["set"], r["script"], r["script"] / r["set"]);
    }
    benchmark::Shutdown();
    return 0;
}
