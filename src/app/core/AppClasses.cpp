/*
 * Registers with the shared class registry each application class created by name, then the
 * modules' classes through their own register functions. Last, it sets the hook AppDelegate runs
 * as its final launch step. Each registration stores a factory lambda, so a lookup by name builds
 * a new instance rather than sharing one.
 */
#include "src/app/core/AppClasses.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/app/account/AccountClasses.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/home/RootViewController.h"
#include "src/app/live/LiveRootViewController.h"
#include "src/app/live/TVEpgViewController.h"
#include "src/app/media/screens/MediaClasses.h"
#include "src/app/news/NewsClasses.h"
#include "src/app/report/screens/ReportClasses.h"
#include "src/app/report/upload/ReportUploader.h"
#include "src/app/vod/VodClasses.h"
#include "src/app/weather/screens/WeatherClasses.h"
#include "src/app/weibo/WeiboClasses.h"
#include "src/sns/services/ServiceSharers.h"
#include "src/sns/sharing/builtin/FrameworkSharers.h"

namespace app::core {

void registerApplicationClasses() {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerClass("AppDelegate", [] { return AppDelegate::create(); });
    registry.registerClass("RootViewController", [] { return home::RootViewController::create(); });
    sns::sharing::registerFrameworkSharers();
    sns::services::registerServiceSharers();
    account::registerAccountClasses();
    // The live module; the module table names its root "LiveViewController".
    registry.registerClass("LiveRootViewController", [] { return live::LiveRootViewController::create(); });
    // The live root answers to two names; each call of either factory creates its own instance.
    registry.registerClass("LiveViewController", [] { return live::LiveRootViewController::create(); });
    registry.registerClass("TVEpgViewController", [] { return live::TVEpgViewController::create(); });
    live::registerLiveNibs();
    weather::registerWeatherClasses();
    media::registerMediaClasses();
    news::registerNewsClasses();
    vod::registerVodClasses();
    report::registerReportClasses();
    weibo::registerWeiboClasses();
    // Reports left waiting by an earlier run go back on the upload queue at every launch.
    AppDelegate::setLaunchUploadAdmission([] { report::ReportUploader::uploader()->admitWaitingRows(); });
}

}  // namespace app::core
