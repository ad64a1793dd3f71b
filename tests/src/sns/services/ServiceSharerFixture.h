#pragma once
// What the service sharers' tests stand on beyond the sharing fixture: the framework's and the
// services' sharers registered, the service's configuration keys, the test CA trusted for peers
// over TLS, a captured log that must show none of the peer's canaries, a login stored as if a
// person had authorised, the screen on top of the presented sharer, and waiting on a loopback
// peer while the virtual clock keeps pace with real time (moved on every turn, it would run out
// the requests' time-outs on a busy machine).
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/network/HttpCookieStorage.h"
#include "platform/network/TlsIdentity.h"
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
#include "tests/support/TlsTestCerts.h"

namespace sns::services::test {

class ServiceSharerFixture : public sharing::test::SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        sharing::registerFrameworkSharers();
        registerServiceSharers();
        logs = std::make_unique<platform::LogCapture>();
    }
    // The log is checked last, so that what the tear-down logs is checked too.
    void TearDown() override {
        SharingFixture::TearDown();
        if (pagesOverHttp_) {
            platform::ui::WebResourceLoading::removeAllLoadersForTesting();
            platform::ui::UIWebView::clearPagesForTesting();
            platform::net::HttpCookieStorage::shared().removeAll();
        }
        if (trustsTestCa_) platform::net::TlsTrust::removeAllAddedCertificates();
        if (canaries) tvapp::test::expectNoCanaryLeaks(*canaries, *logs);
    }
    // The service's configuration keys, each named after the prefix: {"URL", v} sets "<prefix>URL".
    void setKeys(std::string_view prefix, std::initializer_list<std::pair<std::string_view, platform::Value>> keys) {
        for (const auto& [name, value] : keys) configurator->values[std::string(prefix) + std::string(name)] = value;
    }
    // Peers over TLS present certificates of the test CA; TearDown forgets it again.
    void trustTestCa() {
        trustsTestCa_ = true;
        ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
    }
    // Web pages (login pages) load through the HTTP client from an empty cookie jar; TearDown
    // takes the loader, the pages and the cookies away again.
    void loadPagesOverHttp() {
        common::http::HttpWebResourceLoader::install();
        platform::net::HttpCookieStorage::shared().removeAll();
        pagesOverHttp_ = true;
    }
    // The login's values (key, value) stored for the sharer id.
    static void storeAuthValues(std::string_view sharerId,
                                std::initializer_list<std::pair<std::string_view, std::string>> values) {
        for (const auto& [key, value] : values)
            ASSERT_TRUE(sharing::ShareCenter::setAuthValue(platform::Secret(value), key, sharerId)) << key;
    }
    // The access token (key, secret) stored for the sharer id.
    static void storeAccessToken(std::string_view sharerId, const std::pair<std::string, std::string>& token) {
        storeAuthValues(sharerId, {{"accessKey", token.first}, {"accessSecret", token.second}});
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
    bool trustsTestCa_ = false;
};

}  // namespace sns::services::test
