// tvapp: the application program. Runs headless on the UI stand-in against the backend named by
// TVAPP_API_BASE_URL (and the other address settings), with its data in TVAPP_DATA_DIR.
//
//   tvapp [--data-dir DIR] [--walk FOLDER | --walk-offline FOLDER | --walk-resume FOLDER |
//          --window [--scale N] | --until-home-grid]
//
// --walk drives the home grid and start-up by automation, writes FOLDER/NN-<state>.png and
// exits 0 only when every step was reached. --walk-offline does the same for a restart on a
// device without a network (no route is up). --walk-resume follows a restart after the program
// was killed mid-upload. --window shows the screen in a desktop window (N pixels per point, 2 by
// default) for a person to use with the mouse and keyboard; closing it quits the application.
// Without a display it says so and exits 1.
//
// --until-home-grid is the start-up benchmark's hook: once the first home grid is shown it is drawn
// as the window draws it, the monotonic times (ms) of main's start, of the grid shown and of the
// drawing are printed ("main T", "grid T", "drawn T") and the program quits.
//
// TVAPP_POSITION ("latitude,longitude") is the device's fix where one is wanted: Linux offers the
// application no position of its own.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "platform/ui/Automation.h"
#include "platform/ui/DisplaySetup.h"
#include "platform/ui/ImagePickerMovieCopy.h"
#include "platform/ui/ScriptedLocationSource.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIView.h"
#include "programs/tvapp/walk/RunWalk.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/core/AppClasses.h"
#include "src/app/core/Dao.h"
#include "src/app/home/RootViewController.h"
// The font libraries' process-wide caches are no leak when the sanitizer build checks its exit.
#include "tests/support/FontCacheLeakSuppressions.h"
#if TVAPP_WINDOW
#include "platform/ui/window/WindowBackend.h"
#endif
#if TVAPP_MPV
#include "platform/ui/movie/MpvMovieBackend.h"
#endif

namespace {

struct TvappOptions {
    std::string dataDir;
    std::string walkFolder;
    bool offline = false;
    bool window = false;
    double scale = 2;
    bool resume = false;
    bool untilHomeGrid = false;
};

// The pixels per point a window may have.
bool parseTvappScale(const char* text, double& scale) {
    char* end = nullptr;
    scale = std::strtod(text, &end);
    return end != text && *end == '\0' && scale >= 0.5 && scale <= 4;
}

bool parseTvappOptions(int argc, char** argv, TvappOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--window" || arg == "--until-home-grid") {
            (arg == "--window" ? options.window : options.untilHomeGrid) = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        if (arg == "--data-dir") options.dataDir = argv[++i];
        else if (arg == "--walk") options.walkFolder = argv[++i];
        else if (arg == "--walk-offline") options.walkFolder = argv[++i], options.offline = true;
        else if (arg == "--scale" && parseTvappScale(argv[i + 1], options.scale)) ++i;
        else if (arg == "--walk-resume") options.walkFolder = argv[++i], options.resume = true;
        else return false;
    }
    return int(options.window) + int(!options.walkFolder.empty()) + int(options.untilHomeGrid) <= 1;
}

#if TVAPP_WINDOW
using TvappWindow = std::unique_ptr<platform::ui::WindowBackend>;

// The window, or null with the reason on standard error.
TvappWindow openTvappWindow(const TvappOptions& options) {
    std::string whyNot;
    auto window = platform::ui::WindowBackend::open({options.scale, "tvapp"}, whyNot);
    if (!window) std::fprintf(stderr, "tvapp: %s\n", whyNot.c_str());
    return window;
}
#else
using TvappWindow = std::unique_ptr<int>;

TvappWindow openTvappWindow(const TvappOptions&) {
    std::fprintf(stderr, "tvapp: this build has no window support (SDL2 was not found)\n");
    return nullptr;
}
#endif

// The device's fix from TVAPP_POSITION, when set: every location manager started hears it.
bool feedTvappPosition() {
    const char* text = std::getenv("TVAPP_POSITION");
    if (!text || !*text) return true;
    auto fix = platform::ui::positionFromSetting(text);
    if (!fix) {
        std::fprintf(stderr, "tvapp: TVAPP_POSITION is not \"latitude,longitude\": %s\n", text);
        return false;
    }
    platform::ui::ScriptedLocationSource::shared().feedLocation(fix);
    return true;
}

// TVAPP_ANIMATION_TIME_SCALE_FOR_TESTING (a number over 0): the window check slows animations
// down so that it can watch one frame by frame however busy the machine is.
void applyAnimationTimeScale() {
    const char* text = std::getenv("TVAPP_ANIMATION_TIME_SCALE_FOR_TESTING");
    if (!text || !*text) return;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    if (*end == '\0' && scale > 0 && scale <= 100) platform::ui::UIView::setAnimationTimeScaleForTesting(scale);
}

// TVAPP_PICKER_HOLD_FOR_TESTING (a file name): the picker's copy of a movie of that name waits
// until the choice is called off, so the window check can watch the picker busy.
void applyPickerHold() {
    const char* name = std::getenv("TVAPP_PICKER_HOLD_FOR_TESTING");
    if (name && *name) platform::ui::holdCopiesOfFileForTesting(name);
}

double tvappMonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// --until-home-grid: watches every turn of the main loop for the first home grid shown.
void quitAtFirstDrawnGrid(double mainMs) {
    using platform::ui::Automation;
    auto done = std::make_shared<bool>(false);
    platform::RunLoop::main().addBeforeWaitingObserver([done, mainMs](uint64_t) {
        auto home = tvapp::entry::walkHome();
        if (*done || !home || home->iconViews().empty() || !Automation::visibleAlerts().empty()) return;
        *done = true;
        const double gridMs = tvappMonotonicMs();
        (void)Automation::renderScreen(2, "12:00");
        std::printf("main %.3f\ngrid %.3f\ndrawn %.3f\n", mainMs, gridMs, tvappMonotonicMs());
        std::fflush(stdout);
        platform::ui::UIApplication::sharedApplication()->terminate();
    });
}

}  // namespace

int main(int argc, char** argv) {
    const double mainMs = tvappMonotonicMs();
    TvappOptions options;
    if (!parseTvappOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: tvapp [--data-dir DIR] [--walk FOLDER | --walk-offline FOLDER | --walk-resume FOLDER |"
                     " --window [--scale N] | --until-home-grid]\n");
        return 2;
    }
    if (!feedTvappPosition()) return 2;
    applyAnimationTimeScale();
    applyPickerHold();
    TvappWindow window;
    if (options.window && !(window = openTvappWindow(options))) return 1;
    if (!options.dataDir.empty()) platform::Paths::setRoot(options.dataDir);
    platform::ui::setUpDisplayForPeople();
#if TVAPP_MPV
    platform::ui::MpvMovieBackend::install();  // videos play, in the walk's pictures and the window alike
#endif
    app::core::registerApplicationClasses();
    std::shared_ptr<tvapp::entry::RunWalk> walk;
    if (!options.walkFolder.empty()) {
        if (options.offline)
            platform::reachability::ReachabilitySource::setCurrent(
                platform::reachability::ScriptedReachabilitySource::create());
        walk = options.offline  ? tvapp::entry::RunWalk::offlineWalk(options.walkFolder)
               : options.resume ? tvapp::entry::RunWalk::resumeWalk(options.walkFolder)
                                : tvapp::entry::RunWalk::homeWalk(options.walkFolder);
        walk->start();
    }
    if (options.untilHomeGrid) quitAtFirstDrawnGrid(mainMs);
    int status =
        platform::ui::UIApplication::UIApplicationMain(platform::ClassRegistry::shared().create("AppDelegate"));
    // Quitting (the window closed, the walk done), in this order while the run loop and the
    // thread-locals still live: the application's screens went in UIApplicationMain, then the
    // walk goes, the players' libmpv teardowns are waited for (a bounded time), the window
    // closes and the database file is closed, not left open.
    if (walk) status = walk->exitStatus();
    walk.reset();
#if TVAPP_MPV
    platform::ui::MpvMovieBackend::waitForTeardowns();
#endif
    window.reset();
    app::core::Dao::closeDatabase();
    return status;
}
