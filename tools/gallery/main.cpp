// gallery: draws every screen built so far, from the fixture data, to <folder>/<screen>-<state>.png
// (640 x 960, the screen at twice its size) for a person to look at. The application runs
// headless against the fixture backend started inside this program on a loopback port, with
// a fresh data folder.
//
//   gallery [FOLDER]        (default: gallery)
//
// Exits 0 only when every picture was reached, written and is 640 x 960.
#include <arpa/inet.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/AppClasses.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/home/RootViewController.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "src/app/weather/ChooseProvinceViewController.h"
#include "src/app/weather/CityManagementController.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/app/weather/WeatherRootViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/ScreenPicture.h"
#include "src/common/http/HttpDownloadCache.h"
#include "tools/fixture-backend/FixtureBackend.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Automation;

constexpr double kGalleryWaitSeconds = 20;
constexpr uint32_t kGalleryWidth = 640;
constexpr uint32_t kGalleryHeight = 960;

// One picture: what brings the screen into its state, and when the state is reached.
struct GalleryEntry {
    std::string name;  // <screen>-<state>
    std::function<void()> prepare;
    std::function<bool()> ready;
};

// The width and height in a PNG's header; zeros when the file is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return {0, 0};
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(kSignature, kSignature + 8, header)) return {0, 0};
    uint32_t width = 0, height = 0;
    std::memcpy(&width, header + 16, 4);
    std::memcpy(&height, header + 20, 4);
    return {ntohl(width), ntohl(height)};
}

bool drawEntry(const GalleryEntry& entry, const std::string& folder) {
    entry.prepare();
    if (!platform::RunLoop::main().runUntil(entry.ready, kGalleryWaitSeconds)) {
        std::fprintf(stderr, "gallery: %s: the state was not reached\n%s\n", entry.name.c_str(),
                     Automation::dumpScreen().c_str());
        return false;
    }
    const std::string path = folder + "/" + entry.name + ".png";
    if (!common::ext::writeScreenAsSeen(path)) {
        std::fprintf(stderr, "gallery: %s: cannot write %s\n", entry.name.c_str(), path.c_str());
        return false;
    }
    const auto [width, height] = pngSize(path);
    if (width != kGalleryWidth || height != kGalleryHeight) {
        std::fprintf(stderr, "gallery: %s is %u x %u, not %u x %u\n", path.c_str(), width, height, kGalleryWidth,
                     kGalleryHeight);
        return false;
    }
    std::printf("gallery: %s\n", path.c_str());
    return true;
}

std::shared_ptr<app::core::AppDelegate> galleryDelegate() {
    return std::dynamic_pointer_cast<app::core::AppDelegate>(
        platform::ui::UIApplication::sharedApplication()->delegate());
}

std::shared_ptr<app::home::RootViewController> galleryHome() {
    auto delegate = galleryDelegate();
    return delegate ? delegate->rootViewController() : nullptr;
}

// The weather module opened from the grid: two cities' cards, the index pages, the manager in
// edit mode, the province search, and a start without a network over the stored forecasts.
std::shared_ptr<app::weather::WeatherRootViewController> galleryWeather() {
    for (const auto& presented : Automation::presentationStack())
        if (auto nav = std::dynamic_pointer_cast<platform::ui::UINavigationController>(presented))
            for (const auto& screen : nav->viewControllers())
                if (auto root = std::dynamic_pointer_cast<app::weather::WeatherRootViewController>(screen)) return root;
    return nullptr;
}

void galleryOpenWeather() {
    if (auto home = galleryHome())
        for (const auto& tile : home->iconViews())
            if (tile->title() == std::optional<std::string>("天气")) home->didSelectedItem(*tile);  // under any overlay
}

bool galleryWeatherFilled() {
    auto root = galleryWeather();
    if (!root || root->cityViews().size() != 2 || common::ext::BIndicator::currentOverlay()) return false;
    for (const auto& card : root->cityViews())
        if (card->tempLabel->text().empty()) return false;
    return !root->dayViews().front()->weatherLabel->text().empty();
}

template <class Screen>
std::shared_ptr<Screen> galleryVisible() {
    return std::dynamic_pointer_cast<Screen>(Automation::visibleViewController());
}

std::vector<GalleryEntry> weatherEntries(tools::fixture::FixtureBackend& backend) {
    using namespace app::weather;
    std::vector<GalleryEntry> entries;
    entries.push_back({"weather-forecast-two-cards",
                       [] {
                           auto beijing = WeatherCity::initWithDictionary(platform::Value(platform::Dictionary::of(
                               {{"code", platform::Value("101010100")}, {"name", platform::Value("北京")}, {"en", platform::Value("Beijing")}})));
                           auto changsha = WeatherCity::initWithDictionary(platform::Value(platform::Dictionary::of(
                               {{"code", platform::Value("101250101")}, {"name", platform::Value("长沙")}, {"en", platform::Value("Changsha")}})));
                           (void)WeatherMgr::defaultMgr()->addCity(beijing);
                           (void)WeatherMgr::defaultMgr()->addCity(changsha);
                           galleryOpenWeather();
                       },
                       galleryWeatherFilled});
    entries.push_back({"weather-index-pages", [] { (void)Automation::tapText("天气指数"); },
                       [] {
                           auto root = galleryWeather();
                           return root && root->indexView()->frame().origin.x == 0;
                       }});
    entries.push_back({"weather-manager-edit",
                       [] {
                           (void)Automation::tapText("天气预报");
                           if (auto root = galleryWeather()) root->addCity(nullptr);
                           if (auto manager = galleryVisible<CityManagementController>()) manager->tapEditBtn(nullptr);
                       },
                       [] {
                           auto manager = galleryVisible<CityManagementController>();
                           return manager && manager->addView()->isHidden();
                       }});
    entries.push_back({"weather-province-search",
                       [] {
                           if (auto manager = galleryVisible<CityManagementController>()) {
                               manager->tapEditBtn(nullptr);
                               manager->addCity(nullptr);
                           }
                           if (auto picker = galleryVisible<ChooseProvinceViewController>()) {
                               picker->view();
                               (void)Automation::typeText(picker->searchBar->searchField(), "hu");
                           }
                       },
                       [] {
                           auto picker = galleryVisible<ChooseProvinceViewController>();
                           return picker && picker->searchDisplayController->isActive();
                       }});
    entries.push_back({"weather-offline-start",
                       [&backend] {
                           Automation::presentationStack().front()->dismissViewControllerAnimated(false);
                           platform::reachability::ReachabilitySource::setCurrent(
                               platform::reachability::ScriptedReachabilitySource::create());
                           backend.setFault(tools::fixture::Fault::Close);
                           WeatherMgr::stopRunInBackground();  // the stored cities, read again
                           galleryOpenWeather();
                       },
                       [&backend] {
                           auto root = galleryWeather();
                           const bool reached = root && root->cityViews().size() == 2 && root->indicatorView() &&
                                                !root->cityViews().front()->tempLabel->text().empty();
                           if (reached) {
                               platform::reachability::ReachabilitySource::setCurrent(nullptr);
                               backend.setFault(tools::fixture::Fault::None);
                           }
                           return reached;
                       }});
    return entries;
}

// The home screen's entries: the grid, a module without a screen, the failed configuration.
std::vector<GalleryEntry> homeEntries(tools::fixture::FixtureBackend& backend) {
    std::vector<GalleryEntry> entries;
    entries.push_back({"home-grid",
                       [] {
                           app::core::registerApplicationClasses();
                           platform::ui::UIApplication::sharedApplication()->launch(
                               platform::ClassRegistry::shared().create("AppDelegate"));
                       },
                       [] {
                           auto home = galleryHome();
                           return home && !home->iconViews().empty();
                       }});
    entries.push_back({"home-missing-module",
                       [] {
                           if (auto home = galleryHome()) (void)Automation::tapView(home->iconViews().front());
                       },
                       [] { return common::ext::BIndicator::currentOverlay() != nullptr; }});
    for (auto& entry : weatherEntries(backend)) entries.push_back(std::move(entry));
    entries.push_back({"home-config-failure",
                       [&backend] {
                           // A reply that is not JSON, and no stored reply to fall back on.
                           backend.setFault(tools::fixture::Fault::NonJson);
                           common::http::HttpDownloadCache::sharedCache()->clearCachedResponsesForStoragePolicy(
                               common::http::PermanentCacheStoragePolicy);
                           static std::shared_ptr<platform::ui::UIWindow> window;
                           window = Automation::showRootViewController(app::home::RootViewController::create());
                       },
                       [] { return !Automation::visibleAlerts().empty(); }});
    return entries;
}

void pointApplicationAt(const std::string& origin) {
    setenv("TVAPP_API_BASE_URL", (origin + "/tarn/api2").c_str(), 1);
    setenv("TVAPP_SNS_API_BASE_URL", (origin + "/tarn/api2").c_str(), 1);
    setenv("TVAPP_IP_LOCATION_URL", (origin + "/iplookup/iplookup.php").c_str(), 1);
    setenv("TVAPP_GEOCODING_URL", (origin + "/maps/geo").c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "gallery";
    std::error_code error;
    fs::create_directories(folder, error);
    char dataTemplate[] = "/tmp/tvapp-gallery-XXXXXX";
    if (!mkdtemp(dataTemplate)) {
        std::perror("gallery: data folder");
        return 1;
    }
    const std::string dataDir = dataTemplate;
    platform::Paths::setRoot(dataDir);

    tools::fixture::BackendOptions options;
    options.fixturesDir = TVAPP_FIXTURE_DIR;
    tools::fixture::FixtureBackend backend(options);
    pointApplicationAt("http://127.0.0.1:" + std::to_string(backend.port()));

    bool ok = true;
    for (const GalleryEntry& entry : homeEntries(backend)) ok = drawEntry(entry, folder) && ok;
    fs::remove_all(dataDir, error);
    return ok ? 0 : 1;
}
