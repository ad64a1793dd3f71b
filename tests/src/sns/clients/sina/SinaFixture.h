#pragma once
// The microblog client against the fixture provider, run in-process (SinaRoutes, below
// "<origin>/sina"): a fresh application root (so an empty keychain) per test, the web views'
// HTTP loader, a window whose root screen presents the grant's page, and a capture of every
// log line, which must never hold the secret, the password, a code or a token.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WebResourceLoader.h"
#include "src/common/ext/HttpWebResourceLoader.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tools/fixture-backend/FixtureBackend.h"

namespace sns::clients::sina::test {

class SinaFixture : public testing::Test {
protected:
    static void SetUpTestSuite() { backend_ = makeBackend(false); }
    static void TearDownTestSuite() { backend_.reset(); }

    static std::unique_ptr<tools::fixture::FixtureBackend> makeBackend(bool tls) {
        tools::fixture::BackendOptions options;
        options.fixturesDir = tvapp::test::fixtureDir();
        options.tls = tls;
        return std::make_unique<tools::fixture::FixtureBackend>(options);
    }

    void SetUp() override {
        appRoot_ = std::make_unique<tvapp::test::TempAppRoot>();
        logs_ = std::make_unique<platform::LogCapture>();
        backend().plans().control("/clear", platform::Dictionary::make());
        logStart_ = requestLog()->count();
        common::http::HttpWebResourceLoader::install();
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
        root = platform::ui::UIViewController::create();
        window = platform::ui::Automation::showRootViewController(root);
    }
    void TearDown() override {
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
        for (auto& panel : platform::ui::AlertWindow::panels()) platform::ui::AlertWindow::hide(*panel);
        window.reset();
        root.reset();
        platform::ui::WebResourceLoading::removeAllLoadersForTesting();
        platform::ui::UIWebView::clearPagesForTesting();
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
        expectNoSecretsLogged();
        logs_.reset();
        appRoot_.reset();
    }

    static tools::fixture::FixtureBackend& backend() { return *backend_; }
    // The provider's base address, and the redirect address the application gives.
    static std::string apiBase() { return origin() + "/sina"; }
    static std::string origin() { return "http://127.0.0.1:" + std::to_string(backend().port()); }
    static std::string redirect() { return backend().baseUrl() + "/mod/sns/callback.php"; }

    // Plans the next reply of a path below "/sina".
    static void plan(const std::string& path, const std::string& body, int status = 200) {
        backend().plans().control(
            "",
            platform::Dictionary::of({{"path", "/sina" + path}, {"body", body}, {"status", std::to_string(status)}}));
    }
    static platform::ArrayRef requestLog() {
        return common::json::deserializing::objectFromJSONString(backend().requestLogJson()).array();
    }
    // The requests of this test ("METHOD path").
    std::vector<std::string> requestedPaths() const {
        std::vector<std::string> paths;
        const platform::ArrayRef log = requestLog();
        for (size_t i = logStart_; i < log->count(); ++i)
            paths.push_back(log->get(i)["method"].str() + " " + log->get(i)["path"].str());
        return paths;
    }
    // The form of this test's last request to the path below "/sina" (null when none).
    platform::DictRef lastForm(const std::string& path) const {
        const platform::ArrayRef log = requestLog();
        platform::DictRef form;
        for (size_t i = logStart_; i < log->count(); ++i)
            if (log->get(i)["path"].str() == "/sina" + path) form = log->get(i)["form"].dict();
        return form;
    }

    // Pumps the main loop until `done`; fails the test after 15 s.
    static void waitFor(const std::function<bool()>& done, const std::string& what) {
        ASSERT_TRUE(tvapp::test::pumpUntil(done, 15)) << "timed out waiting for " << what;
    }

    // Texts no log line may hold: the secret, the password, and the codes and tokens the
    // provider hands out (their fixed parts).
    void expectNoSecretsLogged() const {
        for (const char* secret :
             {tools::fixture::kSinaAppSecret, tools::fixture::kSinaPassword, "2.00Tv", "5d1e0b9a7f"})
            EXPECT_FALSE(logs_->contains(secret)) << "a log line holds " << secret << ":\n" << logs_->joined();
    }

    std::shared_ptr<platform::ui::UIViewController> root;
    std::shared_ptr<platform::ui::UIWindow> window;

private:
    static inline std::unique_ptr<tools::fixture::FixtureBackend> backend_;
    std::unique_ptr<tvapp::test::TempAppRoot> appRoot_;
    std::unique_ptr<platform::LogCapture> logs_;
    size_t logStart_ = 0;
};

}  // namespace sns::clients::sina::test
