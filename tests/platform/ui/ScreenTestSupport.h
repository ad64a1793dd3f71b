#pragma once
// Fixture for the controller, table, alert and web view tests: the part-one fixture (virtual
// clock, clean animation log, deterministic text) plus a clean slate for the process-wide
// pieces of the second half: no alerts shown, an empty page table and transition log, a fresh
// application object, no strings tables, an empty photo album.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AlertWindow.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace tvapp::test {

class ScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        clean();
    }
    void TearDown() override {
        clean();
        UiTest::TearDown();
    }
    static void clean() {
        using namespace platform::ui;
        for (auto& p : AlertWindow::panels()) AlertWindow::hide(*p);
        UIWebView::clearPagesForTesting();
        UIViewController::clearTransitionLogForTesting();
        UIApplication::sharedApplication()->resetForTesting();
        LocalizedStrings::resetForTesting();
        PhotoAlbum::clearForTesting();
    }
};

// A controller that writes its life cycle into a shared log ("A viewDidLoad nav=1", ...).
class LoggingController : public platform::ui::UIViewController {
public:
    explicit LoggingController(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : name_(std::move(name)), log_(std::move(log)) {}

    void viewDidLoad() override {
        log_->push_back(name_ + " viewDidLoad nav=" + (navigationController() ? "1" : "0") +
                        " presenter=" + (presentingViewController() ? "1" : "0"));
    }
    void viewWillAppear(bool animated) override {
        log_->push_back(name_ + " willAppear" + (animated ? " animated" : ""));
    }
    void viewDidAppear(bool) override { log_->push_back(name_ + " didAppear"); }
    void viewWillDisappear(bool animated) override {
        log_->push_back(name_ + " willDisappear" + (animated ? " animated" : ""));
    }
    void viewDidDisappear(bool) override { log_->push_back(name_ + " didDisappear"); }
    void viewWillUnload() override { log_->push_back(name_ + " viewWillUnload"); }
    void viewDidUnload() override { log_->push_back(name_ + " viewDidUnload"); }
    std::string className() const override { return "LoggingController"; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};

}  // namespace tvapp::test
