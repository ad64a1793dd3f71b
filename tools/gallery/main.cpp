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
#include "platform/ui/UIWindow.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/core/AppClasses.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/home/RootViewController.h"
#include "platform/ui/ScriptedLocationSource.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/CGContext.h"
#include "src/app/report/BCalloutMapAnnotationView.h"
#include "src/app/report/BMapAnnotation.h"
#include "src/app/report/MapZoomLevel.h"
#include "src/app/report/ReportEditViewController.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/BPhotoScrollView.h"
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

// The report screens: the compose form with a photo, a category and the pin; its media sheet;
// a map with an open report callout showing a photo and the play mark.
class GalleryCalloutHost final : public platform::Object, public platform::ui::MKMapViewDelegate {
public:
    platform::ui::MKAnnotationViewRef mapViewViewForAnnotation(platform::ui::MKMapView& map,
                                                              const platform::ui::MKAnnotationRef& a) override {
        if (a != calloutAnnotation) return nullptr;
        auto view = platform::ui::MKAnnotationView::makeAnnotationView<app::report::BCalloutMapAnnotationView>(a, "c");
        view->setMapView(map.selfAs<platform::ui::MKMapView>());
        view->setParentAnnotationView(pin);
        view->setAnnotation(a);
        callout = view;
        return view;
    }
    void mapViewDidSelectAnnotationView(platform::ui::MKMapView& map, const platform::ui::MKAnnotationViewRef& v) override {
        if (v->annotation() == calloutAnnotation) return;
        pin = v;
        calloutAnnotation = app::report::BCalloutMapAnnotation::initWithAnnotation(*v->annotation());
        map.addAnnotation(calloutAnnotation);
    }
    platform::ui::MKAnnotationViewRef pin;
    std::shared_ptr<app::report::BCalloutMapAnnotation> calloutAnnotation;
    std::shared_ptr<app::report::BCalloutMapAnnotationView> callout;
};

platform::ui::UIImageRef galleryPhoto() {
    platform::ui::UIGraphicsBeginImageContext({120, 90});
    auto* ctx = platform::ui::UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.45, 0.65, 0.85, 1);
    ctx->fillRect({{0, 0}, {120, 90}});
    ctx->setRGBFillColor(0.3, 0.55, 0.3, 1);
    ctx->fillRect({{0, 55}, {120, 35}});
    auto image = platform::ui::UIGraphicsGetImageFromCurrentImageContext();
    platform::ui::UIGraphicsEndImageContext();
    return image;
}

std::vector<GalleryEntry> reportEntries(tools::fixture::FixtureBackend& backend) {
    static std::shared_ptr<app::report::ReportEditViewController> screen;
    static std::shared_ptr<platform::ui::UIWindow> window;
    static std::shared_ptr<GalleryCalloutHost> host;
    std::vector<GalleryEntry> entries;
    entries.push_back({"report-compose",
                       [&backend] {
                           backend.setFault(tools::fixture::Fault::None);
                           // Put away what the earlier pictures left open, answering nothing.
                           for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
                               alert->dismissWithClickedButtonIndex(0, false);
                           platform::ui::ScriptedLocationSource::shared().setServicesEnabled(true);
                           screen = app::report::ReportEditViewController::create();
                           window = Automation::showRootViewController(
                               platform::ui::UINavigationController::makeWithRoot(screen));
                           platform::ui::ScriptedLocationSource::shared().feedLocation(
                               platform::ui::CLLocation::create(30.2750, 120.1290));
                           screen->textView->setText("路口的红绿灯坏了，早高峰车辆排起长队。");
                           auto info = platform::Dictionary::make();
                           info->set("UIImagePickerControllerOriginalImage", platform::Value(galleryPhoto()));
                           info->set("UIImagePickerControllerReferenceURL", platform::Value("assets-library://1"));
                           (void)screen->savePhotoFromMediaInfo(platform::Value(info));
                       },
                       [] {
                           if (!Automation::visibleAlerts().empty()) (void)Automation::tapAlertButton("Cancel");
                           if (screen->categories.empty() || !screen->locAnno() || screen->addrField->text().empty())
                               return false;
                           if (!screen->dropMenu()) {
                               screen->selectReportType(nullptr);
                               auto item = std::dynamic_pointer_cast<common::ext::BDropMenuItem>(screen->categories.front());
                               if (item) screen->dropMenuDidSelectItem(*screen->dropMenu(), item);
                               screen->dropMenu()->hide();
                           }
                           return Automation::visibleAlerts().empty();
                       }});
    entries.push_back({"report-compose-media-sheet", [] { screen->retakePhoto(nullptr); },
                       [] { return !Automation::visibleAlerts().empty(); }});
    entries.push_back({"report-map-callout",
                       [&backend] {
                           (void)Automation::tapAlertButton("Cancel");
                           host = std::make_shared<GalleryCalloutHost>();
                           auto mapScreen = platform::ui::UIViewController::create();
                           auto map = platform::ui::MKMapView::create(mapScreen->view()->bounds());
                           mapScreen->view()->addSubview(map);
                           map->setDelegate(host);
                           window = Automation::showRootViewController(mapScreen);
                           app::report::zoomlevel::setCenterCoordinate(*map, {30.2750, 120.1290}, 14, false);
                           auto pin = app::report::BCalloutMapAnnotation::initWithAnnotation(
                               *app::report::BMapAnnotation::initWithLatitude(30.2750, 120.1290));
                           pin->setTitle("路灯不亮");
                           pin->setSubtitle("西湖区文三路");
                           const std::string base = "http://127.0.0.1:" + std::to_string(backend.port());
                           pin->smallPic = base + "/pic/report-lamp.png";
                           pin->bigPic = pin->smallPic;
                           pin->video = base + "/video/report-lamp.mp4";
                           map->addAnnotation(pin);
                           map->selectAnnotation(pin, false);
                       },
                       [] {
                           return host->callout && host->callout->photoView->imgView()->image() != nullptr &&
                                  platform::ui::AnimationLog::pending().empty();
                       }});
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
    for (const GalleryEntry& entry : reportEntries(backend)) ok = drawEntry(entry, folder) && ok;
    fs::remove_all(dataDir, error);
    return ok ? 0 : 1;
}
