// HttpRequest against libcurl's multi interface used directly, on loopback:
//  - 10,000 small GETs over keep-alive, 4 at a time;
//  - one 200 MB download written to a file.
// Each side runs in the same process against the same server; the rates and the ratio of ours
// to raw libcurl's are printed at the end.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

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
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

constexpr int kSmallRequests = 10000;
constexpr int kWidth = 4;
constexpr size_t kLargeSize = 200u * 1024 * 1024;

HttpTestServer& server() {
    static HttpTestServer* s = [] {
        auto* srv = new HttpTestServer();
        srv->route("/small", TestResponse::text(std::string(120, 's')));
        std::string large(kLargeSize, '\0');
        for (size_t i = 0; i < large.size(); i++) large[i] = static_cast<char>('a' + i % 26);
        TestResponse big;
        big.body = std::move(large);
        big.headers.emplace_back("Content-Type", "application/octet-stream");
        srv->route("/large", std::move(big));
        return srv;
    }();
    return *s;
}

// CPU time of the whole process (every thread, the server's too), in seconds: steadier than
// the rate when the machine is busy.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// CPU time of each thread of this process by name (the scheduler's nanoseconds), summed over
// threads of one name.
std::map<std::string, double> threadCpuSeconds() {
    std::map<std::string, double> byName;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream commFile(task.path() / "comm"), statFile(task.path() / "schedstat");
        std::string comm;
        unsigned long long ns = 0;
        if (!std::getline(commFile, comm) || !(statFile >> ns)) continue;
        byName[comm] += static_cast<double>(ns) / 1e9;
    }
    return byName;
}

// Per request, the CPU time of the threads the client uses (the network thread, the queue's
// workers, and the main thread, which shares its name with the server's threads and so is
// read on its own).
void countThreads(benchmark::State& state, const std::map<std::string, double>& before, double mainBefore) {
    auto after = threadCpuSeconds();
    auto delta = [&](const char* name) {
        auto a = after.find(name);
        auto b = before.find(name);
        return (a == after.end() ? 0 : a->second) - (b == before.end() ? 0 : b->second);
    };
    state.counters["net_us_per_request"] = delta("HttpRequest net") * 1e6 / kSmallRequests;
    state.counters["worker_us_per_request"] = delta("OperationWorker") * 1e6 / kSmallRequests;
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    double mainNow = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    state.counters["main_us_per_request"] = (mainNow - mainBefore) * 1e6 / kSmallRequests;
}

double mainThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string tempFile(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// Every run's rate by name; with --benchmark_repetitions the summary takes the median.
std::map<std::string, std::vector<double>>& samples() {
    static std::map<std::string, std::vector<double>> r;
    return r;
}

void record(const char* name, double rate) { samples()[name].push_back(rate); }

std::map<std::string, double> medianRates() {
    std::map<std::string, double> r;
    for (auto& [name, values] : samples()) {
        std::sort(values.begin(), values.end());
        r[name] = values[values.size() / 2];
    }
    return r;
}

// ---- ours ----

// All 10,000 handed to the shared queue at once (it runs 4 at a time).
void BM_SmallGets_HttpRequest_AllQueued(benchmark::State& state) {
    auto url = platform::net::Url::parse(server().url("/small"));
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        int done = 0, failed = 0;
        auto start = std::chrono::steady_clock::now();
        double cpuStart = processCpuSeconds();
        auto threadsBefore = threadCpuSeconds();
        double mainBefore = mainThreadCpuSeconds();
        std::vector<HttpRequestRef> requests;
        requests.reserve(kSmallRequests);
        for (int i = 0; i < kSmallRequests; i++) {
            HttpRequestRef r = HttpRequest::requestWithURL(url);
            r->setCompletionBlock([&done] { done++; });
            r->setFailedBlock([&done, &failed] {
                done++;
                failed++;
            });
            requests.push_back(r);
        }
        for (auto& r : requests) r->startAsynchronous();
        platform::RunLoop::main().runUntil([&] { return done == kSmallRequests; }, 600);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = processCpuSeconds() - cpuStart;
        countThreads(state, threadsBefore, mainBefore);
        if (failed) state.SkipWithError("requests failed");
    }
    state.counters["requests_per_s"] = kSmallRequests / seconds;
    state.counters["cpu_us_per_request"] = cpu * 1e6 / kSmallRequests;
    record("small_ours_all_queued", kSmallRequests / seconds);
}

// Four in the shared queue at any time: each completion starts the next request.
void BM_SmallGets_HttpRequest(benchmark::State& state) {
    auto url = platform::net::Url::parse(server().url("/small"));
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        int done = 0, failed = 0, started = 0;
        auto start = std::chrono::steady_clock::now();
        double cpuStart = processCpuSeconds();
        auto threadsBefore = threadCpuSeconds();
        double mainBefore = mainThreadCpuSeconds();
        std::function<void()> next = [&] {
            HttpRequestRef r = HttpRequest::requestWithURL(url);
            started++;
            r->setCompletionBlock([&] {
                done++;
                if (started < kSmallRequests) next();
            });
            r->setFailedBlock([&] {
                done++;
                failed++;
                if (started < kSmallRequests) next();
            });
            r->startAsynchronous();
        };
        for (int i = 0; i < kWidth; i++) next();
        platform::RunLoop::main().runUntil([&] { return done == kSmallRequests; }, 600);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = processCpuSeconds() - cpuStart;
        countThreads(state, threadsBefore, mainBefore);
        if (failed) state.SkipWithError("requests failed");
    }
    state.counters["requests_per_s"] = kSmallRequests / seconds;
    state.counters["cpu_us_per_request"] = cpu * 1e6 / kSmallRequests;
    record("small_ours", kSmallRequests / seconds);
}

void BM_LargeDownload_HttpRequest(benchmark::State& state) {
    auto url = platform::net::Url::parse(server().url("/large"));
    std::string path = tempFile("bench_http_ours.bin");
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        HttpRequestRef r = HttpRequest::requestWithURL(url);
        r->setDownloadDestinationPath(path);
        r->setTimeOutSeconds(120);
        bool done = false;
        r->setCompletionBlock([&done] { done = true; });
        r->setFailedBlock([&done] { done = true; });
        r->startAsynchronous();
        platform::RunLoop::main().runUntil([&] { return done; }, 600);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r->error() || std::filesystem::file_size(path) != kLargeSize) state.SkipWithError("download failed");
    }
    std::filesystem::remove(path);
    state.counters["MB_per_s"] = kLargeSize / seconds / 1e6;
    record("large_ours", kLargeSize / seconds);
}

// ---- the layers underneath, alone ----

// The read stream stand-in without the request around it: 4 persistent streams on the main
// thread's loop, each slot on its own connection, each end opening the slot's next stream.
void BM_SmallGets_ReadStream(benchmark::State& state) {
    using platform::net::HttpReadStream;
    using platform::net::StreamEvent;
    auto url = platform::net::Url::parse(server().url("/small"));
    double seconds = 0, cpu = 0;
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
                    while (st.read(buf, sizeof buf) > 0) {
                    }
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
        auto start = std::chrono::steady_clock::now();
        double cpuStart = processCpuSeconds();
        for (int i = 0; i < kWidth; i++) next(i);
        platform::RunLoop::main().runUntil([&] { return done == kSmallRequests; }, 600);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = processCpuSeconds() - cpuStart;
        if (failed) state.SkipWithError("requests failed");
    }
    state.counters["requests_per_s"] = kSmallRequests / seconds;
    state.counters["cpu_us_per_request"] = cpu * 1e6 / kSmallRequests;
    record("small_stream", kSmallRequests / seconds);
}

// 10,000 trivial block operations handed at once to a queue of width 4.
void BM_OperationQueue_BlockOps(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        auto queue = platform::OperationQueue::create();
        queue->setMaxConcurrentOperationCount(kWidth);
        std::atomic<int> ran{0};
        std::vector<platform::OperationRef> ops;
        ops.reserve(kSmallRequests);
        for (int i = 0; i < kSmallRequests; i++) ops.push_back(platform::Operation::withBlock([&ran] { ran++; }));
        auto start = std::chrono::steady_clock::now();
        for (auto& op : ops) queue->addOperation(op);
        queue->waitUntilAllOperationsAreFinished();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ran != kSmallRequests) state.SkipWithError("operations lost");
    }
    state.counters["ops_per_s"] = kSmallRequests / seconds;
    record("queue_ops", kSmallRequests / seconds);
}

// ---- raw libcurl ----

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }
size_t toFile(char* p, size_t size, size_t n, void* f) { return std::fwrite(p, size, n, static_cast<FILE*>(f)) * size; }

void BM_SmallGets_RawCurlMulti(benchmark::State& state) {
    std::string address = server().url("/small");
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpuStart = processCpuSeconds();
        CURLM* multi = curl_multi_init();
        std::vector<CURL*> easies;
        int started = 0, done = 0;
        auto add = [&](CURL* e) {
            curl_easy_setopt(e, CURLOPT_URL, address.c_str());
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
            curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
            curl_multi_add_handle(multi, e);
            started++;
        };
        for (int i = 0; i < kWidth; i++) {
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
                if (m->data.result != CURLE_OK) state.SkipWithError("curl failed");
                curl_multi_remove_handle(multi, m->easy_handle);
                if (started < kSmallRequests) add(m->easy_handle);
            }
            if (done < kSmallRequests) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        for (CURL* e : easies) curl_easy_cleanup(e);
        curl_multi_cleanup(multi);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = processCpuSeconds() - cpuStart;
    }
    state.counters["requests_per_s"] = kSmallRequests / seconds;
    state.counters["cpu_us_per_request"] = cpu * 1e6 / kSmallRequests;
    record("small_curl", kSmallRequests / seconds);
}

void BM_LargeDownload_RawCurlMulti(benchmark::State& state) {
    std::string address = server().url("/large");
    std::string path = tempFile("bench_http_curl.bin");
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        FILE* f = std::fopen(path.c_str(), "wb");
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
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (std::filesystem::file_size(path) != kLargeSize) state.SkipWithError("download failed");
    }
    std::filesystem::remove(path);
    state.counters["MB_per_s"] = kLargeSize / seconds / 1e6;
    record("large_curl", kLargeSize / seconds);
}

BENCHMARK(BM_SmallGets_RawCurlMulti)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallGets_HttpRequest)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallGets_HttpRequest_AllQueued)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallGets_ReadStream)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OperationQueue_BlockOps)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeDownload_RawCurlMulti)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeDownload_HttpRequest)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto r = medianRates();
    if (r.count("small_ours") && r.count("small_curl"))
        std::printf("small GETs: HttpRequest %.0f req/s, raw libcurl %.0f req/s, ratio %.2f (goal >= 0.80)\n",
                    r["small_ours"], r["small_curl"], r["small_ours"] / r["small_curl"]);
    if (r.count("small_ours_all_queued") && r.count("small_curl"))
        std::printf("small GETs, all 10,000 queued at once: HttpRequest %.0f req/s, ratio %.2f\n",
                    r["small_ours_all_queued"], r["small_ours_all_queued"] / r["small_curl"]);
    if (r.count("small_stream") && r.count("small_curl"))
        std::printf("small GETs, read streams alone: %.0f req/s, ratio %.2f\n", r["small_stream"],
                    r["small_stream"] / r["small_curl"]);
    if (r.count("queue_ops")) std::printf("operation queue, 10,000 block operations: %.0f ops/s\n", r["queue_ops"]);
    if (r.count("large_ours") && r.count("large_curl"))
        std::printf("200 MB download: HttpRequest %.0f MB/s, raw libcurl %.0f MB/s, ratio %.2f (goal >= 0.90)\n",
                    r["large_ours"] / 1e6, r["large_curl"] / 1e6, r["large_ours"] / r["large_curl"]);
    return 0;
}
