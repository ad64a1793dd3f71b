// A picture-sized response answered from the download cache under policy 16 (a fresh stored
// copy, no network) against the same response fetched over loopback, each request run end to
// end: started asynchronously, completion delivered on the main run loop. libcurl's easy
// interface fetching the same URL is printed beside them for reference.
#include <curl/curl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/support/BenchMachine.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpRequest.h"
#include "tests/support/HttpTestServer.h"

namespace {

using common::http::HttpDownloadCache;
using common::http::HttpRequest;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

// Serves the picture at "/pic.jpg".
void routePicture(HttpTestServer& server) {
    TestResponse picture = TestResponse::text(std::string(32 * 1024, 'p'), 200, "image/jpeg");
    picture.header("Cache-Control", "max-age=86400").header("Etag", "\"v1\"");
    server.route("/pic.jpg", picture);
}

struct Fixture {
    HttpTestServer server;
    std::string url;
    std::shared_ptr<HttpDownloadCache> cache;
    std::string root;

    Fixture() {
        routePicture(server);
        url = server.url("/pic.jpg");
        root = std::filesystem::temp_directory_path() / ("bench_cache_" + std::to_string(::getpid()));
        cache = HttpDownloadCache::create();
        cache->setStoragePath(root);
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Runs one request to its end on the main run loop; the body size, or -1 on failure.
long long runToEnd(const std::shared_ptr<HttpRequest>& r) {
    bool done = false;
    r->setCompletionBlock([&done] { done = true; });
    r->setFailedBlock([&done] { done = true; });
    r->startAsynchronous();
    platform::RunLoop::main().runUntil([&] { return done; }, 30);
    if (r->error()) return -1;
    // The body as the request holds it, without a copy of the benchmark's own.
    auto data = r->rawResponseData();
    return data ? static_cast<long long>(data->size()) : -1;
}

std::shared_ptr<HttpRequest> pictureRequest(int policy) {
    auto r = HttpRequest::requestWithURL(*platform::net::Url::parse(fixture().url), fixture().cache, policy);
    r->setCacheStoragePolicy(1);
    return r;
}

// Fetches the picture once into the cache (a fresh copy for a day).
bool ensureStored() {
    const auto url = *platform::net::Url::parse(fixture().url);
    return fixture().cache->cachedResponseDataForURL(url) || runToEnd(pictureRequest(1)) >= 0;
}

std::map<std::string, double> times;  // mean real time per iteration, ns

void BM_CachedPolicy16(benchmark::State& state) {
    Fixture& f = fixture();
    if (!ensureStored()) state.SkipWithError("could not store the picture");
    const size_t before = f.server.requestCount();
    for (auto _ : state) {
        auto r = pictureRequest(16);
        if (runToEnd(r) != 32 * 1024 || !r->didUseCachedResponse()) {
            state.SkipWithError("not answered from the cache");
            break;
        }
    }
    state.counters["server_requests"] = static_cast<double>(f.server.requestCount() - before);
}

void BM_CachedPolicy16Synchronous(benchmark::State& state) {
    if (!ensureStored()) state.SkipWithError("could not store the picture");
    for (auto _ : state) {
        auto r = pictureRequest(16);
        r->startSynchronous();
        if (!r->didUseCachedResponse()) {
            state.SkipWithError("x");
            break;
        }
    }
}

// Only the two hops every asynchronous request makes: to the network thread and back to the
// main thread (the shared queue's worker adds a third).
void BM_NetworkThreadRoundTripOnly(benchmark::State& state) {
    platform::RunLoop& network = HttpRequest::threadForRequest().runLoop();
    for (auto _ : state) {
        bool done = false;
        network.post([&done] { platform::RunLoop::main().post([&done] { done = true; }); });
        platform::RunLoop::main().runUntil([&] { return done; }, 30);
    }
}

// The three hops of an asynchronous request: the shared queue's worker, the network thread,
// the main thread.
void BM_RequestHopsOnly(benchmark::State& state) {
    platform::RunLoop& network = HttpRequest::threadForRequest().runLoop();
    for (auto _ : state) {
        bool done = false;
        HttpRequest::sharedQueue().addOperation(platform::Operation::withBlock(
            [&] { network.post([&done] { platform::RunLoop::main().post([&done] { done = true; }); }); }));
        platform::RunLoop::main().runUntil([&] { return done; }, 30);
    }
}

// A synchronous request keeps no connection, and the test server keeps a finished connection's
// thread until it stops: a server of its own per run, so repeated runs do not pile them up.
void BM_LoopbackFetchSynchronous(benchmark::State& state) {
    HttpTestServer server;
    routePicture(server);
    const auto url = *platform::net::Url::parse(server.url("/pic.jpg"));
    for (auto _ : state) {
        auto r = HttpRequest::requestWithURL(url);
        r->startSynchronous();
        if (r->error()) {
            state.SkipWithError("fetch failed");
            break;
        }
    }
}

// The cache's own look-up for a stored answer, as a request asks it: may the copy be used, then
// its headers and the path of its body (the body's bytes are read after, see BM_CacheBodyRead).
void BM_CacheLookupOnly(benchmark::State& state) {
    Fixture& f = fixture();
    const auto url = *platform::net::Url::parse(f.url);
    if (!ensureStored()) state.SkipWithError("could not store the picture");
    auto r = pictureRequest(16);
    for (auto _ : state) {
        bool ok = f.cache->canUseCachedDataForRequest(*r) && f.cache->cachedResponseForURL(url, false).dataPath;
        if (!ok) {
            state.SkipWithError("nothing stored");
            break;
        }
    }
}

// The look-up for a URL nothing is stored for.
void BM_CacheMissLookup(benchmark::State& state) {
    Fixture& f = fixture();
    auto r = HttpRequest::requestWithURL(*platform::net::Url::parse(f.url + "?never-stored"), f.cache, 16);
    for (auto _ : state) {
        if (f.cache->canUseCachedDataForRequest(*r)) {
            state.SkipWithError("found a copy that was never stored");
            break;
        }
    }
}

// Reading the stored 32 KB body into memory, for reference: the part of a cached answer that is
// the answer itself.
void BM_CacheBodyRead(benchmark::State& state) {
    Fixture& f = fixture();
    const auto url = *platform::net::Url::parse(f.url);
    if (!ensureStored()) state.SkipWithError("could not store the picture");
    for (auto _ : state) {
        auto body = f.cache->cachedResponseDataForURL(url);
        if (!body || body->size() != size_t{32} * 1024) {
            state.SkipWithError("nothing stored");
            break;
        }
    }
}

void BM_LoopbackFetch(benchmark::State& state) {
    for (auto _ : state) {
        auto r = HttpRequest::requestWithURL(*platform::net::Url::parse(fixture().url));
        if (runToEnd(r) != 32 * 1024) {
            state.SkipWithError("fetch failed");
            break;
        }
    }
}

size_t discard(char*, size_t size, size_t n, void* total) {
    *static_cast<size_t*>(total) += size * n;
    return size * n;
}

void BM_LoopbackFetchCurlEasy(benchmark::State& state) {
    CURL* curl = curl_easy_init();
    size_t total = 0;
    curl_easy_setopt(curl, CURLOPT_URL, fixture().url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
    for (auto _ : state) {
        total = 0;
        if (curl_easy_perform(curl) != CURLE_OK || total != 32 * 1024) {
            state.SkipWithError("curl fetch failed");
            break;
        }
    }
    curl_easy_cleanup(curl);
}

BENCHMARK(BM_CachedPolicy16)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_CachedPolicy16Synchronous)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheLookupOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheMissLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheBodyRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopbackFetch)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_LoopbackFetchSynchronous)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_NetworkThreadRoundTripOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequestHopsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopbackFetchCurlEasy)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Collects the real time per iteration of each benchmark for the summary lines: the mean of a
// single run, or with --benchmark_repetitions the median of the repetitions.
class Summary : public benchmark::ConsoleReporter {
public:
    explicit Summary(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.iterations == 0 || run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            times[run.run_name.function_name] = ns;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();  // this thread is the main thread
    std::vector<char*> args = bench_support::withInterleavedRepetitions(argc, argv, 5);
    int count = static_cast<int>(args.size()) - 1;
    const auto loadAtStart = bench_support::machineLoad();
    bench_support::printMachineLoad("at start", loadAtStart);
    benchmark::Initialize(&count, args.data());
    Summary reporter(bench_support::consoleOptions(argc, argv));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto us = [](const char* name) { return times.count(name) ? times[name] / 1000 : 0.0; };
    auto line = [&](const char* what, const char* cachedName, const char* fetchName) {
        const double cached = us(cachedName), fetched = us(fetchName);
        if (cached > 0 && fetched > 0) {
            std::printf("%s: cached (policy 16) %.1f us, loopback fetch %.1f us, ratio %.1fx (goal 10x)\n", what,
                        cached, fetched, fetched / cached);
        }
    };
    line("asynchronous", "BM_CachedPolicy16", "BM_LoopbackFetch");
    line("synchronous ", "BM_CachedPolicy16Synchronous", "BM_LoopbackFetchSynchronous");
    std::printf(
        "cache look-up alone: stored copy %.2f us, nothing stored %.2f us (goal <= 5 us); reading the 32 KB "
        "body %.1f us\n",
        us("BM_CacheLookupOnly"), us("BM_CacheMissLookup"), us("BM_CacheBodyRead"));
    std::printf("thread hops alone: network thread and back %.1f us, with the shared queue %.1f us\n",
                us("BM_NetworkThreadRoundTripOnly"), us("BM_RequestHopsOnly"));
    if (us("BM_LoopbackFetchCurlEasy") > 0)
        std::printf("libcurl easy fetch for reference: %.1f us\n", us("BM_LoopbackFetchCurlEasy"));
    std::printf("(medians of interleaved repetitions)\n");
    bench_support::printMachineLoadAtStartAndEnd(loadAtStart);
    benchmark::Shutdown();
    return 0;
}
