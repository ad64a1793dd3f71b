#pragma once
// The weather screens on a fresh application root against the suite's fixture backend: the
// layouts registered, the position source scripted and off, no manager yet, and helpers that
// put a screen on a window inside its navigation controller and wait for forecasts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ScriptedLocationSource.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/AppConf.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/app/weather/screens/WeatherNibs.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpDownloadCache.h"
#include "tests/src/app/core/ServicesFixture.h"

namespace app::weather::test {

// Codes the fixture backend answers in its own ways.
inline constexpr const char* kSixDaysCode = "101250101";   // 长沙: six days and an index
inline constexpr const char* kFourDaysCode = "900000004";  // four days and an index
inline constexpr const char* kBeijingCode = "101010100";
inline constexpr const char* kShanghaiCode = "101020100";

class WeatherScreenFixture : public app::core::test::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
        platform::ui::ScriptedLocationSource::shared().reset();
        platform::ui::ScriptedLocationSource::shared().setServicesEnabled(false);
        platform::ui::AnimationLog::clearForTesting();
        common::http::HttpDownloadCache::sharedCache()->clearCachedResponsesForStoragePolicy(0);
        common::http::HttpDownloadCache::sharedCache()->clearCachedResponsesForStoragePolicy(1);
        registerWeatherNibs();
        WeatherMgr::stopRunInBackground();
    }
    void TearDown() override {
        while (platform::ui::Automation::tapAlertButton("Cancel")) {}
        window.reset();
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
        platform::ui::ScriptedLocationSource::shared().reset();
        WeatherMgr::stopRunInBackground();
        ServicesFixture::TearDown();
    }

    static WeatherCityRef city(const char* code, const char* name, const char* en = "City") {
        auto c = WeatherCity::create();
        c->code = code;
        c->name = name;
        c->en = en;
        return c;
    }
    static WeatherMgrRef mgr() { return WeatherMgr::defaultMgr(); }
    static std::shared_ptr<app::core::AppConf> moduleConfig() {
        auto conf = app::core::AppConf::create(platform::Value());
        conf->setColor(platform::ui::UIColor::colorWithRed(0.8, 0.2, 0.1, 1));
        return conf;
    }

    // Shows the screen as the root of a navigation controller on a window; loads its view.
    template <class Screen>
    std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
        screen->setConfig(moduleConfig());
        navigation = common::ext::XUINavigationController::create(screen);
        window = platform::ui::Automation::showRootViewController(navigation);
        screen->view();
        return screen;
    }
    // Waits until the manager's city of that code holds `days` days.
    void waitForDays(const char* code, size_t days) {
        waitFor(
            [&] {
                for (const auto& c : mgr()->userCities())
                    if (c->code && *c->code == code) return c->weathers.size() == days;
                return false;
            },
            std::string("the forecast of ") + code);
    }

    std::shared_ptr<common::ext::XUINavigationController> navigation;
    std::shared_ptr<platform::ui::UIWindow> window;
};

}  // namespace app::weather::test
