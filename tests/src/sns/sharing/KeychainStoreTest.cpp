// The keychain wrapper over an in-memory keychain: missing arguments answer -1001 without
// touching the keychain; values round-trip as text or bytes; storing replaces in one change;
// statuses pass through as error codes; listing by service or all. Failures are logged with
// names and statuses, never a value. Then over the real file store: one device key, shared with
// the HTTP credential storage.
#include "src/sns/sharing/plumbing/KeychainStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/network/CredentialStorage.h"
#include "platform/security/Keychain.h"
#include "platform/security/KeychainFileStorage.h"
#include "platform/security/MemoryKeychainForTesting.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::ErrorRef;
using platform::Secret;
using namespace platform::security;
using sns::sharing::KeychainStore;

// Each test gets a fresh in-memory keychain through the platform Keychain, so every KeychainStore
// call in a test body lands on keychain_ and moves its counters.
class KeychainStoreTest : public testing::Test {
protected:
    void SetUp() override { Keychain::setStorageForTesting(keychain_); }
    // The accessibility type is static state in KeychainStore, so it is reset here; otherwise the
    // value set by the replacing-store test would carry into later tests.
    void TearDown() override {
        Keychain::setStorageForTesting(nullptr);
        KeychainStore::setAccessibilityType(std::nullopt);
    }
    // Total keychain traffic, reads plus changes; a test compares it before and after to show that
    // a call never reached the keychain.
    int calls() const { return keychain_->reads() + keychain_->changes(); }

    std::shared_ptr<MemoryKeychainForTesting> keychain_ = std::make_shared<MemoryKeychainForTesting>();
};

// Checks the wrapper's error shape: a set error in KeychainStore's domain with the given code,
// with `what` naming the case in failure output. ASSERT_TRUE returns only from this helper, so
// when error is null the caller goes on.
void expectError(const ErrorRef& error, long code, const std::string& what) {
    ASSERT_TRUE(error) << what;
    EXPECT_EQ(error->domain(), "com.delmorank.keychainstore") << what;
    EXPECT_EQ(error->code(), code) << what;
}

TEST_F(KeychainStoreTest, MissingArgumentsAnswerMinus1001AndTouchNothing) {
    // An item stored up front, so that the final read shows the refused calls left existing data
    // alone.
    ASSERT_TRUE(KeychainStore::setPassword(Secret("kept"), "svc", "acct"));
    // Taken after the setup store, so only traffic from the cases below is counted.
    const int before = calls();
    const std::optional<std::string> none;
    struct Case {
        const char* name;
        std::function<bool(ErrorRef*)> call;  // true when the call answered as it should
    } cases[] = {
        {"ReadWithoutService", [&](ErrorRef* e) { return !KeychainStore::passwordForService(none, "acct", e); }},
        {"ReadWithoutAccount", [&](ErrorRef* e) { return !KeychainStore::passwordDataForService("svc", none, e); }},
        {"DeleteWithoutService",
         [&](ErrorRef* e) { return !KeychainStore::deletePasswordForService(none, "acct", e); }},
        {"DeleteWithoutAccount", [&](ErrorRef* e) { return !KeychainStore::deletePasswordForService("svc", none, e); }},
        {"StoreWithoutValue", [&](ErrorRef* e) { return !KeychainStore::setPassword(std::nullopt, "svc", "acct", e); }},
        {"StoreWithoutService",
         [&](ErrorRef* e) { return !KeychainStore::setPasswordData(Secret("v"), none, "acct", e); }},
        {"StoreWithoutAccount", [&](ErrorRef* e) { return !KeychainStore::setPassword(Secret("v"), "svc", none, e); }},
    };
    // Each case runs twice: once with an out-parameter to check for -1001, and once with nullptr
    // to check that the answer is the same when no error is asked for.
    for (const Case& c : cases) {
        ErrorRef error;
        EXPECT_TRUE(c.call(&error)) << c.name;
        expectError(error, -1001, c.name);
        EXPECT_TRUE(c.call(nullptr)) << c.name << " without an error out-parameter";
    }
    // Seven cases with two calls each, and none of them may reach the keychain.
    EXPECT_EQ(calls(), before);
    EXPECT_EQ(KeychainStore::passwordForService("svc", "acct")->reveal(), "kept");
}

TEST_F(KeychainStoreTest, StoresTextAndBytesAndReadsThemBack) {
    ASSERT_TRUE(KeychainStore::setPassword(Secret("pässword"), "svc", "text"));
    // Three bytes, 0xff, a NUL and 'x', built with an explicit length so that the NUL is kept;
    // this is not valid UTF-8.
    ASSERT_TRUE(KeychainStore::setPasswordData(Secret(std::string("\xff\0x", 3)), "svc", "bytes"));
    ASSERT_TRUE(KeychainStore::setPassword(Secret(""), "svc", "empty"));
    // Inserted straight into the in-memory keychain, bypassing KeychainStore, to get an item that
    // has no data at all.
    keychain_->addItemWithoutData("svc", "nodata");

    EXPECT_EQ(KeychainStore::passwordForService("svc", "text")->reveal(), "pässword");
    EXPECT_EQ(KeychainStore::passwordDataForService("svc", "bytes")->reveal(), std::string("\xff\0x", 3));
    // Not UTF-8: no text, and no error either.
    ErrorRef error;
    // error is reused below; each later EXPECT_FALSE(error) only holds if the failed reads leave
    // it unset.
    EXPECT_FALSE(KeychainStore::passwordForService("svc", "bytes", &error));
    EXPECT_FALSE(error);
    // "" is an item with no bytes: no text, empty bytes.
    EXPECT_FALSE(KeychainStore::passwordForService("svc", "empty", &error));
    EXPECT_FALSE(error);
    const auto empty = KeychainStore::passwordDataForService("svc", "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Unlike the empty item read above, an item with no data gives no value at all from the byte
    // read, and still no error.
    EXPECT_FALSE(KeychainStore::passwordDataForService("svc", "nodata", &error));
    EXPECT_FALSE(error);
}

TEST_F(KeychainStoreTest, StoringAgainReplacesTheItemInOneChange) {
    // Set before the first store, so the check at the end shows that the replacing store carries
    // the configured accessibility.
    KeychainStore::setAccessibilityType(kSecAttrAccessibleAfterFirstUnlock);
    ASSERT_TRUE(KeychainStore::setPassword(Secret("first"), "svc", "acct"));
    // The second store on the same service and account must add exactly one change, an update in
    // place, and not a delete followed by an add.
    const int changes = keychain_->changes();
    ASSERT_TRUE(KeychainStore::setPassword(Secret("second"), "svc", "acct"));
    EXPECT_EQ(keychain_->changes(), changes + 1);

    // One item is left, and it holds the new value and the configured accessibility.
    const std::vector<KeychainItem> items = keychain_->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].data->reveal(), "second");
    EXPECT_EQ(items[0].accessibility, kSecAttrAccessibleAfterFirstUnlock);
}

TEST_F(KeychainStoreTest, KeychainStatusesBecomeErrorsAndAFailedStoreKeepsTheOldValue) {
    ASSERT_TRUE(KeychainStore::setPassword(Secret("old-secret"), "svc", "acct"));
    // Captures log lines from here on, for the checks at the end of this test.
    platform::LogCapture log;
    ErrorRef error;

    EXPECT_FALSE(KeychainStore::passwordForService("svc", "missing", &error));
    expectError(error, kKeychainItemNotFound, "read of a missing item");
    EXPECT_FALSE(KeychainStore::deletePasswordForService("svc", "missing", &error));
    expectError(error, kKeychainItemNotFound, "delete of a missing item");

    // The in-memory keychain answers its next call with this status. The store fails with the
    // status passed through unchanged as the code, and the earlier value stays readable.
    keychain_->answerNextCall(-61);
    EXPECT_FALSE(KeychainStore::setPassword(Secret("new-secret"), "svc", "acct", &error));
    expectError(error, -61, "failing store");
    EXPECT_EQ(KeychainStore::passwordForService("svc", "acct")->reveal(), "old-secret");

    // The same holds for a read: the injected status becomes the error code.
    keychain_->answerNextCall(kKeychainInvalidStore);
    EXPECT_FALSE(KeychainStore::passwordDataForService("svc", "acct", &error));
    expectError(error, kKeychainInvalidStore, "failing read");

    // error still holds the earlier failure at this point, so only the return value is checked.
    EXPECT_TRUE(KeychainStore::deletePasswordForService("svc", "acct", &error));
    EXPECT_FALSE(KeychainStore::passwordForService("svc", "acct"));

    EXPECT_TRUE(log.contains("KeychainStore: storing failed for service svc, account acct: status -61"));
    EXPECT_TRUE(log.contains("status -25300"));
    // "old-secret" and "new-secret" both contain "secret", so this one check keeps either value
    // out of every log line.
    EXPECT_FALSE(log.contains("secret"));
}

TEST_F(KeychainStoreTest, ListsTheItemsOfAServiceOrAll) {
    ErrorRef error;
    // On an empty keychain, listing fails with not-found instead of returning an empty list.
    EXPECT_FALSE(KeychainStore::allAccounts(&error));
    expectError(error, kKeychainItemNotFound, "empty keychain");

    ASSERT_TRUE(KeychainStore::setPassword(Secret("1"), "SHARE_AUTH_ShareTwitter", "username"));
    ASSERT_TRUE(KeychainStore::setPassword(Secret("2"), "SHARE_AUTH_ShareTwitter", "password"));
    ASSERT_TRUE(KeychainStore::setPassword(Secret("3"), "SHARE_AUTH_ShareDiigo", "username"));

    // Here the items come back in the order they were stored, username before password.
    const platform::ArrayRef twitter = KeychainStore::accountsForService("SHARE_AUTH_ShareTwitter");
    ASSERT_TRUE(twitter);
    ASSERT_EQ(twitter->count(), 2u);
    EXPECT_EQ(twitter->at(0)[kSecAttrAccount].str(), "username");
    EXPECT_EQ(twitter->at(1)[kSecAttrAccount].str(), "password");
    EXPECT_EQ(twitter->at(1)[kSecAttrService].str(), "SHARE_AUTH_ShareTwitter");
    // Listing returns attributes only, with no entry for the stored data.
    EXPECT_FALSE(twitter->at(0).dict()->has("v_Data"));
    EXPECT_EQ(KeychainStore::allAccounts()->count(), 3u);
    // A missing service lists every item, as allAccounts does.
    EXPECT_EQ(KeychainStore::accountsForService(std::nullopt)->count(), 3u);
    EXPECT_FALSE(KeychainStore::accountsForService("SHARE_AUTH_ShareOther", &error));
    expectError(error, kKeychainItemNotFound, "a service without items");
}

// The real store: credentials of the sharers and of the HTTP client are sealed under one key.
TEST(KeychainStoreFiles, AFreshRootHoldsOneDeviceKeySharedWithTheCredentialStorage) {
    // Runs against a temporary application root, so the files checked below are created inside it.
    tvapp::test::TempAppRoot root;
    ASSERT_TRUE(KeychainStore::setPassword(Secret("sharer-pw"), "SHARE_AUTH_ShareTwitter", "password"));
    platform::net::ProtectionSpace space{"127.0.0.1", 8080, "http", "realm", false};
    // Stored through the network credential storage, whose file is expected in the same keychain
    // directory.
    ASSERT_TRUE(platform::net::CredentialStorage::shared().setDefaultCredential({"user", Secret("http-pw")}, space));

    // One key and the two stores beside it: no second key was made.
    std::vector<std::string> expected = {
        ".seal-key", "keychain.lock", "keychain.sealed",
        platform::FileUtil::lastPathComponent(platform::net::CredentialStorage::storagePath())};
    // Sorted because the directory listing is compared against this list in sorted order.
    std::sort(expected.begin(), expected.end());
    // Exactly four entries are allowed, so a second key file would show up as an extra entry.
    EXPECT_EQ(platform::FileUtil::listDirectory(platform::Paths::keychainDirectory()), expected);
    EXPECT_EQ(KeychainStore::passwordForService("SHARE_AUTH_ShareTwitter", "password")->reveal(), "sharer-pw");
    EXPECT_EQ(platform::net::CredentialStorage::shared().defaultCredential(space)->password.reveal(), "http-pw");
}

// A value the keychain does not take (a 60 MB token; text with a NUL or not UTF-8) is refused
// with -50 and the sealed store stays as it was, byte for byte.
TEST(KeychainStoreFiles, AHugeOrBinaryTokenIsRefusedAndTheStoreIsUntouched) {
    tvapp::test::TempAppRoot root;
    ASSERT_TRUE(KeychainStore::setPassword(Secret("kept"), "OAuth1Token", "OAUTH_ACCESS_X_KEY"));
    // Reads the whole sealed store file; the bytes are compared before and after each refused
    // write.
    const auto storeBytes = [] {
        std::string bytes;
        EXPECT_TRUE(platform::FileUtil::readFile(KeychainFileStorage::storePath(), bytes));
        return bytes;
    };
    const std::string before = storeBytes();
    struct Case {
        const char* name;
        std::string value;
        bool asText;
    } cases[] = {
        {"HugeText", std::string(size_t{60} * 1024 * 1024, 't'), true},
        {"HugeData", std::string(size_t{60} * 1024 * 1024, 't'), false},
        {"TextWithANul", std::string("tok\0en", 6), true},
        {"TextInLatin1", "caf\xe9", true},
    };
    // Two 60 MiB values (60 * 1024 * 1024, computed in size_t), one with an embedded NUL and one
    // Latin-1 byte; asText picks the text or the data entry point.
    for (const Case& c : cases) {
        ErrorRef error;
        const bool stored =
            c.asText ? KeychainStore::setPassword(Secret(c.value), "OAuth1Token", "OAUTH_ACCESS_X_KEY", &error)
                     : KeychainStore::setPasswordData(Secret(c.value), "OAuth1Token", "OAUTH_ACCESS_X_KEY", &error);
        EXPECT_FALSE(stored) << c.name;
        expectError(error, kKeychainParam, c.name);
        // The refusal must happen before anything is written; even a rewrite of the same content
        // with different bytes would fail this check.
        EXPECT_EQ(storeBytes(), before) << c.name;
    }
    // The value stored first still reads back after all four refusals.
    EXPECT_EQ(KeychainStore::passwordForService("OAuth1Token", "OAUTH_ACCESS_X_KEY")->reveal(), "kept");
}

}  // namespace
