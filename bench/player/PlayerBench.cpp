// Time from play to the first picture: the movie player over libmpv (a new player each time,
// from its creation to its first picture rendered into its view) beside the mpv command (a new
// process each time, with no video or audio output, timed by its own clock from its start to
// its line "first video frame after restart shown") on the same two streams in the same run: a
// local MP4 file and a live HLS channel of the fixture backend (in this process, on loopback).
// A summary line gives each pair's ratio; the goal is no slower than the command.
//
// The first video a program plays also loads libmpv and the libraries under it: each such play
// runs in a fresh process of its own (this program again, --child-first-video=URL), from the tap
// (the player made and told to play, on a turn of the main loop, as the player screen does) to
// its first picture, with every turn of the main loop timed and a probe posted to it each
// millisecond from another thread. Its summary line gives the longest turn and the longest
// wait of a probe (what a tap would have waited); the goal is no turn over 100 ms.
#include <dirent.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchChild.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/MpvSession.h"
#include "platform/ui/MPMoviePlayerController.h"
#include "platform/ui/MoviePlayerView.h"
#include "platform/ui/UIView.h"
#include "platform/ui/movie/MpvMovieBackend.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/fixture-backend/FixtureMedia.h"

// The build names the checkout's folders; a tool reading this file alone gets them relative to
// the checkout's root, where scripts/bench runs.
#ifndef TVAPP_FIXTURE_DIR
#define TVAPP_FIXTURE_DIR "tools/fixture-backend/fixtures"
#endif
#ifndef TVAPP_FIXTURE_MEDIA_DIR
#define TVAPP_FIXTURE_MEDIA_DIR "build/fixture-media"
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, double> benchMilliseconds;  // mean time per iteration

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Waits (up to 2 s) until the last player's libmpv threads are gone, so that each start has the
// machine to itself as each command does.
void waitForQuietPlayer() {
    for (int i = 0; i < 200; ++i) {
        bool busy = false;
        if (DIR* tasks = ::opendir("/proc/self/task")) {
            while (dirent* entry = ::readdir(tasks)) {
                std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
                std::string name;
                std::getline(comm, name);
                busy = busy || name.rfind("mpv", 0) == 0;
            }
            ::closedir(tasks);
        }
        if (!busy) return;
        platform::RunLoop::main().runUntil([] { return false; }, 0.01);
    }
}

void BM_PlayerFirstPicture(benchmark::State& state, const std::string& url) {
    for (auto _ : state) {
        waitForQuietPlayer();
        const auto start = Clock::now();
        auto player = platform::ui::MPMoviePlayerController::create(url);
        player->view()->setFrame(platform::ui::CGRectMake(0, 0, 320, 180));
        player->prepareToPlay();
        player->play();
        if (!platform::RunLoop::main().runUntil([&] { return player->movieView()->currentFrame() != nullptr; }, 10)) {
            state.SkipWithError("no picture within 10 s");
            break;
        }
        state.SetIterationTime(secondsSince(start));
    }
}

// The command's own clock ("--msg-time") at its line for the first picture shown, in seconds.
std::optional<double> mpvCommandFirstPicture(const std::string& url) {
    const std::string command =
        "mpv --no-config --vo=null --ao=null --frames=1 --msg-time "
        "--msg-level=all=no,cplayer=v '" +
        url + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
    if (!out) return std::nullopt;
    std::optional<double> seconds;
    char line[512];
    while (std::fgets(line, sizeof line, out.get()))
        if (std::strstr(line, "first video frame after restart shown") && !seconds) seconds = std::atof(line + 1);
    return seconds;
}

void BM_MpvCommandFirstPicture(benchmark::State& state, const std::string& url) {
    for (auto _ : state) {
        const auto seconds = mpvCommandFirstPicture(url);
        if (!seconds) {
            state.SkipWithError("the mpv command showed no picture (is it installed?)");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

// ---------------------------------------------------------------------------------------------
// The first video of a fresh process

// The main thread's processor time in milliseconds: what of a turn was its own work, not time
// the machine gave other threads.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The child: the tap, then the main loop run turn by turn until the first picture is shown.
// Prints "firstvideo <longest turn ms> <its processor time ms> <longest probe wait ms>
// <first picture ms>".
int childFirstVideo(const std::string& url) {
    platform::RunLoop& loop = platform::RunLoop::main();
    platform::ui::MpvMovieBackend::install();
    std::shared_ptr<platform::ui::MPMoviePlayerController> player;
    double longestWait = 0;  // main thread only: the probes run there
    std::atomic<bool> probing{true};
    std::thread probe([&] {
        while (probing) {
            const double sent = bench_support::monotonicMs();
            loop.post(
                [&longestWait, sent] { longestWait = std::max(longestWait, bench_support::monotonicMs() - sent); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The loop waits for work between turns, as the application's (RunLoop::run) does: with
    // nothing scheduled in its mode a turn answers at once, and the loop would spin, taking the
    // processor from libmpv's load on a thread of its own.
    const auto waitForWork = platform::Timer::scheduled(3600, false, [](platform::Timer&) {});
    const double tapAt = bench_support::monotonicMs();
    loop.post([&] {
        player = platform::ui::MPMoviePlayerController::create(url);
        player->view()->setFrame(platform::ui::CGRectMake(0, 0, 320, 180));
        player->prepareToPlay();
        player->play();
    });
    double longestTurn = 0;
    double longestTurnCpu = 0;
    double shownAt = 0;
    while (shownAt == 0 && bench_support::monotonicMs() - tapAt < 30000) {
        const double before = bench_support::monotonicMs();
        const double cpuBefore = threadCpuMs();
        loop.runOnce(platform::RunLoop::kDefaultMode, 0.002);
        if (bench_support::monotonicMs() - before > longestTurn) {
            longestTurn = bench_support::monotonicMs() - before;
            longestTurnCpu = threadCpuMs() - cpuBefore;
        }
        if (player && player->movieView()->currentFrame()) shownAt = bench_support::monotonicMs();
    }
    waitForWork->invalidate();
    probing = false;
    probe.join();
    loop.drain();
    player.reset();
    (void)platform::ui::MpvMovieBackend::waitForTeardowns();
    if (shownAt == 0) return 1;
    std::printf("firstvideo %.3f %.3f %.3f %.3f\n", longestTurn, longestTurnCpu, longestWait, shownAt - tapAt);
    return 0;
}

// Each child's longest turn and probe wait, per stream.
struct FirstVideo {
    std::vector<double> longestTurns;
    std::vector<double> longestTurnsCpu;
    std::vector<double> longestWaits;
};

// The worst and the median of the children's figures.
std::pair<double, double> worstAndMedian(std::vector<double> values) {
    if (values.empty()) return {0, 0};
    std::sort(values.begin(), values.end());
    return {values.back(), values[values.size() / 2]};
}
std::map<std::string, FirstVideo> firstVideos;

void BM_FirstVideoOfAProcess(benchmark::State& state, const std::string& name, const std::string& url) {
    for (auto _ : state) {
        const std::string dataDir = std::filesystem::temp_directory_path() / "tvapp-bench-player-data";
        const bench_support::ChildOutput child = bench_support::runThisProgram({"--child-first-video=" + url}, dataDir);
        std::istringstream words(child.output);
        std::string kind;
        double turn = 0, turnCpu = 0, wait = 0, shown = 0;
        if (!child.ok || !(words >> kind >> turn >> turnCpu >> wait >> shown) || kind != "firstvideo") {
            state.SkipWithError(("the child showed no picture (its log: " + dataDir + ".log)").c_str());
            break;
        }
        FirstVideo& figures = firstVideos[name];
        figures.longestTurns.push_back(turn);
        figures.longestTurnsCpu.push_back(turnCpu);
        figures.longestWaits.push_back(wait);
        state.SetIterationTime(shown / 1e3);
    }
}

class BenchSummary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.iterations > 0 && !run.error_occurred)
                benchMilliseconds[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] =
                    run.real_accumulated_time * 1e3 / static_cast<double>(run.iterations);
    }
};

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();  // this thread is the main thread
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--child-first-video=", 20) == 0) return childFirstVideo(argv[i] + 20);
    benchmark::Initialize(&argc, argv);
    const std::string media = tools::fixture::FixtureMedia::folderFrom(TVAPP_FIXTURE_MEDIA_DIR);
    const std::string file = tools::fixture::FixtureMedia(media).videoFile("bench-local");
    tools::fixture::BackendOptions options;
    options.fixturesDir = TVAPP_FIXTURE_DIR;
    options.mediaDir = media;
    tools::fixture::FixtureBackend backend(options);
    const std::string live = backend.baseUrl() + "/live/zonghe/index.m3u8";
    if (file.empty()) std::fprintf(stderr, "the local MP4 could not be made (is ffmpeg installed?)\n");
    platform::ui::MpvMovieBackend::install();
    // libmpv loads from the first player a program makes on: loaded here, before the timings of
    // this process, and its once-only cost said apart.
    const auto loadStart = std::chrono::steady_clock::now();
    std::optional<bool> loaded;
    platform::media::MpvSession::loadLibraryAsync([&](bool ok) { loaded = ok; });
    platform::RunLoop::main().runUntil([&] { return loaded.has_value(); }, 60);
    if (!loaded.value_or(false)) std::fprintf(stderr, "libmpv cannot be loaded\n");
    const double loadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();

    const std::pair<const char*, std::string> streams[] = {{"LocalMp4", "file://" + file}, {"LiveHls", live}};
    for (const auto& [name, url] : streams) {
        benchmark::RegisterBenchmark((std::string("BM_FirstVideoOfAProcess") + name).c_str(), BM_FirstVideoOfAProcess,
                                     std::string(name), url)
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_PlayerFirstPicture") + name).c_str(), BM_PlayerFirstPicture, url)
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_MpvCommandFirstPicture") + name).c_str(),
                                     BM_MpvCommandFirstPicture, url)
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
    }
    BenchSummary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, url] : streams) {
        const double ours = benchMilliseconds[std::string("BM_PlayerFirstPicture") + name];
        const double theirs = benchMilliseconds[std::string("BM_MpvCommandFirstPicture") + name];
        if (ours > 0 && theirs > 0)
            std::printf("first picture, %-8s: player %.1f ms, mpv command %.1f ms, ratio %.2fx (goal: at most 1.00x)\n",
                        name, ours, theirs, ours / theirs);
    }
    for (const auto& [name, url] : streams) {
        const auto figures = firstVideos.find(name);
        if (figures == firstVideos.end()) continue;
        const auto [worstTurn, medianTurn] = worstAndMedian(figures->second.longestTurns);
        const auto [worstTurnCpu, medianTurnCpu] = worstAndMedian(figures->second.longestTurnsCpu);
        const auto [worstWait, medianWait] = worstAndMedian(figures->second.longestWaits);
        std::printf(
            "first video of a process, %-8s: longest main-loop turn %.1f ms, median %.1f ms over %zu "
            "processes (goal: at most 100 ms), of which the main thread ran %.1f ms at most, %.1f ms median; "
            "longest wait of a task posted to it %.1f ms, median %.1f ms; first picture %.1f ms (mpv "
            "command %.1f ms)\n",
            name, worstTurn, medianTurn, figures->second.longestTurns.size(), worstTurnCpu, medianTurnCpu, worstWait,
            medianWait, benchMilliseconds[std::string("BM_FirstVideoOfAProcess") + name],
            benchMilliseconds[std::string("BM_MpvCommandFirstPicture") + name]);
    }
    std::printf("libmpv and the libraries under it loaded in %.1f ms, once, on a thread of their own\n", loadMs);
    platform::ui::MPMoviePlayerController::setBackendFactory({});
    benchmark::Shutdown();
    return 0;
}
