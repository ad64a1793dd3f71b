#pragma once
// The report screens on a real store and the fixture backend: a key window whose root presents
// the screen under test inside the module's navigation controller, helpers to wait for it and
// to read the backend's request log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/ScriptedLocationSource.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/AppConf.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/XUINavigationController.h"
#include "tests/src/app/report/ReportFixture.h"

namespace app::report::test {

class ReportScreenFixture : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        platform::ui::ScriptedLocationSource::shared().reset();
        platform::ui::ScriptedLocationSource::shared().setServicesEnabled(true);
        root_ = platform::ui::UIViewController::create();
        window_ = platform::ui::Automation::showRootViewController(root_);
    }
    void TearDown() override {
        // Alerts left up (the compose screen's login prompt) would take the next test's taps.
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(0, false);
        for (const auto& sheet : platform::ui::UIActionSheet::visibleActionSheets())
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        root_->dismissViewControllerAnimated(false);
        navigation_.reset();
        tvapp::test::pumpPending();
        window_.reset();
        root_.reset();
        platform::ui::ScriptedLocationSource::shared().reset();
        ReportFixture::TearDown();
    }

    // The module's configuration as the backend gives it.
    static std::shared_ptr<core::AppConf> reportConfig() {
        return core::AppConf::create(platform::Value(platform::Dictionary::of(
            {{"id", "report"},
             {"title", "报料"},
             {"color", "#35817e"},
             {"actions", platform::Value(platform::Array::of({platform::Value("comment")}))}})));
    }

    // Presents the screen inside a navigation controller, as the home grid does.
    void present(const platform::ui::UIViewControllerRef& screen) {
        navigation_ = common::ext::XUINavigationController::create(screen);
        root_->presentViewController(navigation_, false);
    }

    // The requests to the endpoint (a path below the base path), in order.
    static std::vector<platform::Value> requestsTo(const std::string& endpoint) {
        std::vector<platform::Value> found;
        const platform::ArrayRef log = backend().requests();
        for (size_t i = 0; i < log->count(); ++i)
            if (log->get(i)["path"].str() == "/tarn/api2" + endpoint) found.push_back(log->get(i));
        return found;
    }
    static std::vector<std::string> listQueries() {
        std::vector<std::string> queries;
        const platform::ArrayRef log = backend().requests();
        for (const platform::Value& r : *log)
            if (r["method"].str() == "GET" &&
                (r["path"].str() == "/tarn/api2/mod/ugc" || r["path"].str() == "/tarn/api2/mod/ugc/"))
                queries.push_back(r["query"].str());
        return queries;
    }
    // Whether the screen shows the text (in the overlay or anywhere else).
    static bool shows(const std::string& text) {
        return platform::ui::Automation::dumpScreen().find(text) != std::string::npos;
    }

    platform::ui::UIViewControllerRef root_;
    std::shared_ptr<platform::ui::UIWindow> window_;
    std::shared_ptr<common::ext::XUINavigationController> navigation_;
};

}  // namespace app::report::test
