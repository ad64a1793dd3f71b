// HttpRequest beside the main-loop HTTP clients a Linux developer would pick for the same
// contract (libsoup 3 on a GLib main loop, Qt 6's network access manager on a QCoreApplication
// loop), with libcurl's multi interface used directly as the limit, on loopback:
//  - 10,000 small GETs over keep-alive, 4 at a time (each answer starts the next);
//  - the same 10,000 handed to the client all at once;
//  - one 200 MB download written to a file.
// The server runs in a child process, so this process's CPU time is the clients' alone. Every
// workload runs in rounds (--rounds=N, 3 by default), the clients in a turning order each round,
// and the summary takes the median of each client's rounds: a load that comes and goes on a
// busy machine falls on every client alike. Beside the rates it prints the CPU time per request
// of each thread the client used, and "-" for a library this build does not have.
//
// Where HttpRequest stands (8-core virtual machine, pinned with taskset): small GETs 4 at a time
// about 1.3x libsoup and 1.5x Qt, but 0.41-0.46 of raw libcurl, on one core and on six alike;
// all queued far ahead of every other client; the download at raw libcurl's speed. On one core
// a request costs the network thread about 25 us and the main thread about 8 us, against 11 us
// for raw libcurl's single thread; across cores the same work costs two to three times the CPU
// (wake-ups between processors). Of the network thread's time on one core, libcurl's own code
// is about a fifth and the kernel (send, receive, poll, waking the main loop) over a quarter;
// the rest is spread thin over the request's own steps, none above 4 %. The gap to raw libcurl
// is the hop to the network thread and back that every request makes: one thread that never
// sleeps between requests has no wake-ups to pay.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/http/HttpPeers.h"
#include "bench/support/BenchMachine.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/HttpReadStream.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpRequest.h"
#include "tests/support/HttpTestServer.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;

constexpr int kSmallRequests = 10000;
constexpr int kWidth = 4;
constexpr size_t kLargeSize = 200u * 1024 * 1024;

// ---- the server, in a child process ----

std::string& baseUrl() {
    static std::string url;
    return url;
}

std::string serverUrl(const char* path) { return baseUrl() + path; }

// Forks the loopback server before this process starts any thread. The child serves until its
// parent goes (the pipe closes, or the parent dies), forgetting its request log every second.
pid_t startServerProcess() {
    int portPipe[2], lifePipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(lifePipe) != 0) return -1;
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(portPipe[1]);
        ::close(lifePipe[0]);  // lifePipe[1] stays open in the parent until it exits
        int port = 0;
        if (::read(portPipe[0], &port, sizeof port) != sizeof port) return -1;
        ::close(portPipe[0]);
        baseUrl() = "http://127.0.0.1:" + std::to_string(port);
        return child;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(portPipe[0]);
    ::close(lifePipe[1]);
    auto* server = new tvapp::test::HttpTestServer();
    server->route("/small", tvapp::test::TestResponse::text(std::string(120, 's')));
    std::string large(kLargeSize, '\0');
    for (size_t i = 0; i < large.size(); i++) large[i] = static_cast<char>('a' + i % 26);
    tvapp::test::TestResponse big;
    big.body = std::move(large);
    big.headers.emplace_back("Content-Type", "application/octet-stream");
    server->route("/large", std::move(big));
    const int port = server->port();
    if (::write(portPipe[1], &port, sizeof port) != sizeof port) ::_exit(1);
    for (;;) {
        pollfd p{lifePipe[0], POLLIN, 0};
        if (::poll(&p, 1, 1000) > 0) ::_exit(0);  // the parent closed its end or exited
        server->clearLog();
    }
}

// ---- samples and their medians ----

enum Client { kOurs, kSoup, kQt, kCurl, kClientCount };
const char* const kClientNames[kClientCount] = {"HttpRequest", "libsoup3", "Qt6", "raw libcurl"};
const char* const kClientKeys[kClientCount] = {"ours", "soup", "qt", "curl"};

enum Workload { kSmall4, kSmallAll, kLarge, kWorkloadCount };
const char* const kWorkloadKeys[kWorkloadCount] = {"small_4_at_a_time", "small_all_queued", "large_200MB"};

struct Sample {
    double rate = 0;  // requests/s or bytes/s
    std::map<std::string, double> cpuUsPerRequest;
};

// The key of the whole process's CPU time in a sample.
const char* const kAllThreads = "all threads";

std::map<std::pair<int, int>, std::vector<Sample>>& samples() {
    static std::map<std::pair<int, int>, std::vector<Sample>> s;
    return s;
}

// Times one run of a workload and records it, or marks the benchmark as not run.
void measure(benchmark::State& state, Workload w, Client c, const std::function<bench_http::PeerRun()>& run) {
    bench_http::PeerRun result;
    bench_support::ThreadTimes before, after;
    timespec processBefore{}, processAfter{};
    for (auto _ : state) {
        before = bench_support::threadTimes();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processBefore);
        result = run();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processAfter);
        after = bench_support::threadTimes();
    }
    if (!result.ran) {
        state.SkipWithError("not in this build");
        return;
    }
    if (!result.ok) {
        state.SkipWithError("requests failed");
        return;
    }
    Sample s;
    const double units = w == kLarge ? 1.0 : kSmallRequests;
    s.rate = (w == kLarge ? static_cast<double>(kLargeSize) : units) / result.seconds;
    // The whole process too: a thread that ended before the run did (Qt's, when its manager goes)
    // is missing from the threads' own figures.
    const double processSeconds = static_cast<double>(processAfter.tv_sec - processBefore.tv_sec) +
                                  static_cast<double>(processAfter.tv_nsec - processBefore.tv_nsec) / 1e9;
    s.cpuUsPerRequest[kAllThreads] = processSeconds * 1e6 / units;
    for (const auto& [name, seconds] : bench_support::cpuByThreadName(before, after)) {
        s.cpuUsPerRequest[name] = seconds * 1e6 / units;
        std::string counter = name + "_us_per_request";
        std::replace(counter.begin(), counter.end(), ' ', '_');
        if (w != kLarge) state.counters[counter] = s.cpuUsPerRequest[name];
    }
    state.counters[w == kLarge ? "MB_per_s" : "requests_per_s"] = w == kLarge ? s.rate / 1e6 : s.rate;
    samples()[{w, c}].push_back(std::move(s));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string tempFile(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

bool fileHas(const std::string& path, size_t size) {
    std::error_code ec;
    const bool ok = std::filesystem::file_size(path, ec) == size;
    std::filesystem::remove(path, ec);
    return ok;
}

// ---- ours ----

// Width 0: all handed to the shared queue at once (it runs 4 at a time).
bench_http::PeerRun oursSmallGets(int width) {
    auto url = platform::net::Url::parse(serverUrl("/small"));
    int done = 0, failed = 0, started = 0;
    std::vector<HttpRequestRef> held;
    std::function<HttpRequestRef()> make = [&] {
        HttpRequestRef r = HttpRequest::requestWithURL(url);
        started++;
        auto next = [&] {
            done++;
            if (width > 0 && started < kSmallRequests) make()->startAsynchronous();
        };
        r->setCompletionBlock(next);
        r->setFailedBlock([&, next] {
            failed++;
            next();
        });
        return r;
    };
    const auto start = std::chrono::steady_clock::now();
    if (width > 0) {
        for (int i = 0; i < width; i++) make()->startAsynchronous();
    } else {
        held.reserve(kSmallRequests);
        for (int i = 0; i < kSmallRequests; i++) held.push_back(make());
        for (auto& r : held) r->startAsynchronous();
    }
    platform::RunLoop::main().runUntil([&] { return done == kSmallRequests; }, 600);
    return {true, failed == 0 && done == kSmallRequests, secondsSince(start)};
}

bench_http::PeerRun oursDownload() {
    auto url = platform::net::Url::parse(serverUrl("/large"));
    const std::string path = tempFile("bench_http_ours.bin");
    const auto start = std::chrono::steady_clock::now();
    HttpRequestRef r = HttpRequest::requestWithURL(url);
    r->setDownloadDestinationPath(path);
    r->setTimeOutSeconds(120);
    bool done = false;
    r->setCompletionBlock([&done] { done = true; });
    r->setFailedBlock([&done] { done = true; });
    r->startAsynchronous();
    platform::RunLoop::main().runUntil([&] { return done; }, 600);
    const double seconds = secondsSince(start);
    return {true, !r->error() && fileHas(path, kLargeSize), seconds};
}

// ---- raw libcurl ----

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }
size_t toFile(char* p, size_t size, size_t n, void* f) { return std::fwrite(p, size, n, static_cast<FILE*>(f)) * size; }

// Width 0: every transfer added to the multi handle at once, with 4 connections to the host.
bench_http::PeerRun curlSmallGets(int width) {
    const std::string address = serverUrl("/small");
    const auto start = std::chrono::steady_clock::now();
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kWidth));
    std::vector<CURL*> easies;
    int started = 0, done = 0;
    bool ok = true;
    auto add = [&](CURL* e) {
        curl_easy_setopt(e, CURLOPT_URL, address.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_multi_add_handle(multi, e);
        started++;
    };
    for (int i = 0; i < (width > 0 ? width : kSmallRequests); i++) {
        easies.push_back(curl_easy_init());
        add(easies.back());
    }
    while (done < kSmallRequests) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
            if (m->msg != CURLMSG_DONE) continue;
            done++;
            if (m->data.result != CURLE_OK) ok = false;
            CURL* e = m->easy_handle;
            curl_multi_remove_handle(multi, e);
            if (width > 0 && started < kSmallRequests) add(e);
        }
        if (done < kSmallRequests) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    for (CURL* e : easies) curl_easy_cleanup(e);
    curl_multi_cleanup(multi);
    return {true, ok, secondsSince(start)};
}

bench_http::PeerRun curlDownload() {
    const std::string address = serverUrl("/large");
    const std::string path = tempFile("bench_http_curl.bin");
    const auto start = std::chrono::steady_clock::now();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {true, false, 0};
    CURLM* multi = curl_multi_init();
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, address.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, toFile);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, f);
    curl_multi_add_handle(multi, e);
    int running = 1;
    while (running) {
        curl_multi_perform(multi, &running);
        if (running) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(multi, e);
    curl_easy_cleanup(e);
    curl_multi_cleanup(multi);
    std::fclose(f);
    const double seconds = secondsSince(start);
    return {true, fileHas(path, kLargeSize), seconds};
}

// ---- the peers ----

bench_http::PeerRun peerDownload(Client c) {
    const std::string path = tempFile(c == kSoup ? "bench_http_soup.bin" : "bench_http_qt.bin");
    auto r = c == kSoup ? bench_http::soupDownload(serverUrl("/large"), path, kLargeSize)
                        : bench_http::qtDownload(serverUrl("/large"), path, kLargeSize);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return r;
}

bench_http::PeerRun runWorkload(Workload w, Client c) {
    const int width = w == kSmall4 ? kWidth : 0;
    switch (c) {
        case kOurs: return w == kLarge ? oursDownload() : oursSmallGets(width);
        case kCurl: return w == kLarge ? curlDownload() : curlSmallGets(width);
        case kSoup:
            return w == kLarge ? peerDownload(c)
                               : bench_http::soupSmallGets(serverUrl("/small"), kSmallRequests, width);
        default:
            return w == kLarge ? peerDownload(c) : bench_http::qtSmallGets(serverUrl("/small"), kSmallRequests, width);
    }
}

// ---- the layers underneath ours, alone (one run each, after the rounds) ----

// The read stream stand-in without the request around it: 4 persistent streams on the main
// thread's loop, each slot on its own connection, each end opening the slot's next stream.
void BM_SmallGets_ReadStreamAlone(benchmark::State& state) {
    using platform::net::HttpReadStream;
    using platform::net::StreamEvent;
    auto url = platform::net::Url::parse(serverUrl("/small"));
    double seconds = 0;
    for (auto _ : state) {
        int done = 0, failed = 0, started = 0;
        std::vector<platform::net::HttpReadStreamRef> slots(kWidth);
        char buf[4096];
        std::function<void(int)> next = [&](int slot) {
            auto s = HttpReadStream::create(platform::net::HttpMessage::createRequest("GET", *url));
            s->setAttemptPersistentConnection(true);
            s->setConnectionId(static_cast<uint64_t>(slot + 1));
            started++;
            s->setClient([&, slot](HttpReadStream& st, StreamEvent ev) {
                if (ev == StreamEvent::HasBytesAvailable) {
                    while (st.read(buf, sizeof buf) > 0) {}
                    return;
                }
                if (ev != StreamEvent::EndEncountered && ev != StreamEvent::ErrorOccurred) return;
                done++;
                if (ev == StreamEvent::ErrorOccurred) failed++;
                st.close();
                if (started < kSmallRequests) next(slot);
            });
            s->schedule(platform::RunLoop::current());
            s->open();
            slots[static_cast<size_t>(slot)] = s;  // the previous stream of the slot goes here
        };
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kWidth; i++) next(i);
        platform::RunLoop::main().runUntil([&] { return done == kSmallRequests; }, 600);
        seconds = secondsSince(start);
        if (failed) state.SkipWithError("requests failed");
    }
    state.counters["requests_per_s"] = kSmallRequests / seconds;
}

// 10,000 trivial block operations handed at once to a queue of width 4.
void BM_OperationQueueAlone(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        auto queue = platform::OperationQueue::create();
        queue->setMaxConcurrentOperationCount(kWidth);
        std::atomic<int> ran{0};
        std::vector<platform::OperationRef> ops;
        ops.reserve(kSmallRequests);
        for (int i = 0; i < kSmallRequests; i++) ops.push_back(platform::Operation::withBlock([&ran] { ran++; }));
        const auto start = std::chrono::steady_clock::now();
        for (auto& op : ops) queue->addOperation(op);
        queue->waitUntilAllOperationsAreFinished();
        seconds = secondsSince(start);
        if (ran != kSmallRequests) state.SkipWithError("operations lost");
    }
    state.counters["ops_per_s"] = kSmallRequests / seconds;
}

void registerRounds(int rounds) {
    for (int round = 0; round < rounds; ++round) {
        for (int w = 0; w < kWorkloadCount; ++w) {
            for (int c : bench_support::alternatingOrder(kClientCount, round)) {
                if ((c == kSoup && !bench_http::soupBuilt()) || (c == kQt && !bench_http::qtBuilt())) continue;
                const std::string name =
                    std::string(kWorkloadKeys[w]) + "/" + kClientKeys[c] + "/round:" + std::to_string(round + 1);
                const auto workload = static_cast<Workload>(w);
                const auto client = static_cast<Client>(c);
                benchmark::RegisterBenchmark(name.c_str(),
                                             [workload, client](benchmark::State& s) {
                                                 measure(s, workload, client,
                                                         [=] { return runWorkload(workload, client); });
                                             })
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    benchmark::RegisterBenchmark("small_4_at_a_time/read_streams_alone", BM_SmallGets_ReadStreamAlone)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("operation_queue_alone/10000_block_ops", BM_OperationQueueAlone)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// ---- summary ----

double medianRate(Workload w, Client c) {
    std::vector<double> rates;
    for (const auto& s : samples()[{w, c}]) rates.push_back(s.rate);
    return bench_support::median(rates);
}

// "main 12.3 + HttpRequest net 20.1 = 32.4 us", the median of each thread's rounds.
std::string cpuText(Workload w, Client c) {
    const auto& runs = samples()[{w, c}];
    if (runs.empty()) return "-";
    std::map<std::string, std::vector<double>> byName;
    for (const auto& s : runs)
        for (const auto& [name, us] : s.cpuUsPerRequest) byName[name].push_back(us);
    std::string text;
    double total = 0;
    char part[96];
    for (const auto& [name, values] : byName) {
        const double us = bench_support::median(values);
        if (us < 0.05 || name == kAllThreads) continue;
        total += us;
        std::snprintf(part, sizeof part, "%s%s %.1f", text.empty() ? "" : " + ", name.c_str(), us);
        text += part;
    }
    std::snprintf(part, sizeof part, " = %.1f us (all threads %.1f)", total,
                  bench_support::median(byName[kAllThreads]));
    return text + part;
}

void printSummary(int rounds) {
    std::printf(
        "\nmedians of %d alternating rounds; ratios are HttpRequest's rate over each client's"
        " (\"-\": not in this build)\n",
        rounds);
    const char* const titles[kWorkloadCount] = {"10,000 small GETs, 4 at a time",
                                                "10,000 small GETs, all queued at once", "200 MB download to a file"};
    const char* const goals[kWorkloadCount] = {"goal: >= 1.20 libsoup3, >= 1.20 Qt6, >= 0.80 raw libcurl",
                                               "goal: >= 1.20 libsoup3, >= 1.20 Qt6, >= 0.80 raw libcurl",
                                               "goal: >= 1.00 libsoup3, >= 1.00 Qt6, >= 0.90 raw libcurl"};
    for (int w = 0; w < kWorkloadCount; ++w) {
        const auto workload = static_cast<Workload>(w);
        const double ours = medianRate(workload, kOurs);
        std::printf("%s (%s)\n", titles[w], goals[w]);
        for (int c = 0; c < kClientCount; ++c) {
            const double rate = medianRate(workload, static_cast<Client>(c));
            char rateText[32] = "-";
            if (rate > 0)
                std::snprintf(rateText, sizeof rateText, w == kLarge ? "%.0f MB/s" : "%.0f req/s",
                              w == kLarge ? rate / 1e6 : rate);
            std::printf("  %-12s %12s  ours/this %5s", kClientNames[c], rateText,
                        c == kOurs ? "" : bench_support::ratioText(ours, rate).c_str());
            if (w != kLarge) std::printf("  CPU per request: %s", cpuText(workload, static_cast<Client>(c)).c_str());
            std::printf("\n");
        }
    }
    // libcurl's multi handle slows down with every transfer it holds waiting, so the all-queued
    // figure is also read against its 4-at-a-time rate, the stricter limit.
    std::printf("all queued, HttpRequest over raw libcurl 4 at a time: %s\n",
                bench_support::ratioText(medianRate(kSmallAll, kOurs), medianRate(kSmall4, kCurl)).c_str());
    std::printf("goal: HttpRequest net thread CPU per request <= 33 us (both small-GET workloads)\n");
    if (!bench_http::qtBuilt() || !bench_http::soupBuilt())
        std::printf("a peer printed as \"-\" was not found at build time (bash scripts/install-deps bench)\n");
    std::printf("Qt6 keeps its own limit of 6 connections per host when all are queued; the others use 4\n");
}

// Takes --rounds=N out of the arguments.
int takeRounds(int& argc, char** argv) {
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) != 0) continue;
        rounds = std::max(1, std::atoi(argv[i] + 9));
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    return rounds;
}

}  // namespace

int main(int argc, char** argv) {
    const pid_t server = startServerProcess();
    if (server < 0) {
        std::fprintf(stderr, "bench_http: the server process did not start\n");
        return 1;
    }
    static int qtArgc = 1;
    static char qtName[] = "bench_http";
    static char* qtArgv[] = {qtName, nullptr};
    bench_http::qtInitialize(qtArgc, qtArgv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    platform::RunLoop::main();  // this thread is the main thread
    const int rounds = takeRounds(argc, argv);
    benchmark::Initialize(&argc, argv);
    const auto loadAtStart = bench_support::machineLoad();
    bench_support::printMachineLoad("at start", loadAtStart);
    registerRounds(rounds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary(rounds);
    bench_support::printMachineLoadAtStartAndEnd(loadAtStart);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return 0;
}
