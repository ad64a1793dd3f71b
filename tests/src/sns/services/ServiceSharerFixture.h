#pragma once
// What the service sharers' tests stand on beyond the sharing fixture: the framework's and the
// services' sharers registered, a captured log that must show none of the peer's canaries, an
// OAuth login stored as if a person had authorised, the screen on top of the presented sharer, and waiting on a
// loopback peer while the virtual clock keeps pace with real time (moved on every turn, it
// would run out the requests' time-outs on a busy machine).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/network/HttpCookieStorage.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/WebResourceLoader.h"
#include "src/common/ext/HttpWebResourceLoader.h"
#include "src/sns/services/ServiceSharers.h"
#include "src/sns/sharing/builtin/FrameworkSharers.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "tests/src/sns/sharing/SharingFixture.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/SecretCanaries.h"

namespace sns::services::test {

class ServiceSharerFixture : public sharing::test::SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        sharing::registerFrameworkSharers();
        registerServiceSharers();
        logs = std::make_unique<platform::LogCapture>();
    }
    void TearDown() override {
        if (canaries) tvapp::test::expectNoCanaryLeaks(*canaries, *logs);
        SharingFixture::TearDown();
        if (pagesOverHttp_) {
            platform::ui::WebResourceLoading::removeAllLoadersForTesting();
            platform::ui::UIWebView::clearPagesForTesting();
            platform::net::HttpCookieStorage::shared().removeAll();
        }
    }
    // Web pages (login pages) load through the HTTP client from an empty cookie jar; TearDown
    // takes the loader, the pages and the cookies away again.
    void loadPagesOverHttp() {
        common::http::HttpWebResourceLoader::install();
        platform::net::HttpCookieStorage::shared().removeAll();
        pagesOverHttp_ = true;
    }
    // The access token (key, secret) stored for the sharer id.
    static void storeAccessToken(std::string_view sharerId, const std::pair<std::string, std::string>& token) {
        ASSERT_TRUE(sharing::ShareCenter::setAuthValue(platform::Secret(token.first), "accessKey", sharerId));
        ASSERT_TRUE(sharing::ShareCenter::setAuthValue(platform::Secret(token.second), "accessSecret", sharerId));
    }
    // The screen of type T on top of the sharer presented from home, or null.
    template <class T>
    std::shared_ptr<T> shownOnSharer() const {
        auto sharer = std::dynamic_pointer_cast<sharing::Sharer>(home->presentedViewController());
        return sharer ? std::dynamic_pointer_cast<T>(sharer->topViewController()) : nullptr;
    }
    void waitFor(const std::function<bool()>& done, const std::string& what) {
        ASSERT_TRUE(pumpMovingClock(done)) << "timed out waiting for " << what;
    }

    // The peer's canaries, set by the test.
    const tvapp::test::SecretCanaries* canaries = nullptr;
    std::unique_ptr<platform::LogCapture> logs;

private:
    bool pagesOverHttp_ = false;
};

}  // namespace sns::services::test
