#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainForTesting.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/interim/InterimCalls.h"
#include "src/app/core/interim/Microblog.h"
#include "src/app/core/interim/Sharing.h"
#include "src/common/ext/BIndicator.h"
#include "src/sns/sharing/ShareCenter.h"
#include "src/sns/sharing/ShareConfiguration.h"
#include "tests/src/sns/sharing/TestSharer.h"

namespace {

using namespace app::core::interim;
using platform::ui::Automation;

class InterimServicesTest : public testing::Test {
protected:
    void SetUp() override {
        InterimCalls::resetForTesting();
        sns::sharing::ShareConfiguration::resetForTesting();
        sns::sharing::ShareConfiguration::sharedInstanceWithConfigurator(
            sns::sharing::DefaultShareConfigurator::create());
        platform::security::Keychain::setStorageForTesting(keychain);
        registerInterimClasses();
        window = Automation::showRootViewController(platform::ui::UIViewController::create());
    }
    void TearDown() override {
        platform::security::Keychain::setStorageForTesting(nullptr);
        InterimCalls::resetForTesting();
        sns::sharing::ShareConfiguration::resetForTesting();
    }
    std::shared_ptr<platform::security::MemoryKeychainForTesting> keychain =
        std::make_shared<platform::security::MemoryKeychainForTesting>();
    std::shared_ptr<platform::ui::UIWindow> window;
};

TEST_F(InterimServicesTest, LogoutForgetsARegisteredSharersCredentialsOnly) {
    sns::sharing::test::ScopedTestSharerClass tencent("ShareTencentWeibo");
    ASSERT_TRUE(sns::sharing::ShareCenter::setAuthValue(platform::Secret("pw"), "password", "ShareTencentWeibo"));
    ASSERT_TRUE(tencent->isServiceAuthorized());

    EXPECT_TRUE(ShareLogout::send("ShareTencentWeibo"));
    EXPECT_FALSE(tencent->isServiceAuthorized());
    ASSERT_TRUE(common::ext::BIndicator::currentOverlay());
    EXPECT_FALSE(ShareLogout::send("ShareNowhere"));
}

class EngineWatcher : public platform::Object, public SinaEngineDelegate {
public:
    void engineDidLogIn(SinaEngine&) override { events.push_back("in"); }
    void engineDidLogOut(SinaEngine&) override { events.push_back("out"); }
    std::vector<std::string> events;
};

TEST_F(InterimServicesTest, TheMicroblogEngineLogsInOnlyWhenScriptedAndLeaksNoKey) {
    platform::LogCapture log;
    auto watcher = std::make_shared<EngineWatcher>();
    auto engine = SinaEngine::create(platform::Secret("app-key-1234"), platform::Secret("app-secret-5678"));
    engine->setDelegate(watcher);
    engine->setIsUserExclusive(false);
    engine->setRedirectURI("http://127.0.0.1/tarn/api2/mod/sns/callback.php");
    EXPECT_FALSE(engine->isLoggedIn());
    engine->logIn();
    EXPECT_FALSE(engine->isLoggedIn());
    EXPECT_TRUE(watcher->events.empty());

    InterimCalls::setLoginSucceedsForTesting(true);
    engine->logIn();
    EXPECT_TRUE(engine->isLoggedIn());
    auto second = SinaEngine::create(platform::Secret("k"), platform::Secret("s"));
    EXPECT_TRUE(second->isLoggedIn()) << "a new engine reads the stored authorisation";
    engine->logOut();
    EXPECT_FALSE(engine->isLoggedIn());
    second->refresh();
    EXPECT_FALSE(second->isLoggedIn());
    EXPECT_EQ(watcher->events, (std::vector<std::string>{"in", "out"}));
    EXPECT_FALSE(log.contains("app-key-1234"));
    EXPECT_FALSE(log.contains("app-secret-5678"));
}

}  // namespace
