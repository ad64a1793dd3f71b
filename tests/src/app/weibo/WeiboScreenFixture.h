#pragma once
// The microblog screens against the suite's fixture backend: WeiboFixture plus a key window
// whose root presents the screen under test inside a navigation controller, as the home grid
// does, and the module's classes registered.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/app/weibo/WeiboClasses.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/XUINavigationController.h"
#include "tests/src/app/weibo/WeiboFixture.h"
#include "tests/support/RunLoopPump.h"

namespace app::weibo::test {

class WeiboScreenFixture : public WeiboFixture {
protected:
    void SetUp() override {
        WeiboFixture::SetUp();
        registerWeiboClasses();
        root_ = platform::ui::UIViewController::create();
        window_ = platform::ui::Automation::showRootViewController(root_);
    }
    void TearDown() override {
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(0, false);
        root_->dismissViewControllerAnimated(false);
        navigation_.reset();
        tvapp::test::pumpPending();
        window_.reset();
        root_.reset();
        WeiboFixture::TearDown();
    }

    void present(const platform::ui::UIViewControllerRef& screen) {
        navigation_ = common::ext::XUINavigationController::create(screen);
        root_->presentViewController(navigation_, false);
        tvapp::test::pumpPending();
    }
    // Whether the screen shows the text (in the overlay or anywhere else).
    static bool shows(const std::string& text) {
        return platform::ui::Automation::dumpScreen().find(text) != std::string::npos;
    }
    // The queries of this test's requests to a mirror endpoint ("feeds.php"), in order.
    static std::vector<std::string> mirrorQueries(const std::string& endpoint) {
        std::vector<std::string> queries;
        for (const auto& request : requestsTo("/tarn/api2/mod/sns/" + endpoint))
            queries.push_back(request["query"].str());
        return queries;
    }

    platform::ui::UIViewControllerRef root_;
    std::shared_ptr<platform::ui::UIWindow> window_;
    std::shared_ptr<common::ext::XUINavigationController> navigation_;
};

}  // namespace app::weibo::test
