#pragma once
// What the Renren tests stand on: the sharing fixture with the client's addresses pointed at
// the fixture backend's stand-in (in-process), a fresh shared facade, and a login through the
// real dialog and web view. At the end no log line holds a token, a session key or a secret.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/WebResourceLoader.h"
#include "src/common/ext/HttpWebResourceLoader.h"
#include "src/common/http/HttpRequest.h"
#include "src/sns/clients/renren/Renren.h"
#include "src/sns/clients/renren/RenrenDialog.h"
#include "tests/src/sns/sharing/SharingFixture.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tools/fixture-backend/FixtureBackend.h"

namespace sns::clients::renren::test {

class RenrenFixture : public sharing::test::SharingFixture {
protected:
    static void SetUpTestSuite() {
        tools::fixture::BackendOptions options;
        options.fixturesDir = tvapp::test::fixtureDir();
        backend = std::make_unique<tools::fixture::FixtureBackend>(options);
    }
    static void TearDownTestSuite() { backend.reset(); }

    void SetUp() override {
        SharingFixture::SetUp();
        const std::string origin = "http://127.0.0.1:" + std::to_string(backend->port()) + "/renren";
        configurator->values["renrenGraphURL"] = platform::Value(origin + "/graph");
        configurator->values["renrenWidgetURL"] = platform::Value(origin + "/widget");
        configurator->values["renrenApiURL"] = platform::Value(origin + "/api");
        configurator->values["renrenConsumerKey"] = platform::Value(tools::fixture::kRenrenAppKey);
        configurator->values["renrenAppId"] = platform::Value("580394");
        configurator->values["renrenUaKey"] = platform::Value("6e2f0c9a7b4d83e15c6a9f2d0b7e4c38");
        Renren::resetSharedForTesting();
        backend->plans().control("/clear", platform::Dictionary::make());
        common::http::HttpWebResourceLoader::install();
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
        logs = std::make_unique<platform::LogCapture>();
    }
    void TearDown() override {
        // A request the test left running (a stalled reply, a sharer already gone) ends here:
        // ended in the next test, its "Error code" alert would cover that test's screens.
        EXPECT_TRUE(pumpMovingClock([] { return !common::http::HttpRequest::isNetworkInUse(); }, 60))
            << "a Renren request still running 60 s after its test";
        tvapp::test::pumpPending();
        for (const std::string& secret : backend->renren().issuedSecrets())
            EXPECT_FALSE(logs->contains(secret)) << logs->joined();
        Renren::resetSharedForTesting();
        SharingFixture::TearDown();
        platform::ui::WebResourceLoading::removeAllLoadersForTesting();
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
    }

    // The login page's form address, as the page writes it.
    static std::string formAction(const std::string& html) {
        const std::string marker = "action=\"";
        const size_t start = html.find(marker);
        if (start == std::string::npos) return {};
        std::string action =
            html.substr(start + marker.size(), html.find('"', start + marker.size()) - start - marker.size());
        for (size_t at; (at = action.find("&amp;")) != std::string::npos;) action.replace(at, 5, "&");
        return action;
    }
    // The facade's login page once it has loaded.
    static std::shared_ptr<platform::ui::UIWebView> loadedLoginPage(Renren& renren) {
        std::shared_ptr<platform::ui::UIWebView> page;
        const bool loaded = tvapp::test::pumpUntil([&] {
            page = renren.rrDialog() ? renren.rrDialog()->webView() : nullptr;
            return page && !page->isLoading() && !page->pageHTML().empty();
        });
        return loaded ? page : nullptr;
    }
    // Sends the login page's form: the person logs in.
    static bool submitLogin(Renren& renren) {
        auto page = loadedLoginPage(renren);
        if (!page) return false;
        page->submitForm(formAction(page->pageHTML()));
        return true;
    }

    static std::unique_ptr<tools::fixture::FixtureBackend> backend;
    std::unique_ptr<platform::LogCapture> logs;
};

}  // namespace sns::clients::renren::test
