#pragma once
// The microblog calls against the suite's fixture backend (mirror and provider): a fresh
// store and keychain per test, a log capture that must never hold a token or the secret,
// helpers to plan a reply, to log in through the engine (password grant), and to read the
// backend's log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/sns/clients/sina/SinaEngine.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "tests/src/app/core/ServicesFixture.h"
#include "tools/fixture-backend/SinaRoutes.h"

namespace app::weibo::test {

class WeiboFixture : public app::core::test::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        backend().control("/_fixture/plan/clear");
        logs_ = std::make_unique<platform::LogCapture>();
    }
    void TearDown() override {
        for (const char* secret : {tools::fixture::kSinaAppSecret, tools::fixture::kSinaPassword, "2.00Tv"})
            EXPECT_FALSE(logs_->contains(secret)) << "a log line holds " << secret << ":\n" << logs_->joined();
        logs_.reset();
        backend().control("/_fixture/plan/clear");
        ServicesFixture::TearDown();
    }

    // Plans the next reply of a full path ("/tarn/api2/mod/sns/friends.php").
    static void plan(const std::string& path, const std::string& body, int status = 200) {
        using sns::sharing::oauth::URLEncodedString;
        backend().control("/_fixture/plan?path=" + URLEncodedString(path) + "&body=" + URLEncodedString(body) +
                          "&status=" + std::to_string(status));
    }
    // Logs in with the password grant, as the engine does; the token lands in the keychain.
    void logIn() {
        class Done : public platform::Object, public sns::clients::sina::SinaEngineDelegate {
        public:
            void engineDidLogIn(sns::clients::sina::SinaEngine&) override { ended = true; }
            void engineDidFailToLogInWithError(sns::clients::sina::SinaEngine&, const platform::ErrorRef&) override {
                ended = true;
            }
            bool ended = false;
        };
        auto done = std::make_shared<Done>();
        auto engine = core::SinaAppEngine(nullptr, done);
        engine->logInUsingUserID(tools::fixture::kSinaUserName, platform::Secret(tools::fixture::kSinaPassword));
        waitFor([&] { return done->ended; }, "the log-in");
        ASSERT_TRUE(engine->isLoggedIn());
    }
    // This test's requests to a path (below the origin), in order.
    static std::vector<platform::Value> requestsTo(const std::string& path) {
        std::vector<platform::Value> found;
        const platform::ArrayRef log = backend().requests();
        for (const auto& entry : *log)
            if (entry["path"].str() == path) found.push_back(entry);
        return found;
    }
    // The names of a logged form, in order.
    static std::vector<std::string> fieldNames(const platform::Value& request) {
        std::vector<std::string> names;
        for (const auto& entry : *request["form"].dict()) names.push_back(entry.key);
        return names;
    }

private:
    std::unique_ptr<platform::LogCapture> logs_;
};

}  // namespace app::weibo::test
