// A connector's stored login over the test's user defaults and an in-memory keychain: fields
// in the defaults, secrets only in the keychain; a later run reads and clears what an earlier
// one wrote; a keychain failure while logging out is reported and the fields still go; no
// secret reaches the log.
#include "src/sns/connectorkit/ServiceSessionStore.h"

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainForTesting.h"
#include "tests/support/SecretCanaries.h"

namespace {

using platform::Secret;
using platform::Value;
using sns::services::ServiceSessionStore;

// Each test gets a fresh in-memory keychain, so keychain items from one test never reach another.
class ServiceSessionStoreTest : public testing::Test {
protected:
    // The memory keychain is installed before any store touches the keychain.
    void SetUp() override { platform::security::Keychain::setStorageForTesting(keychain_); }
    // Clearing runs while the memory keychain is still installed; resetting storage first would
    // send the clear to the real keychain.
    void TearDown() override {
        platform::UserDefaults::standardUserDefaults()->removeObject("renren_other");
        // A fresh store can clear what another wrote, because clear works by the declared names
        // and not by what this instance set.
        store().clear();
        platform::security::Keychain::setStorageForTesting(nullptr);
    }

    // A new store on each call, with the same service name, fields and secret names. Stores built
    // alike share state through the defaults and the keychain, and fields land under "renren_"
    // plus the field name.
    static ServiceSessionStore store() {
        return ServiceSessionStore("renren", {"uid", "expiresAt"}, {"token", "secret"});
    }
    // Reads the defaults directly, bypassing the store.
    static Value defaultsValue(const char* key) {
        return platform::UserDefaults::standardUserDefaults()->objectForKey(key);
    }

    std::shared_ptr<platform::security::MemoryKeychainForTesting> keychain_ =
        std::make_shared<platform::security::MemoryKeychainForTesting>();
    // Secrets made through canaries_ must never appear in the log that log_ captures.
    tvapp::test::SecretCanaries canaries_;
    platform::LogCapture log_;
};

TEST_F(ServiceSessionStoreTest, FieldsGoToTheDefaultsAndSecretsOnlyToTheKeychain) {
    const std::string token = canaries_.make("token");
    {
        ServiceSessionStore first = store();
        first.setField("uid", Value(7));
        first.setField("expiresAt", Value(1700003600.0));
        ASSERT_TRUE(first.setSecret("token", Secret(token)));
    }
    const ServiceSessionStore later = store();
    EXPECT_EQ(later.field("uid").intValue(), 7);
    EXPECT_EQ(defaultsValue("renren_uid").intValue(), 7);
    ASSERT_TRUE(later.secret("token"));
    EXPECT_EQ(later.secret("token")->reveal(), token);
    // "secret" was never set, so it reads as absent.
    EXPECT_FALSE(later.secret("secret"));
    // The token has no copy in the defaults under the same naming.
    EXPECT_TRUE(defaultsValue("renren_token").isAbsent());
    // Only the token was set, so exactly one keychain item exists.
    ASSERT_EQ(keychain_->items().size(), 1U);
    tvapp::test::expectNoCanaryLeaks(canaries_, log_);
}

TEST_F(ServiceSessionStoreTest, ClearingRemovesEveryFieldAndSecretAStoreOwns) {
    ServiceSessionStore first = store();
    first.setField("uid", Value(7));
    ASSERT_TRUE(first.setSecret("token", Secret(canaries_.make("token"))));
    ASSERT_TRUE(first.setSecret("secret", Secret(canaries_.make("key"))));
    // This key shares the store's prefix but is not a declared field, so clear must leave it
    // alone.
    platform::UserDefaults::standardUserDefaults()->setObject("renren_other", Value("kept"));

    platform::ErrorRef error;
    EXPECT_TRUE(store().clear(&error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(defaultsValue("renren_uid").isAbsent());
    EXPECT_EQ(defaultsValue("renren_other").str(), "kept");
    EXPECT_TRUE(keychain_->items().empty());
    // Clearing again with nothing stored still succeeds.
    EXPECT_TRUE(store().clear());
    tvapp::test::expectNoCanaryLeaks(canaries_, log_);
}

TEST_F(ServiceSessionStoreTest, AKeychainFailureWhileClearingIsReportedAndTheFieldsStillGo) {
    ServiceSessionStore first = store();
    first.setField("uid", Value(7));
    ASSERT_TRUE(first.setSecret("token", Secret(canaries_.make("token"))));
    // The keychain's next call fails with this code.
    keychain_->answerNextCall(-25308);
    platform::ErrorRef error;
    EXPECT_FALSE(first.clear(&error));
    ASSERT_TRUE(error);
    // The error carries the keychain's code unchanged.
    EXPECT_EQ(error->code(), -25308);
    // The fields are removed even though the keychain failed.
    EXPECT_TRUE(defaultsValue("renren_uid").isAbsent());
    // The secret whose removal failed is still readable.
    EXPECT_TRUE(first.secret("token"));
    tvapp::test::expectNoCanaryLeaks(canaries_, log_);
}

}  // namespace
