// The engine's keychain class over the in-memory keychain: missing arguments never reach the
// keychain, an equal value is not written again, update NO keeps the old text, an item without
// data reads as -1999 and is replaced on the next store, and the keychain's own statuses pass on.
#include "src/sns/clients/sina/KeychainUtils.h"

#include <gtest/gtest.h>

#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainForTesting.h"

namespace {

using platform::Secret;
using sns::clients::sina::KeychainUtils;

// Runs KeychainUtils against an in-memory keychain that SetUp installs and TearDown removes, so
// each test starts from an empty store whose reads, changes and items can be counted. The tests
// cover argument checks that fail with -2000 before any keychain call, and stores that skip an
// equal value or, with update false, keep the old one. They also cover an item without data, which
// reads as -1999 and is overwritten, and keychain statuses handed on unchanged as the error's
// code.
class KeychainUtilsTest : public testing::Test {
protected:
    void SetUp() override { platform::security::Keychain::setStorageForTesting(keychain); }
    void TearDown() override { platform::security::Keychain::setStorageForTesting(nullptr); }
    // Maps a null error to 0, so an error that never arrived fails the comparison instead of
    // dereferencing null.
    static long code(const platform::ErrorRef& e) { return e ? e->code() : 0; }

    std::shared_ptr<platform::security::MemoryKeychainForTesting> keychain =
        std::make_shared<platform::security::MemoryKeychainForTesting>();
};

TEST_F(KeychainUtilsTest, MissingArgumentsNeverReachTheKeychain) {
    platform::ErrorRef error;
    EXPECT_FALSE(KeychainUtils::getPasswordForUsername(std::nullopt, "S", &error));
    EXPECT_EQ(code(error), -2000);
    EXPECT_EQ(error->domain(), "KeychainUtilsErrorDomain");
    EXPECT_FALSE(KeychainUtils::storeUsername("a", std::nullopt, "S", true, &error));
    EXPECT_EQ(code(error), -2000);
    EXPECT_FALSE(KeychainUtils::deleteItemForUsername("a", std::nullopt, &error));
    EXPECT_EQ(code(error), -2000);
    // No reads and no changes: the argument checks return before the keychain is touched.
    EXPECT_EQ(keychain->reads() + keychain->changes(), 0);
}

TEST_F(KeychainUtilsTest, StoringWritesOnlyWhatChanges) {
    platform::ErrorRef error;
    ASSERT_TRUE(KeychainUtils::storeUsername("a", Secret("one"), "S", true, &error));
    EXPECT_EQ(keychain->changes(), 1);
    EXPECT_EQ(keychain->items().front().label.value_or(""), "S");
    ASSERT_TRUE(KeychainUtils::storeUsername("a", Secret("one"), "S", true));
    EXPECT_EQ(keychain->changes(), 1) << "an equal value is not written again";
    // With update false and an item already present, the call succeeds but the stored text stays
    // "one".
    ASSERT_TRUE(KeychainUtils::storeUsername("a", Secret("two"), "S", false));
    EXPECT_EQ(KeychainUtils::getPasswordForUsername("a", "S")->reveal(), "one") << "update NO keeps the old text";
    ASSERT_TRUE(KeychainUtils::storeUsername("a", Secret("two"), "S", true));
    EXPECT_EQ(KeychainUtils::getPasswordForUsername("a", "S")->reveal(), "two");
    // All four stores went to the single item for username a and service S.
    EXPECT_EQ(keychain->items().size(), 1u);

    // Nothing stored: none, and no error.
    error.reset();
    // An item that is absent gives no password and leaves error unset. Only a failure sets it.
    EXPECT_FALSE(KeychainUtils::getPasswordForUsername("b", "S", &error));
    EXPECT_FALSE(error);
}

TEST_F(KeychainUtilsTest, AnItemWithoutDataIsReplaced) {
    // Seeds an item that has the service and account but no password data.
    keychain->addItemWithoutData("S", "a");
    platform::ErrorRef error;
    EXPECT_FALSE(KeychainUtils::getPasswordForUsername("a", "S", &error));
    EXPECT_EQ(code(error), -1999);
    // Even with update false, the dataless item is replaced rather than kept.
    ASSERT_TRUE(KeychainUtils::storeUsername("a", Secret("fresh"), "S", false, &error));
    EXPECT_EQ(KeychainUtils::getPasswordForUsername("a", "S")->reveal(), "fresh");
    EXPECT_EQ(keychain->items().size(), 1u);
}

TEST_F(KeychainUtilsTest, TheKeychainsStatusesPassOn) {
    platform::ErrorRef error;
    // Deleting an item that was never stored hands the keychain's own status straight back as the
    // code.
    EXPECT_FALSE(KeychainUtils::deleteItemForUsername("none", "S", &error));
    EXPECT_EQ(code(error), -25300);
    // The next keychain call returns this status, whatever the store holds.
    keychain->answerNextCall(platform::security::kKeychainInvalidStore);
    EXPECT_FALSE(KeychainUtils::getPasswordForUsername("a", "S", &error));
    EXPECT_EQ(code(error), platform::security::kKeychainInvalidStore);
    keychain->answerNextCall(platform::security::kKeychainIOError);
    EXPECT_FALSE(KeychainUtils::storeUsername("a", Secret("x"), "S", true, &error));
    EXPECT_EQ(code(error), platform::security::kKeychainIOError);
    // The failed store left no item behind.
    EXPECT_TRUE(keychain->items().empty());
}

}  // namespace
