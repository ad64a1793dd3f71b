#pragma once
// A launch of the application against the suite's fixture backend on a fresh application root:
// the application object, the sharing stand-ins and the position source as at process start,
// the classes registered, and the terminator recording instead of ending the process. Location
// services start off, so the home grid takes the IP look-up unless a test turns them on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/ScriptedLocationSource.h"
#include "platform/ui/UIApplication.h"
#include "src/app/core/AppClasses.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/home/RootViewController.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "tests/src/app/core/ServicesFixture.h"

namespace app::home::test {

class LaunchFixture : public app::core::test::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        asAtProcessStart();
        platform::ui::ScriptedLocationSource::shared().reset();
        platform::ui::ScriptedLocationSource::shared().setServicesEnabled(false);
        app::core::registerApplicationClasses();
        RootViewController::setTerminatorForTesting([this](int status) { exitStatuses.push_back(status); });
    }
    void TearDown() override {
        delegate.reset();
        asAtProcessStart();
        platform::ui::ScriptedLocationSource::shared().reset();
        RootViewController::setTerminatorForTesting([](int) {});
        ServicesFixture::TearDown();
    }

    static platform::ui::UIApplication& application() { return *platform::ui::UIApplication::sharedApplication(); }

    // Launches a new delegate, as the process entry does.
    void launch() {
        delegate = app::core::AppDelegate::create();
        ASSERT_TRUE(application().launch(delegate));
    }
    // A later start of the process on the same data folder (the device keeps its position
    // source's state).
    void relaunch() {
        delegate.reset();
        asAtProcessStart();
        ServicesFixture::relaunch();
        launch();
    }
    std::shared_ptr<RootViewController> home() const {
        return delegate ? std::dynamic_pointer_cast<RootViewController>(delegate->rootViewController()) : nullptr;
    }
    void waitForGrid() {
        waitFor([&] { return home() && !home()->iconViews().empty(); }, "the home grid's tiles");
    }
    void waitForAlert() {
        waitFor([] { return !platform::ui::Automation::visibleAlerts().empty(); }, "an alert");
    }
    // The message of the top alert; empty when none shows.
    static std::string topAlertMessage();

    std::shared_ptr<app::core::AppDelegate> delegate;
    std::vector<int> exitStatuses;

private:
    static void asAtProcessStart() {
        while (platform::ui::Automation::tapAlertButton("OK")) {}
        application().resetForTesting();
        sns::sharing::ShareConfiguration::resetForTesting();
    }
};

inline std::string LaunchFixture::topAlertMessage() {
    auto alerts = platform::ui::Automation::visibleAlerts();
    if (alerts.empty()) return {};
    auto alert = std::dynamic_pointer_cast<platform::ui::UIAlertView>(alerts.back());
    return alert ? alert->message() : std::string("<not an alert view>");
}

}  // namespace app::home::test
