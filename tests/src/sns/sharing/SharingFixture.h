#pragma once
// What the sharing screens' tests stand on: the framework's configuration with keys the test
// sets, credentials in the in-memory keychain, a network that is up until the test takes it
// down, a home screen in a key window for ShareCenter to present from, a virtual clock, and the
// cells of a form shown. The progress box starts as made (another test may have shown it); at
// the end every presented screen and alert goes and the progress box leaves the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/reachability/NetworkReachability.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainForTesting.h"
#include "platform/ui/Automation.h"
#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/forms/ShareFormFieldCell.h"
#include "src/sns/sharing/lifecycle/DefaultShareConfigurator.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualClock.h"

namespace sns::sharing::test {

// The framework's defaults, with some keys set by the test.
class SettableConfigurator final : public DefaultShareConfigurator {
public:
    static std::shared_ptr<SettableConfigurator> create() {
        return std::shared_ptr<SettableConfigurator>(new SettableConfigurator);
    }
    platform::Value valueForKey(std::string_view key) const override {
        if (auto it = values.find(key); it != values.end()) return it->second;
        return DefaultShareConfigurator::valueForKey(key);
    }
    // "barTintForView:" by the screen's class name.
    platform::Value barTintForView(const platform::Object& screen) const override {
        if (auto it = tints.find(screen.className()); it != tints.end()) return it->second;
        return DefaultShareConfigurator::barTintForView(screen);
    }
    std::map<std::string, platform::Value, std::less<>> values;
    std::map<std::string, platform::Value, std::less<>> tints;

private:
    SettableConfigurator() = default;
};

class SharingFixture : public testing::Test {
protected:
    void SetUp() override {
        ShareConfiguration::resetForTesting();
        ShareConfiguration::sharedInstanceWithConfigurator(configurator);
        ShareCenter::resetForTesting();
        ShareActivityIndicator::currentIndicator()->resetForTesting();
        platform::security::Keychain::setStorageForTesting(keychain);
        network->setDefaultFlags(platform::reachability::kFlagReachable);
        platform::reachability::ReachabilitySource::setCurrent(network);
        home = platform::ui::UIViewController::create();
        window = platform::ui::Automation::showRootViewController(home);
    }
    void TearDown() override {
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        ShareActivityIndicator::currentIndicator()->resetForTesting();
        tvapp::test::pumpPending();
        platform::reachability::ReachabilitySource::setCurrent(nullptr);
        platform::security::Keychain::setStorageForTesting(nullptr);
        ShareCenter::resetForTesting();
        ShareConfiguration::resetForTesting();
    }

    void goOffline() { network->setDefaultFlags(0); }
    // Lets every shown screen and alert go (dismissals, the delayed waiting screens) and starts
    // ShareCenter afresh, between the cases of one test.
    void settleScreens() {
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(false);
        tvapp::test::pumpPending();
        clock.advance(1);
        tvapp::test::pumpPending();
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        ShareCenter::resetForTesting();
    }
    // Pumps the main loop until `done` or the time-out, the virtual clock moving no faster than
    // real time while a loopback peer answers: moved on every turn, it ran out the requests'
    // time-outs on a busy machine.
    bool pumpMovingClock(const std::function<bool()>& done, double seconds = 15) {
        auto moved = std::chrono::steady_clock::now();
        return tvapp::test::pumpUntil(
            [&] {
                if (std::chrono::steady_clock::now() - moved >= std::chrono::milliseconds(50)) {
                    clock.advance(0.05);
                    moved = std::chrono::steady_clock::now();
                }
                return done();
            },
            seconds);
    }
    // The form's cell of the row, or null when the row is off screen.
    static std::shared_ptr<ShareFormFieldCell> cell(ShareFormController& form, int row, int section = 0) {
        return std::dynamic_pointer_cast<ShareFormFieldCell>(
            form.tableView()->cellForRowAtIndexPath(platform::ui::NSIndexPath::indexPathForRow(row, section)));
    }
    // The screen of type T on top of what ShareCenter shows (inside its navigation, if any), or null.
    template <class T>
    static std::shared_ptr<T> shownOnTop() {
        auto screen = ShareCenter::currentHelper()->currentView();
        auto nav = std::dynamic_pointer_cast<platform::ui::UINavigationController>(screen);
        return std::dynamic_pointer_cast<T>(nav ? nav->topViewController() : screen);
    }
    // The alerts on screen, as "title: message".
    static std::vector<std::string> alerts() {
        std::vector<std::string> shown;
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            shown.push_back(alert->title() + ": " + alert->message());
        return shown;
    }

    tvapp::test::TempAppRoot root;
    tvapp::test::VirtualClock clock;
    std::shared_ptr<SettableConfigurator> configurator = SettableConfigurator::create();
    std::shared_ptr<platform::security::MemoryKeychainForTesting> keychain =
        std::make_shared<platform::security::MemoryKeychainForTesting>();
    std::shared_ptr<platform::reachability::ScriptedReachabilitySource> network =
        platform::reachability::ScriptedReachabilitySource::create();
    std::shared_ptr<platform::ui::UIViewController> home;
    std::shared_ptr<platform::ui::UIWindow> window;
};

}  // namespace sns::sharing::test
