#pragma once
// What the microblog sharers' tests stand on beyond the service sharers' fixture: the fixture
// backend, one for the suite (its short-URL route and the providers it plays; plain HTTP unless
// the suite asks for TLS), its plans cleared before each test; links shortened through it or
// through a bit.ly-style peer; a login stored for the sharer under test; a sharer ready to send;
// the reports the sharers post; and every screen settled at the end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/support/SecretCanaries.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/providers/LoopbackPeer.h"
#include "tools/fixture-backend/FixtureBackend.h"

namespace sns::services::test {

class MicroblogSharerFixture : public ServiceSharerFixture {
protected:
    // The sharer under test, by its class name.
    explicit MicroblogSharerFixture(std::string sharerId) : sharerId_(std::move(sharerId)) {}

    static void SetUpTestSuite() { startBackend(false); }
    static void TearDownTestSuite() { backend_.reset(); }
    // A suite whose routes answer over TLS calls this from its own SetUpTestSuite.
    static void startBackend(bool tls) {
        tools::fixture::BackendOptions options;
        options.fixturesDir = tvapp::test::fixtureDir();
        options.tls = tls;
        backend_ = std::make_unique<tools::fixture::FixtureBackend>(options);
    }

    void SetUp() override {
        ServiceSharerFixture::SetUp();
        clearPlans();
    }
    void TearDown() override {
        settleScreens();
        ServiceSharerFixture::TearDown();
    }

    // The backend's address for the path ("/sina" is its short-URL route).
    static std::string backendUrl(std::string_view path) {
        const std::string base = backend_->baseUrl();
        return base.substr(0, base.size() - std::string_view("/tarn/api2").size()) + std::string(path);
    }
    // Links shortened by the backend's short-URL route, which the app key given opens.
    void shortenThroughBackend(const std::string& appKey) {
        setKeys("sinaWeibo",
                {{"ShortURLBase", platform::Value(backendUrl("/sina"))}, {"ConsumerKey", platform::Value(appKey)}});
    }
    // Links shortened by the peer, its key one more canary of the log.
    void shortenThroughBitly(const tvapp::test::LoopbackPeer& shortener, const std::string& key,
                             tvapp::test::SecretCanaries& watchedWith) {
        setKeys("bitLy", {{"URL", platform::Value(shortener.server().baseUrl())},
                          {"Login", platform::Value("tvapp")},
                          {"Key", platform::Value(key)}});
        watchedWith.watch(key);
    }
    // The backend answers the path as the plan's fields say, until the plans are cleared.
    static void plan(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
        auto query = platform::Dictionary::of({{"path", path}});
        for (const auto& [name, value] : fields) query->set(name, value);
        (void)backend_->plans().control("", query);
    }
    static void clearPlans() { (void)backend_->plans().control("/clear", platform::Dictionary::make()); }

    // The token a person's authorisation would give, issued by the test's provider.
    virtual std::pair<std::string, std::string> issueAccessToken() = 0;
    // A login stored for the sharer under test as if a person had authorised.
    void storeLogin() { storeAccessToken(sharerId_, issueAccessToken()); }
    // A sharer of type T with a stored login, the item and its status; with `quiet`, it only
    // reports (no alerts, no new login started).
    template <class T>
    std::shared_ptr<T> readySharer(const sharing::ShareItemRef& item, const std::string& status, bool quiet = true) {
        storeLogin();
        auto sharer = std::dynamic_pointer_cast<T>(sharing::Sharer::create(sharerId_));
        sharer->setItem(item);
        sharer->setStatus(status);
        if (quiet) sharer->setShareDelegate(nullptr);
        EXPECT_TRUE(sharer->isAuthorized());
        return sharer;
    }

    // The large text form on top of what is shown, or null.
    static std::shared_ptr<sharing::ShareFormControllerLargeTextField> shownTextForm() {
        return shownOnTop<sharing::ShareFormControllerLargeTextField>();
    }
    // As the service sharers' wait, telling the reports so far and the log on a time-out.
    void waitFor(const std::function<bool()>& done, const std::string& what) {
        ASSERT_TRUE(pumpMovingClock(done)) << "timed out waiting for " << what
                                           << "; reports so far: " << ::testing::PrintToString(outcomes.all) << "\n"
                                           << logs->joined();
    }
    // Every screen and alert gone and the reports forgotten, between a test's cases.
    void closeAll() {
        settleScreens();
        outcomes.clear();
    }

    static inline std::unique_ptr<tools::fixture::FixtureBackend> backend_;
    sharing::test::SharerOutcomes outcomes;

private:
    std::string sharerId_;
};

}  // namespace sns::services::test
