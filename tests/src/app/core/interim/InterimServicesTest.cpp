/*
 * Sets up a fixture for the interim call tests: each test starts with the interim call state and
 * the share configuration reset, a default share configurator installed, an in-memory keychain as
 * the keychain's storage, the interim classes registered and a fresh root view controller shown in
 * a window. TearDown undoes the keychain hook and resets both singletons again, so no state
 * carries into the next test.
 */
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
#include "src/common/ext/BIndicator.h"
#include "src/sns/sharing/ShareCenter.h"
#include "src/sns/sharing/ShareConfiguration.h"
#include "tests/src/sns/sharing/TestSharer.h"

namespace {

using namespace app::core::interim;
using platform::ui::Automation;

// The logout case went to the framework's own ShareLogout (tests/src/sns/sharing/SimpleSharersTest.cpp).
class InterimServicesTest : public testing::Test {
protected:
    void SetUp() override {
        InterimCalls::resetForTesting();
        // The reset comes before the configurator call, so the shared instance is set up from a
        // cleared configuration each time.
        sns::sharing::ShareConfiguration::resetForTesting();
        sns::sharing::ShareConfiguration::sharedInstanceWithConfigurator(
            sns::sharing::DefaultShareConfigurator::create());
        platform::security::Keychain::setStorageForTesting(keychain);
        registerInterimClasses();
        window = Automation::showRootViewController(platform::ui::UIViewController::create());
    }
    void TearDown() override {
        // Passing nullptr detaches the in-memory keychain, so a later test cannot write into this
        // fixture's store.
        platform::security::Keychain::setStorageForTesting(nullptr);
        InterimCalls::resetForTesting();
        sns::sharing::ShareConfiguration::resetForTesting();
    }
    std::shared_ptr<platform::security::MemoryKeychainForTesting> keychain =
        std::make_shared<platform::security::MemoryKeychainForTesting>();
    std::shared_ptr<platform::ui::UIWindow> window;
};

}  // namespace
