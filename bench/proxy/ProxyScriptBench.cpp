// Requests through an HTTP proxy chosen by a proxy script against the same proxy set by the
// caller, in one process against one loopback proxy (tools/httpserver):
//  - 2,000 small GETs queued at once (the shared queue runs 4 at a time) with a one-line script,
//    read once from a file and then kept, each request asking the evaluator process: the rates
//    and their ratio (goal: 0.8 or more), from the medians of seven rounds that run both in
//    turn, and the CPU time each request costs the network thread and the evaluator process (on
//    a busy machine it moves less than the rates do);
//  - what a 5 KB and a 300 KB script add to a steady request, synchronous (one after another on
//    this thread) and asynchronous (4 at a time, each answer starting the next), and to the
//    first request of a fresh process, beside what the same script adds with pacparser answering
//    in this process and libcurl used directly making the request (steady: the answer and the
//    request; first: pacparser's start, its reading of the script, the answer and the request).
//    A steady run takes turns between the caller's proxy and the script (request by request, or
//    in 50 ms turns when 4 at a time), so that both meet the same load; a first request is timed
//    inside a fresh child process of this program. The figures are medians of seven rounds, the
//    order turning each round. The steady rates with a script over those with the caller's
//    proxy are held against the same goal of 0.8, for both ways and both scripts.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/proxy/PacparserPeer.h"
#include "bench/support/BenchChild.h"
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

// Points the system settings at the proxy script file at `path`.
void useScriptFile(const std::string& path) {
    platform::net::SystemProxySettings::Source source;
    source.lookup = [path](const std::string& name) -> std::optional<std::string> {
        if (name == "TVAPP_PROXY_SCRIPT_URL") return "file://" + path;
        return std::nullopt;
    };
    platform::net::SystemProxySettings::setSourceForTesting(source);
}

// Writes the proxy script and points the system settings at it; answers its path.
std::string useScript() {
    std::string path = (std::filesystem::temp_directory_path() / "tvapp-bench-proxy.pac").string();
    std::ofstream(path) << "function FindProxyForURL(url, host) {\n"
                           "  if (isPlainHostName(host) || dnsDomainIs(host, '.local')) return 'DIRECT';\n"
                           "  return 'PROXY 127.0.0.1:"
                        << proxy().port() << "';\n}\n";
    useScriptFile(path);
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

// ---- a script's cost: steady and first requests, ours beside pacparser with libcurl ----

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kOriginUrl = "http://origin.example/item";
constexpr const char* kOriginHost = "origin.example";
constexpr int kSteadyRounds = 7;
constexpr int kFirstRounds = 7;
// A steady run takes turns between requests with the caller's proxy and with the script for this
// long, after one turn of each not counted: one request each turn when they are made one at a
// time, kAsynchronousTurnSeconds (at least one request) when 4 at a time.
constexpr double kSteadySeconds = 0.4;
constexpr double kAsynchronousTurnSeconds = 0.05;
constexpr double kWarmUpSeconds = 0.01;
// HttpRequest's asynchronous requests in flight, as the shared queue runs them.
constexpr long kAsynchronousWidth = 4;

enum Script { kSmallScript, kLargeScript, kScriptCount };
const char* const kScriptKeys[kScriptCount] = {"5KB", "300KB"};
const char* const kScriptNames[kScriptCount] = {"5 KB", "300 KB"};
const size_t kScriptBytes[kScriptCount] = {5u << 10, 300u << 10};
// Every script walks this many host rules before it looks the host up in its table.
constexpr int kWalkedRules = 30;

// Who makes the requests: HttpRequest synchronous or asynchronous, or libcurl used directly with
// pacparser's answers.
enum Who { kSynchronous, kAsynchronous, kPacparser, kWhoCount };
const char* const kWhoKeys[kWhoCount] = {"synchronous", "asynchronous", "pacparser"};

enum Phase { kSteady, kFirst };

// Milliseconds per request with the caller's proxy and with the script, from one run.
struct Pair {
    double callerMs = 0;
    double scriptMs = 0;
};

// A run of one way of making requests: ran false when that way is not in this build.
struct PairRun {
    bool ran = true;
    bool ok = false;
    Pair ms;
};

PairRun notInThisBuild() {
    PairRun run;
    run.ran = false;
    return run;
}

std::map<std::tuple<int, int, int>, std::vector<Pair>>& pairs() {
    static std::map<std::tuple<int, int, int>, std::vector<Pair>> p;
    return p;
}

std::string scriptPath(Script script) {
    return (std::filesystem::temp_directory_path() / (std::string("tvapp-bench-proxy-") + kScriptKeys[script] + ".pac"))
        .string();
}

// A script of about `bytes` as large ones are written: a few host rules walked in turn, then a
// table of domains sent direct, looked up by each of the host's suffixes, then the proxy. Its
// size is in the loading; every question costs about the same.
std::string scriptText(size_t bytes, int port) {
    std::string rules;
    for (int i = 0; i < kWalkedRules; ++i)
        rules += "  if (dnsDomainIs(host, '.r" + std::to_string(i) + ".example')) return 'DIRECT';\n";
    const std::string function =
        "\n};\nfunction FindProxyForURL(url, host) {\n" + rules +
        "  for (var name = host.toLowerCase(); ; name = name.substring(name.indexOf('.') + 1)) {\n"
        "    if (Object.prototype.hasOwnProperty.call(direct, name)) return 'DIRECT';\n"
        "    if (name.indexOf('.') < 0) break;\n"
        "  }\n"
        "  return 'PROXY 127.0.0.1:" +
        std::to_string(port) + "';\n}\n";
    std::string text = "var direct = {\n  'd0.example': 1";
    for (int i = 1; text.size() + function.size() < bytes; ++i) text += ",\n  'd" + std::to_string(i) + ".example': 1";
    return text + function;
}

void writeScripts(int port) {
    for (int s = 0; s < kScriptCount; ++s)
        std::ofstream(scriptPath(static_cast<Script>(s))) << scriptText(kScriptBytes[s], port);
}

void removeScripts() {
    std::error_code ignored;
    for (int s = 0; s < kScriptCount; ++s) std::filesystem::remove(scriptPath(static_cast<Script>(s)), ignored);
}

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

SteadyClock::time_point secondsAfter(SteadyClock::time_point start, double seconds) {
    return start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

// With `callersProxy`, the proxy is set on the request, which then never asks the script.
HttpRequestRef makeRequest(bool callersProxy, int port) {
    HttpRequestRef r = HttpRequest::requestWithURL(platform::net::Url::parse(kOriginUrl));
    if (callersProxy) {
        r->setProxyHost("127.0.0.1");
        r->setProxyPort(port);
    }
    return r;
}

// The origin's name resolves nowhere: a request that went direct fails.
bool synchronousRequest(bool callersProxy, int port) {
    HttpRequestRef r = makeRequest(callersProxy, port);
    r->startSynchronous();
    return !r->error() && r->responseStatusCode() == 200;
}

// Asynchronous requests kAsynchronousWidth at a time, each answer starting the next while
// `more(started)` holds; answers how many were made, or -1 when one failed.
long asynchronousRequests(bool callersProxy, int port, const std::function<bool(long started)>& more) {
    long started = 0, done = 0;
    bool failed = false;
    std::function<void()> startOne = [&] {
        HttpRequestRef r = makeRequest(callersProxy, port);
        started++;
        auto next = [&] {
            done++;
            if (!failed && more(started)) startOne();
        };
        r->setCompletionBlock(next);
        r->setFailedBlock([&failed, next] {
            failed = true;
            next();
        });
        r->startAsynchronous();
    };
    for (long i = 0; i < kAsynchronousWidth && more(started); i++) startOne();
    platform::RunLoop::main().runUntil([&] { return done == started; }, 600);
    return failed || done != started ? -1 : done;
}

// One GET of libcurl's through the proxy the script names, or through the loopback proxy itself
// without a script.
bool pacparserRequest(const bench_proxy::PacparserScript* script, bench_proxy::CurlGetter& getter, int port) {
    std::string proxyAddress = "127.0.0.1:" + std::to_string(port);
    if (script) {
        std::optional<std::string> chosen = script->firstProxy(kOriginUrl, kOriginHost);
        if (!chosen) return false;
        proxyAddress = *chosen;
    }
    return getter.get(kOriginUrl, proxyAddress);
}

// Requests of one kind until `until` has passed, at least one; answers how many, or -1 when one
// failed.
using Turn = std::function<long(bool withScript, SteadyClock::time_point until)>;

long oneAtATime(const std::function<bool()>& request, SteadyClock::time_point until) {
    long made = 0;
    do {
        if (!request()) return -1;
        made++;
    } while (SteadyClock::now() < until);
    return made;
}

// Turns with the caller's proxy and with the script, each `turnSeconds` long or one request when
// 0, so that both meet the same load.
PairRun alternatingRun(const Turn& turn, double turnSeconds) {
    PairRun run;
    for (bool withScript : {false, true})
        if (turn(withScript, secondsAfter(SteadyClock::now(), kWarmUpSeconds)) < 0) return run;
    double seconds[2] = {0, 0};
    long made[2] = {0, 0};
    for (const auto runStart = SteadyClock::now(); secondsSince(runStart) < kSteadySeconds;) {
        for (bool withScript : {false, true}) {
            const auto start = SteadyClock::now();
            const long n = turn(withScript, secondsAfter(start, turnSeconds));
            if (n < 0) return run;
            seconds[withScript] += secondsSince(start);
            made[withScript] += n;
        }
    }
    run.ms = {seconds[0] * 1e3 / static_cast<double>(made[0]), seconds[1] * 1e3 / static_cast<double>(made[1])};
    run.ok = true;
    return run;
}

PairRun steadyRun(Who who, Script script, int port) {
    useScriptFile(scriptPath(script));
    if (who == kSynchronous)
        return alternatingRun(
            [port](bool withScript, SteadyClock::time_point until) {
                return oneAtATime([&] { return synchronousRequest(!withScript, port); }, until);
            },
            0);
    if (who == kAsynchronous)
        return alternatingRun(
            [port](bool withScript, SteadyClock::time_point until) {
                return asynchronousRequests(
                    !withScript, port, [until](long started) { return started < 1 || SteadyClock::now() < until; });
            },
            kAsynchronousTurnSeconds);
    if (!bench_proxy::pacparserBuilt()) return notInThisBuild();
    const bench_proxy::PacparserScript pac(scriptPath(script));
    if (!pac.loaded()) return {};
    bench_proxy::CurlGetter getter;
    return alternatingRun(
        [&](bool withScript, SteadyClock::time_point until) {
            return oneAtATime([&] { return pacparserRequest(withScript ? &pac : nullptr, getter, port); }, until);
        },
        0);
}

void record(benchmark::State& state, Phase phase, Who who, Script script, const PairRun& run) {
    if (!run.ran) return state.SkipWithError("pacparser is not in this build");
    if (!run.ok) return state.SkipWithError("requests failed");
    state.counters["caller_proxy_ms"] = run.ms.callerMs;
    state.counters["script_ms"] = run.ms.scriptMs;
    pairs()[{phase, who, script}].push_back(run.ms);
}

void BM_Steady(benchmark::State& state, Who who, Script script) {
    PairRun run;
    for (auto _ : state) run = steadyRun(who, script, proxy().port());
    proxy().clearLog();
    platform::net::SystemProxySettings::setSourceForTesting({});
    record(state, kSteady, who, script, run);
}

// The child: the first request of a fresh process, timed from inside, its milliseconds printed.
[[noreturn]] void firstRequestChild(Who who, std::optional<Script> script, int port) {
    platform::RunLoop::main();  // this thread is the main thread
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (who != kPacparser && script) useScriptFile(scriptPath(*script));
    const double start = bench_support::monotonicMs();
    bool ok = false;
    if (who == kSynchronous) {
        ok = synchronousRequest(!script, port);
    } else if (who == kAsynchronous) {
        ok = asynchronousRequests(!script, port, [](long started) { return started < 1; }) == 1;
    } else {
        std::optional<bench_proxy::PacparserScript> pac;
        if (script) pac.emplace(scriptPath(*script));
        bench_proxy::CurlGetter getter;
        ok = (!pac || pac->loaded()) && pacparserRequest(pac ? &*pac : nullptr, getter, port);
    }
    std::printf("ms %.3f\n", bench_support::monotonicMs() - start);
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
}

// One child's first request: with the script, or with the caller's proxy when none is given.
std::optional<double> firstRequestMs(Who who, std::optional<Script> script) {
    std::string dataDir = (std::filesystem::temp_directory_path() / "tvapp-bench-proxy-data-XXXXXX").string();
    if (!::mkdtemp(dataDir.data())) return std::nullopt;
    const auto child = bench_support::runThisProgram(
        {std::string("--first=") + kWhoKeys[who], "--script=" + std::string(script ? kScriptKeys[*script] : ""),
         "--port=" + std::to_string(proxy().port())},
        dataDir);
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
    std::filesystem::remove(dataDir + ".log", ignored);
    std::istringstream lines(child.output);
    std::string key;
    double ms = 0;
    if (!child.ok || !(lines >> key >> ms) || key != "ms") return std::nullopt;
    return ms;
}

// A child with the caller's proxy and one with the script, the first of them taking turns.
PairRun firstRun(Who who, Script script, int round) {
    if (who == kPacparser && !bench_proxy::pacparserBuilt()) return notInThisBuild();
    PairRun run;
    std::optional<double> caller, withScript;
    if (round % 2 == 0) caller = firstRequestMs(who, std::nullopt);
    withScript = firstRequestMs(who, script);
    if (round % 2 == 1) caller = firstRequestMs(who, std::nullopt);
    if (!caller || !withScript) return run;
    run.ms = {*caller, *withScript};
    run.ok = true;
    return run;
}

void BM_First(benchmark::State& state, Who who, Script script, int round) {
    PairRun run;
    for (auto _ : state) run = firstRun(who, script, round);
    proxy().clearLog();
    record(state, kFirst, who, script, run);
}

// Every way and script in rounds, the first of each round taking turns.
void registerScriptCosts() {
    const int count = static_cast<int>(kWhoCount) * static_cast<int>(kScriptCount);
    auto name = [](const char* phase, int which, int round) {
        return std::string(phase) + "/" + kWhoKeys[which / kScriptCount] + "/script_" +
               kScriptKeys[which % kScriptCount] + "/round:" + std::to_string(round + 1);
    };
    for (int round = 0; round < kSteadyRounds; ++round)
        for (int which : bench_support::alternatingOrder(count, round))
            benchmark::RegisterBenchmark(name("steady", which, round).c_str(), BM_Steady,
                                         static_cast<Who>(which / kScriptCount),
                                         static_cast<Script>(which % kScriptCount))
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseRealTime();
    for (int round = 0; round < kFirstRounds; ++round)
        for (int which : bench_support::alternatingOrder(count, round))
            benchmark::RegisterBenchmark(name("first", which, round).c_str(), BM_First,
                                         static_cast<Who>(which / kScriptCount),
                                         static_cast<Script>(which % kScriptCount), round)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseRealTime();
}

// ---- the summary of a script's cost ----

// The medians of a way's runs: each side, what the script adds (the median of the runs'
// differences) and the rate with the script over the caller's proxy (of the runs' ratios).
struct Medians {
    bool measured = false;
    double callerMs = 0, scriptMs = 0, addedMs = 0, rateRatio = 0;
};

Medians medians(Phase phase, Who who, Script script) {
    const std::vector<Pair>& runs = pairs()[{phase, who, script}];
    Medians m;
    if (runs.empty()) return m;
    std::vector<double> caller, withScript, added, ratio;
    for (const Pair& p : runs) {
        caller.push_back(p.callerMs);
        withScript.push_back(p.scriptMs);
        added.push_back(p.scriptMs - p.callerMs);
        ratio.push_back(p.callerMs / p.scriptMs);
    }
    m = {true, bench_support::median(caller), bench_support::median(withScript), bench_support::median(added),
         bench_support::median(ratio)};
    return m;
}

std::string number(bool measured, const char* format, double value) {
    if (!measured) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// What our script adds over what pacparser's adds; "-" when either is missing or pacparser's
// is too small to read.
std::string addedRatio(const Medians& ours, const Medians& theirs) {
    if (!ours.measured || !theirs.measured || theirs.addedMs <= 0) return "-";
    return number(true, "%.2fx", std::max(0.0, ours.addedMs) / theirs.addedMs);
}

void printScriptCostRow(Phase phase, Who who, Script script) {
    const Medians ours = medians(phase, who, script), theirs = medians(phase, kPacparser, script);
    const bool steady = phase == kSteady;
    std::printf("%-6s %-12s %6s  %9s %9s %9s  %9s %9s %9s  %9s  %s\n", steady ? "steady" : "first", kWhoKeys[who],
                kScriptNames[script], number(ours.measured, "%.3f", ours.callerMs).c_str(),
                number(ours.measured, "%.3f", ours.scriptMs).c_str(),
                number(ours.measured, "%+.3f", ours.addedMs).c_str(),
                number(theirs.measured, "%.3f", theirs.callerMs).c_str(),
                number(theirs.measured, "%.3f", theirs.scriptMs).c_str(),
                number(theirs.measured, "%+.3f", theirs.addedMs).c_str(), addedRatio(ours, theirs).c_str(),
                steady ? number(ours.measured, "%.2f", ours.rateRatio).c_str() : "");
}

void printScriptCosts() {
    std::printf(
        "\na proxy script's cost, ms per request, HttpRequest beside pacparser's answers with libcurl (medians of"
        " %d alternating rounds: steady, runs taking turns between the caller's proxy and the script; first, the"
        " first request of fresh processes)\n",
        kSteadyRounds);
    std::printf("%-26s  %-29s  %-29s  %9s  %s\n", "", "HttpRequest", "pacparser + libcurl", "adds", "steady rate");
    std::printf("%-26s  %9s %9s %9s  %9s %9s %9s  %9s  %s\n", "", "caller's", "script", "adds", "libcurl", "pacparser",
                "adds", "ours/pac", "script/caller's (goal >= 0.80)");
    for (Phase phase : {kSteady, kFirst})
        for (Who who : {kSynchronous, kAsynchronous})
            for (int s = 0; s < kScriptCount; ++s) printScriptCostRow(phase, who, static_cast<Script>(s));
}

// The goal's line: the lowest steady rate ratio of both ways and both scripts.
void printSteadyGoal() {
    std::optional<double> lowest;
    std::string where;
    for (Who who : {kSynchronous, kAsynchronous})
        for (int s = 0; s < kScriptCount; ++s) {
            const Medians m = medians(kSteady, who, static_cast<Script>(s));
            if (m.measured && (!lowest || m.rateRatio < *lowest)) {
                lowest = m.rateRatio;
                where = std::string(kWhoKeys[who]) + " " + kScriptNames[s];
            }
        }
    if (lowest)
        std::printf(
            "goal: steady requests with a script at >= 0.80 of the rate with the caller's proxy, synchronous and"
            " asynchronous, both scripts: %s (lowest %.2f, %s)\n",
            *lowest >= 0.8 ? "met" : "not met", *lowest, where.c_str());
    std::printf(
        "scripts: %d host rules, then a table of domains looked up by the host's suffixes; pacparser + libcurl:"
        " one request at a time over a kept connection, the asynchronous rows read against the same figures\n",
        kWalkedRules);
    if (!bench_proxy::pacparserBuilt())
        std::printf("pacparser was not found at build time: its figures print - (bash scripts/install-deps bench)\n");
}

// "--first=WHO --script=KEY --port=N": this process is a child timing one first request (with
// the caller's proxy when KEY is empty).
void runChildIfAsked(int argc, char** argv) {
    std::string first, script;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--first=", 8) == 0) first = argv[i] + 8;
        if (std::strncmp(argv[i], "--script=", 9) == 0) script = argv[i] + 9;
        if (std::strncmp(argv[i], "--port=", 7) == 0) port = std::atoi(argv[i] + 7);
    }
    if (first.empty()) return;
    std::optional<Script> chosen;
    for (int s = 0; s < kScriptCount; ++s)
        if (script == kScriptKeys[s]) chosen = static_cast<Script>(s);
    for (int who = 0; who < kWhoCount; ++who)
        if (first == kWhoKeys[who]) firstRequestChild(static_cast<Who>(who), chosen, port);
    std::_Exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    runChildIfAsked(argc, argv);
    const auto loadAtStart = bench_support::machineLoad();
    bench_support::printMachineLoad("at start", loadAtStart);
    benchmark::Initialize(&argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    writeScripts(proxy().port());
    registerRounds(7);
    registerScriptCosts();
    benchmark::RunSpecifiedBenchmarks();
    removeScripts();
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
    printScriptCosts();
    printSteadyGoal();
    bench_support::printMachineLoadAtStartAndEnd(loadAtStart);
    benchmark::Shutdown();
    return 0;
}
