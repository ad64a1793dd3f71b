// The application as a person meets it, against the fixture backend on loopback:
//  1. start-up: the application program itself (programs/tvapp, --until-home-grid) from its
//     exec to its first drawn home grid, with a stored configuration (the data folder of an
//     earlier launch) and with a cold one (a new data folder), in turn, each phase printed: the
//     process up to main (the dynamic loader and static set-up), main to the grid shown (the
//     launch, the store, the configuration's request and reply) and the first draw;
//  2. frames: a list scrolled frame by frame (news list, programme guide, weather page), each
//     frame drawn at 640 x 960 as the desktop window draws it (Automation::renderScreen at
//     scale 2, compared with the frame before), time per frame p50 and p99;
//  3. memory: the peak resident set after walking every module once, and after 20 rounds of
//     the same walk.
// The backend runs in this process; each measurement runs the application in a child process
// of its own (the program for the start-up, else this program again, with --child=...), which
// prints its figures on its standard output. Figures are printed against their goals at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchChild.h"
#include "bench/support/BenchMachine.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UITableView.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/core/AppClasses.h"
#include "src/app/core/Dao.h"
#include "src/app/home/RootViewController.h"
#include "src/app/live/LiveRootViewController.h"
#include "src/app/live/TVEpgViewController.h"
#include "src/app/news/NewsRootViewController.h"
#include "src/app/weather/WeatherCity.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/app/weather/screens/WeatherRootViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TableView.h"
#include "src/common/http/HttpRequest.h"
#include "tools/fixture-backend/FixtureBackend.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Automation;

constexpr double kStartupGoalMs = 150, kFrameP99GoalMs = 8, kFrameP50GoalMs = 4;
constexpr double kPeakGoalMb = 120, kGrowthGoalMb = 2;
constexpr int kFramesPerScreen = 120;
constexpr double kScrollStepPoints = 4;  // 240 points a second at 60 frames a second

using bench_support::monotonicMs;

// ---------------------------------------------------------------------------------------------
// The child: the application, measured from inside

// "VmHWM" or "VmRSS" of this process, in MB.
double statusMb(const char* field) { return bench_support::statusKb(field) / 1024; }

std::shared_ptr<app::home::RootViewController> benchHome() { return tvapp::entry::walkHome(); }

bool gridShown() {
    auto home = benchHome();
    return home && !home->iconViews().empty() && Automation::visibleAlerts().empty();
}

bool onlyGridInFront() {
    return gridShown() && Automation::presentationStack().size() == 1 && !common::ext::BIndicator::currentOverlay();
}

// Runs the main loop until `cond`, answering whether it came within `seconds`.
bool runUntil(const std::function<bool()>& cond, double seconds = 20) {
    return platform::RunLoop::main().runUntil(cond, seconds);
}

// Launches the application as the program does, up to its home grid.
bool launchApplication() {
    app::core::registerApplicationClasses();
    platform::ui::UIApplication::sharedApplication()->launch(platform::ClassRegistry::shared().create("AppDelegate"));
    if (!runUntil(gridShown, 30)) {
        std::fprintf(stderr, "bench_app: no home grid\n%s\n", Automation::dumpScreen().c_str());
        return false;
    }
    return true;
}

// The scroll views of the screen in front, largest first.
std::vector<std::shared_ptr<platform::ui::UIScrollView>> frontScrollViews() {
    std::vector<std::shared_ptr<platform::ui::UIScrollView>> found;
    auto front = Automation::visibleViewController();
    if (!front) return found;
    std::function<void(const platform::ui::UIViewRef&)> visit = [&](const platform::ui::UIViewRef& view) {
        if (!view || view->isHidden()) return;
        if (auto scroll = std::dynamic_pointer_cast<platform::ui::UIScrollView>(view)) found.push_back(scroll);
        for (const auto& sub : view->subviews()) visit(sub);
    };
    visit(front->view());
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a->bounds().size.width * a->bounds().size.height > b->bounds().size.width * b->bounds().size.height;
    });
    return found;
}

bool samePicture(const platform::ui::CGImage& a, const platform::ui::CGImage& b) {
    return a.width() == b.width() && a.height() == b.height() && a.bytesPerRow() == b.bytesPerRow() &&
           std::memcmp(a.data(), b.data(), a.bytesPerRow() * static_cast<size_t>(a.height())) == 0;
}

// Scrolls the screen's main scroll view down and back, one step a frame, and prints each
// frame's time: the step, the work it caused on the main loop, the drawing and the comparison
// with the frame before (what the window does before it shows a frame).
void scrollFrames(const char* screen) {
    auto views = frontScrollViews();
    if (views.empty()) {
        std::printf("frames %s none\n", screen);
        return;
    }
    auto scroll = views.front();
    const auto size = scroll->bounds().size;
    const auto content = scroll->contentSize();
    const bool across = content.width - size.width > content.height - size.height;
    const double room = std::max(across ? content.width - size.width : content.height - size.height,
                                 kScrollStepPoints * kFramesPerScreen / 2);
    // The window has drawn frames before a list scrolls, so the bitmaps of the screen shown and
    // of the next one exist already (screen pictures nobody holds lend theirs to later ones):
    // two pictures are drawn first, not the first frame measured taking a new bitmap.
    auto before = Automation::renderScreen(2, "12:00");
    auto last = Automation::renderScreen(2, "12:00");
    before.reset();
    std::vector<double> totals, work;
    double position = 0, direction = 1;
    for (int frame = 0; frame < kFramesPerScreen; ++frame) {
        position += direction * kScrollStepPoints;
        if (position >= room || position <= 0) direction = -direction;
        const double start = monotonicMs();
        scroll->setContentOffset(across ? platform::ui::CGPoint{position, 0} : platform::ui::CGPoint{0, position});
        platform::RunLoop::main().drain();
        const double drawFrom = monotonicMs();
        auto picture = Automation::renderScreen(2, "12:00");
        const bool changed = !last || !picture || !samePicture(*last, *picture);
        if (changed) last = std::move(picture);
        totals.push_back(monotonicMs() - start);
        work.push_back(drawFrom - start);
    }
    for (const auto& [word, values] : {std::pair{"frames", &totals}, std::pair{"work", &work}}) {
        std::printf("%s %s", word, screen);
        for (double ms : *values) std::printf(" %.3f", ms);
        std::printf("\n");
    }
}

bool newsListShown() {
    auto root = tvapp::entry::walkVisible<app::news::NewsRootViewController>();
    if (!root || !root->tableView() || common::ext::BIndicator::currentOverlay()) return false;
    const auto page = root->requestForKey(app::media::kLoadMediasKey);
    return page && page->isFinished() && root->tableView()->numberOfRowsInSection(0) > 1;
}

bool guideShown() {
    auto guide = tvapp::entry::walkVisible<app::live::TVEpgViewController>();
    return guide && guide->adaptor() && !guide->adaptor()->request() && guide->tableView() &&
           guide->tableView()->numberOfRowsInSection(0) > 0;
}

bool weatherCardsShown() {
    auto root = tvapp::entry::walkInNavigation<app::weather::WeatherRootViewController>();
    if (!root || root->cityViews().size() < 2) return false;
    for (const auto& card : root->cityViews())
        if (!card->tempLabel || card->tempLabel->text().empty()) return false;
    return !common::ext::BIndicator::currentOverlay();
}

int childFrames() {
    if (!launchApplication()) return 1;
    // Two cities with their forecasts, so the weather page has cards to slide between.
    for (const char* name : {"Changsha", "Beijing"}) {
        auto found = app::weather::WeatherCity::search(name);
        if (!found.empty()) (void)app::weather::WeatherMgr::defaultMgr()->addCity(found.front());
    }
    tvapp::entry::walkOpenTile("新闻");
    if (runUntil(newsListShown)) scrollFrames("news_list");
    tvapp::entry::walkOpenTile("直播");
    runUntil([] {
        auto list = tvapp::entry::walkVisible<app::live::LiveRootViewController>();
        return list && list->tableView() && list->tableView()->numberOfRowsInSection(0) > 0;
    });
    if (auto list = tvapp::entry::walkVisible<app::live::LiveRootViewController>())
        (void)Automation::tapRow(list->tableView(), 0);
    if (runUntil(guideShown)) scrollFrames("programme_guide");
    tvapp::entry::walkOpenTile("天气");
    if (runUntil(weatherCardsShown)) scrollFrames("weather_page");
    return 0;
}

// Opens each module with a screen from the grid, lets it settle, and closes it again; answers
// how many opened.
int walkEveryModule() {
    auto home = benchHome();
    if (!home) return 0;
    int opened = 0;
    std::vector<std::string> titles;
    for (const auto& tile : home->iconViews())
        if (!tile->appClass().empty() && tile->title()) titles.push_back(*tile->title());
    for (const auto& title : titles) {
        tvapp::entry::walkOpenTile(title);
        if (runUntil([] { return Automation::presentationStack().size() > 1; }, 5)) ++opened;
        // Settled: a third of a second on screen (pictures, pages), then the shared request queue
        // idle for two looks in a row.
        const double shownAt = monotonicMs();
        int idle = 0;
        runUntil(
            [&idle, shownAt] {
                idle = common::http::HttpRequest::sharedQueue().operationCount() == 0 ? idle + 1 : 0;
                return idle >= 2 && monotonicMs() - shownAt > 300;
            },
            5);
        tvapp::entry::walkBackToGrid();
        runUntil(onlyGridInFront, 5);
    }
    return opened;
}

int childMemory(int rounds) {
    if (!launchApplication()) return 1;
    const int modules = walkEveryModule();
    std::printf("memory after_one_walk peak %.1f rss %.1f\n", statusMb("VmHWM:"), statusMb("VmRSS:"));
    std::printf("modules %d\n", modules);
    for (int round = 1; round < rounds; ++round) walkEveryModule();
    std::printf("memory after_%d_walks peak %.1f rss %.1f\n", rounds, statusMb("VmHWM:"), statusMb("VmRSS:"));
    return 0;
}

int runChild(const std::string& mode) {
    platform::RunLoop::main();  // this thread is the main thread
    int status = 1;
    if (mode == "frames") status = childFrames();
    else if (mode.rfind("memory:", 0) == 0) status = childMemory(std::max(1, std::atoi(mode.c_str() + 7)));
    std::fflush(stdout);
    app::core::Dao::closeDatabase();
    // Straight out: the measurement is taken, and the application never tears itself down.
    std::_Exit(status);
}

// ---------------------------------------------------------------------------------------------
// The parent: the backend, the children, the figures

struct ChildRun {
    bool ok = false;
    double spawnedAtMs = 0;
    std::string output;
};

// Runs this program with --child=MODE and its data in `dataDir`, collecting its output.
ChildRun runChildProcess(const std::string& mode, const std::string& dataDir) {
    const bench_support::ChildOutput child = bench_support::runThisProgram({"--child=" + mode}, dataDir);
    return {child.ok, 0, child.output};
}

// Runs the application program until its first drawn home grid, its data in `dataDir`.
ChildRun runProgramToGrid(const std::string& dataDir) {
    ChildRun run;
    const bench_support::ChildOutput child = bench_support::runProgram(TVAPP_PROGRAM, {"--until-home-grid"}, dataDir,
                                                                       [&] { run.spawnedAtMs = monotonicMs(); });
    run.ok = child.ok;
    run.output = child.output;
    return run;
}

std::string newDataDir() {
    std::string path = (fs::temp_directory_path() / "tvapp-bench-app-XXXXXX").string();
    return ::mkdtemp(path.data()) ? path : std::string();
}

// A run's data folder and the application's log beside it.
void removeDataDir(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove(folder + ".log", ec);
}

// Start-up phases of every launch, by kind ("stored", "cold") and phase name, in ms.
std::map<std::string, std::map<std::string, std::vector<double>>> startupPhases;
const char* const kPhases[] = {"process up to main", "main to the grid shown", "first draw", "total"};

// The phases from the marks the program printed ("main T", "grid T", "drawn T").
bool recordStartup(const std::string& kind, const ChildRun& run) {
    std::map<std::string, double> marks;
    std::istringstream lines(run.output);
    std::string line, name;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        double ms = 0;
        if (words >> name >> ms) marks[name] = ms;
    }
    for (const char* needed : {"main", "grid", "drawn"})
        if (!marks.count(needed)) return false;
    auto& phases = startupPhases[kind];
    phases[kPhases[0]].push_back(marks["main"] - run.spawnedAtMs);
    phases[kPhases[1]].push_back(marks["grid"] - marks["main"]);
    phases[kPhases[2]].push_back(marks["drawn"] - marks["grid"]);
    phases[kPhases[3]].push_back(marks["drawn"] - run.spawnedAtMs);
    return true;
}

// Launches with a cold and a stored data folder in turn.
void BM_Startup(benchmark::State& state) {
    const std::string stored = newDataDir();
    if (stored.empty() || !runProgramToGrid(stored).ok) {
        state.SkipWithError("the first launch failed");
        return;
    }
    for (auto _ : state) {
        for (int launch = 0; launch < 2; ++launch) {
            const bool coldFirst = state.iterations() % 2 == 0;
            const bool cold = (launch == 0) == coldFirst;
            const std::string folder = cold ? newDataDir() : stored;
            const ChildRun run = runProgramToGrid(folder);
            if (!run.ok || !recordStartup(cold ? "cold" : "stored", run)) {
                std::fprintf(stderr, "bench_app: a launch failed; it printed:\n%s\n", run.output.c_str());
                state.SkipWithError("a launch failed");
            }
            if (cold) removeDataDir(folder);
        }
    }
    removeDataDir(stored);
    state.counters["stored_total_ms"] = bench_support::median(startupPhases["stored"]["total"]);
    state.counters["cold_total_ms"] = bench_support::median(startupPhases["cold"]["total"]);
}

std::map<std::string, std::vector<double>> frameTimes;  // screen -> ms per frame
std::map<std::string, std::vector<double>> frameWork;   // the part before drawing: scroll, loop work
bool framesRan = false, memoryRan = false;
int modulesWalked = 0;

void BM_ScrollFrames(benchmark::State& state) {
    framesRan = true;
    for (auto _ : state) {
        const std::string folder = newDataDir();
        const ChildRun run = runChildProcess("frames", folder);
        removeDataDir(folder);
        std::istringstream lines(run.output);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string word, screen;
            if (!(words >> word >> screen) || (word != "frames" && word != "work")) continue;
            double ms = 0;
            auto& into = word == "frames" ? frameTimes[screen] : frameWork[screen];
            while (words >> ms) into.push_back(ms);
        }
        if (!run.ok) state.SkipWithError("the frames run failed");
    }
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

std::map<std::string, std::pair<double, double>> memory;  // "after_one_walk" -> (peak, rss) MB

void BM_MemoryWalks(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    memoryRan = true;
    for (auto _ : state) {
        const std::string folder = newDataDir();
        const ChildRun run = runChildProcess("memory:" + std::to_string(rounds), folder);
        removeDataDir(folder);
        std::istringstream lines(run.output);
        std::string word, when, peakWord, rssWord;
        double peak = 0, rss = 0;
        while (lines >> word) {
            if (word == "memory" && lines >> when >> peakWord >> peak >> rssWord >> rss) memory[when] = {peak, rss};
            if (word == "modules") lines >> modulesWalked;
        }
        if (!run.ok) state.SkipWithError("the memory run failed");
    }
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

void printStartup() {
    if (startupPhases["stored"]["total"].empty()) {
        std::printf("\nstart-up: -  (not run)\n");
        return;
    }
    std::printf(
        "\nstart-up of the program (tvapp) from exec to its first drawn home grid, median ms of %zu launches each,"
        " stored and cold in turn\n",
        startupPhases["stored"]["total"].size());
    std::printf("  %-40s %9s %9s\n", "phase", "stored", "cold");
    for (const std::string name : kPhases) {
        std::printf("  %-40s %9.1f %9.1f\n", name.c_str(), bench_support::median(startupPhases["stored"][name]),
                    bench_support::median(startupPhases["cold"][name]));
    }
    const double stored = bench_support::median(startupPhases["stored"]["total"]);
    std::printf("start-up with a stored configuration %.1f ms (goal <= %.0f ms): %s; cold %.1f ms\n", stored,
                kStartupGoalMs, verdict(stored > 0 && stored <= kStartupGoalMs),
                bench_support::median(startupPhases["cold"]["total"]));
}

void printFrames() {
    std::printf("frame time while a list scrolls, 640 x 960 (goal p50 <= %.0f ms, p99 <= %.0f ms)\n", kFrameP50GoalMs,
                kFrameP99GoalMs);
    for (const char* screen : {"news_list", "programme_guide", "weather_page"}) {
        const auto& times = frameTimes[screen];
        if (times.empty()) {
            std::printf("  %-16s -  (%s)\n", screen, framesRan ? "the screen was not reached" : "not run");
            continue;
        }
        const double p50 = percentile(times, 0.5), p99 = percentile(times, 0.99);
        std::printf("  %-16s %4zu frames  p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms: %s\n", screen, times.size(), p50,
                    p99, percentile(times, 1.0), verdict(p50 <= kFrameP50GoalMs && p99 <= kFrameP99GoalMs));
        const auto& before = frameWork[screen];
        std::printf(
            "  %-16s of which before drawing (scroll, the loop's work): p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", "",
            percentile(before, 0.5), percentile(before, 0.99), percentile(before, 1.0));
    }
}

void printMemory(int rounds) {
    const auto once = memory["after_one_walk"];
    const auto many = memory["after_" + std::to_string(rounds) + "_walks"];
    if (once.first == 0 || many.first == 0) {
        std::printf("memory: -  (%s)\n", memoryRan ? "the walk did not finish" : "not run");
        return;
    }
    std::printf("memory: peak resident set after one walk of every module (%d opened) %.1f MB (goal <= %.0f MB): %s\n",
                modulesWalked, once.first, kPeakGoalMb, verdict(once.first <= kPeakGoalMb));
    std::printf(
        "memory: after %d walks peak %.1f MB (%+.1f MB), resident %.1f MB (%+.1f MB) (goal: growth <= %.0f MB):"
        " %s\n",
        rounds, many.first, many.first - once.first, many.second, many.second - once.second, kGrowthGoalMb,
        verdict(many.first - once.first <= kGrowthGoalMb));
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--child=", 8) == 0) return runChild(argv[i] + 8);

    tools::fixture::BackendOptions options;
    options.fixturesDir = TVAPP_FIXTURE_DIR;
    tools::fixture::FixtureBackend backend(options);
    const std::string origin = "http://127.0.0.1:" + std::to_string(backend.port());
    ::setenv("TVAPP_API_BASE_URL", (origin + "/tarn/api2").c_str(), 1);
    ::setenv("TVAPP_SNS_API_BASE_URL", (origin + "/tarn/api2").c_str(), 1);
    ::setenv("TVAPP_IP_LOCATION_URL", (origin + "/iplookup/iplookup.php").c_str(), 1);
    ::setenv("TVAPP_GEOCODING_URL", (origin + "/maps/geo").c_str(), 1);

    const int rounds = 20;
    benchmark::Initialize(&argc, argv);
    const auto loadAtStart = bench_support::machineLoad();
    bench_support::printMachineLoad("at start", loadAtStart);
    benchmark::RegisterBenchmark("startup/stored_and_cold_in_turn", BM_Startup)
        ->Iterations(7)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("frames/news_guide_weather", BM_ScrollFrames)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("memory/walks", BM_MemoryWalks)
        ->Arg(rounds)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printStartup();
    printFrames();
    printMemory(rounds);
    std::printf(
        "(the release build with debug information; each figure from child processes: the program for the start-up,"
        " this program for the rest)\n");
    bench_support::printMachineLoadAtStartAndEnd(loadAtStart);
    return 0;
}
