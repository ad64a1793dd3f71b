// tvapp: the application program. Runs headless on the UI stand-in against the backend named by
// TVAPP_API_BASE_URL (and the other address settings), with its data in TVAPP_DATA_DIR.
//
//   tvapp [--data-dir DIR] [--walk FOLDER] [--walk-offline FOLDER] [--walk-resume FOLDER]
//
// --walk drives the home grid and start-up by automation, writes FOLDER/NN-<state>.png and
// exits 0 only when every step was reached. --walk-offline does the same for a restart on a
// device without a network (no route is up). --walk-resume follows a restart after the program
// was killed mid-upload.
#include <cstdio>
#include <memory>
#include <string>

#include "app/RunWalk.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Paths.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "platform/ui/UIApplication.h"
#include "src/app/core/AppClasses.h"

namespace {

struct TvappOptions {
    std::string dataDir;
    std::string walkFolder;
    bool offline = false;
    bool resume = false;
};

bool parseTvappOptions(int argc, char** argv, TvappOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        if (arg == "--data-dir")
            options.dataDir = argv[++i];
        else if (arg == "--walk")
            options.walkFolder = argv[++i];
        else if (arg == "--walk-offline")
            options.walkFolder = argv[++i], options.offline = true;
        else if (arg == "--walk-resume")
            options.walkFolder = argv[++i], options.resume = true;
        else
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    TvappOptions options;
    if (!parseTvappOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: tvapp [--data-dir DIR] [--walk FOLDER] [--walk-offline FOLDER] [--walk-resume FOLDER]\n");
        return 2;
    }
    if (!options.dataDir.empty()) platform::Paths::setRoot(options.dataDir);
    app::core::registerApplicationClasses();
    auto delegate = platform::ClassRegistry::shared().create("AppDelegate");
    std::shared_ptr<tvapp::entry::RunWalk> walk;
    if (!options.walkFolder.empty()) {
        if (options.offline)
            platform::reachability::ReachabilitySource::setCurrent(platform::reachability::ScriptedReachabilitySource::create());
        walk = options.offline  ? tvapp::entry::RunWalk::offlineWalk(options.walkFolder)
               : options.resume ? tvapp::entry::RunWalk::resumeWalk(options.walkFolder)
                                : tvapp::entry::RunWalk::homeWalk(options.walkFolder);
        walk->start();
    }
    const int status = platform::ui::UIApplication::UIApplicationMain(delegate);
    return walk ? walk->exitStatus() : status;
}
