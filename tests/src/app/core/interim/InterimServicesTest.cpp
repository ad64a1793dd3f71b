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

}  // namespace
