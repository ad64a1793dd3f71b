#pragma once
// The settings and account screens against the suite's fixture backend: a fresh store and
// registry, a window whose root screen presents the screen under test inside a navigation
// controller (as the home grid does), the keyboard hidden, the download cache emptied, and
// helpers to read the overlay, the alerts and the backend's log.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/AlertWindow.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"
#include "src/app/account/AccountClasses.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpDownloadCache.h"
#include "tests/src/app/core/ServicesFixture.h"

namespace app::account::test {

class AccountScreensFixture : public app::core::test::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        dismissAlerts();
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
        platform::ui::UIKeyboard::resetForTesting();
        registerAccountClasses();
        emptyDownloadCache();
        root = platform::ui::UIViewController::create();
        window = platform::ui::Automation::showRootViewController(root);
    }
    void TearDown() override {
        dismissAlerts();
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
        window.reset();
        root.reset();
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
        platform::ui::UIKeyboard::resetForTesting();
        ServicesFixture::TearDown();
    }

    // Presents the screen in a new navigation controller, as the home grid opens it.
    template <class T>
    std::shared_ptr<T> present(std::shared_ptr<T> screen) {
        root->presentViewController(common::ext::XUINavigationController::create(screen), false);
        return screen;
    }
    // The screen in front.
    static std::shared_ptr<platform::ui::UIViewController> front() {
        return platform::ui::Automation::visibleViewController();
    }
    bool closed() const { return root->presentedViewController() == nullptr; }

    // Every alert answered and every panel over the screens taken away (a login dialog an
    // earlier test opened would take the next test's taps).
    static void dismissAlerts() {
        while (platform::ui::Automation::tapAlertButton("OK")) {}
        for (const auto& panel : platform::ui::AlertWindow::panels()) platform::ui::AlertWindow::hide(*panel);
    }
    // The message of the top alert; empty when none shows.
    static std::string alertMessage() {
        auto alerts = platform::ui::Automation::visibleAlerts();
        if (alerts.empty()) return {};
        auto alert = std::dynamic_pointer_cast<platform::ui::UIAlertView>(alerts.back());
        return alert ? alert->message() : std::string("<not an alert view>");
    }
    // The text of a message box (the process-wide overlay, or a screen's own).
    static std::string boxText(const std::shared_ptr<platform::ui::UIView>& box) {
        if (!box) return {};
        auto inner = box->viewWithTag(common::ext::kIndicatorBoxTag);
        for (const auto& view : (inner ? inner : box)->subviews())
            if (auto label = std::dynamic_pointer_cast<platform::ui::UILabel>(view)) return label->text();
        return "<no label>";
    }
    static std::string overlayText() { return boxText(common::ext::BIndicator::currentOverlay()); }

    // Taps a bar button item as a person would (its button lives in the navigation bar).
    static bool tapItem(const std::shared_ptr<platform::ui::UIBarButtonItem>& item) {
        return item && platform::ui::Automation::tapView(item->customView());
    }

    // The backend requests to the path (below the base path).
    static std::vector<platform::Value> requestsTo(const std::string& endpoint) {
        std::vector<platform::Value> found;
        const platform::ArrayRef log = backend().requests();
        for (const auto& entry : *log)
            if (entry["path"].str().rfind("/tarn/api2" + endpoint, 0) == 0) found.push_back(entry);
        return found;
    }

    static void emptyDownloadCache() {
        auto cache = common::http::HttpDownloadCache::sharedCache();
        cache->clearCachedResponsesForStoragePolicy(common::http::SessionCacheStoragePolicy);
        cache->clearCachedResponsesForStoragePolicy(common::http::PermanentCacheStoragePolicy);
    }

    std::shared_ptr<platform::ui::UIViewController> root;
    std::shared_ptr<platform::ui::UIWindow> window;
};

}  // namespace app::account::test
