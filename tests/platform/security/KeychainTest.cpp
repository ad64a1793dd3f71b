// The keychain's operations on generic-password items, the same over the sealed file store and
// the in-memory test storage: finding, copying data, adding (duplicates refused), updating,
// deleting and replacing, with the platform's statuses.
#include "platform/security/Keychain.h"

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/security/KeychainFileStorage.h"
#include "platform/security/MemoryKeychainForTesting.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform::security;
using platform::Secret;

// Builds a generic-password item with its data wrapped in a Secret. The label stays unset unless
// one is given.
KeychainItem item(std::string service, std::string account, std::string data,
                  std::optional<std::string> label = std::nullopt) {
    KeychainItem i;
    i.service = std::move(service);
    i.account = std::move(account);
    i.data = Secret(std::move(data));
    i.label = std::move(label);
    return i;
}

// An unset field leaves that attribute unconstrained. So query("s") matches every account under
// service s, and query(std::nullopt) matches every item, as the findAll checks below show.
KeychainQuery query(std::optional<std::string> service, std::optional<std::string> account = std::nullopt,
                    std::optional<std::string> label = std::nullopt) {
    return KeychainQuery{std::move(service), std::move(account), std::move(label)};
}

// Folds copyData's outcome into one comparable string: the secret's bytes on success, "status N"
// on any failing status, and "no data" when copyData succeeds without filling data. The last case
// keeps an item with no data apart from one with empty data.
std::string dataOf(const KeychainQuery& q) {
    std::optional<Secret> data;
    const KeychainStatus s = Keychain::copyData(q, data);
    if (s != kKeychainSuccess) return "status " + std::to_string(s);
    return data ? data->reveal() : "no data";
}

// Selects the backing storage. File leaves the keychain's default storage in place, and Memory
// installs the in-memory test storage.
enum class Store { File, Memory };

class KeychainTest : public testing::TestWithParam<Store> {
protected:
    // Memory gets a fresh in-memory storage for each test. The clock is fixed so creation and
    // modification dates can be checked as exact numbers.
    void SetUp() override {
        if (GetParam() == Store::Memory) Keychain::setStorageForTesting(std::make_shared<MemoryKeychainForTesting>());
        platform::Clock::setVirtual(1700000000);
    }
    // Passing nullptr puts back the default storage, and the real clock is restored, so neither
    // carries over into later tests.
    void TearDown() override {
        Keychain::setStorageForTesting(nullptr);
        platform::Clock::setReal();
    }
    // Members are constructed before SetUp and destroyed after TearDown, so each test runs under
    // its own temporary application root.
    tvapp::test::TempAppRoot root_;
};

// Uniqueness is on the (service, account) pair. Another account under s and the same account under
// t are both accepted; only the exact pair is refused. A label given in a query must also match,
// so a wrong label finds nothing even for an existing pair.
TEST_P(KeychainTest, AddsFindsAndRefusesASecondItemOfTheSameServiceAndAccount) {
    EXPECT_EQ(Keychain::add(item("s", "a", "one", "the label")), kKeychainSuccess);
    EXPECT_EQ(Keychain::add(item("s", "b", "two")), kKeychainSuccess);
    EXPECT_EQ(Keychain::add(item("t", "a", "three")), kKeychainSuccess);
    EXPECT_EQ(Keychain::add(item("s", "a", "again")), kKeychainDuplicateItem);

    EXPECT_EQ(dataOf(query("s", "a")), "one");
    EXPECT_EQ(dataOf(query("s", "a", "the label")), "one");
    EXPECT_EQ(dataOf(query("s", "a", "another label")), "status -25300");
    EXPECT_EQ(dataOf(query("u", "a")), "status -25300");

    std::vector<KeychainItem> found;
    // The two matches come back as a then b, which is both their insertion order and their account
    // order.
    ASSERT_EQ(Keychain::findAll(query("s"), found), kKeychainSuccess);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].account, "a");
    EXPECT_EQ(found[1].account, "b");
    // found is reused here and the result is 3, not 2 + 3 = 5, so findAll replaces the vector's
    // contents rather than appending to them.
    ASSERT_EQ(Keychain::findAll(query(std::nullopt), found), kKeychainSuccess);
    EXPECT_EQ(found.size(), 3u);

    KeychainItem one;
    // Account a alone matches two items, one under s and one under t; findOne is expected to yield
    // the one under s.
    ASSERT_EQ(Keychain::findOne(query(std::nullopt, "a"), one), kKeychainSuccess);
    EXPECT_EQ(one.service, "s");
    // attributes() exposes the item as a dictionary keyed by kSec constants. Accessibility is
    // absent because this item never set one.
    const platform::DictRef attributes = one.attributes();
    EXPECT_EQ((*attributes)[kSecClass].str(), kSecClassGenericPassword);
    EXPECT_EQ((*attributes)[kSecAttrLabel].str(), "the label");
    EXPECT_EQ((*attributes)[kSecAttrCreationDate].dateValue(), 1700000000);
    EXPECT_FALSE(attributes->has(kSecAttrAccessible));
}

TEST_P(KeychainTest, UpdatesAndDeletesOnlyWhatMatchesAndSaysWhenNothingDid) {
    ASSERT_EQ(Keychain::add(item("s", "a", "old")), kKeychainSuccess);
    ASSERT_EQ(Keychain::add(item("s", "b", "other")), kKeychainSuccess);
    // Five virtual seconds separate creation from the update. The update must therefore keep
    // creationDate at 1700000000 and set modificationDate to 1700000005.
    platform::Clock::advance(5);

    EXPECT_EQ(Keychain::update(query("s", "a"), Secret("new")), kKeychainSuccess);
    // update never creates an item: a query matching nothing reports not found instead of adding
    // one.
    EXPECT_EQ(Keychain::update(query("s", "c"), Secret("x")), kKeychainItemNotFound);
    EXPECT_EQ(dataOf(query("s", "a")), "new");
    EXPECT_EQ(dataOf(query("s", "b")), "other");
    KeychainItem updated;
    ASSERT_EQ(Keychain::findOne(query("s", "a"), updated), kKeychainSuccess);
    EXPECT_EQ(updated.creationDate, 1700000000);
    EXPECT_EQ(updated.modificationDate, 1700000005);

    EXPECT_EQ(Keychain::remove(query("s", "a")), kKeychainSuccess);
    // Removing the same pair a second time reports not found rather than success.
    EXPECT_EQ(Keychain::remove(query("s", "a")), kKeychainItemNotFound);
    EXPECT_EQ(dataOf(query("s", "a")), "status -25300");
    EXPECT_EQ(dataOf(query("s", "b")), "other");
}

TEST_P(KeychainTest, ReplaceLeavesOneItemWithTheNewDataAndAttributes) {
    KeychainItem first = item("s", "a", "first");
    first.accessibility = kSecAttrAccessibleAlways;
    ASSERT_EQ(Keychain::add(first), kKeychainSuccess);
    ASSERT_EQ(Keychain::add(item("s", "b", "kept")), kKeychainSuccess);

    // replace overwrites an existing pair and adds a missing one. Either way one item per pair
    // remains, hence three items under s afterwards.
    EXPECT_EQ(Keychain::replace(item("s", "a", "second")), kKeychainSuccess);
    EXPECT_EQ(Keychain::replace(item("s", "c", "added")), kKeychainSuccess);

    std::vector<KeychainItem> all;
    ASSERT_EQ(Keychain::findAll(query("s"), all), kKeychainSuccess);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(dataOf(query("s", "a")), "second");
    EXPECT_EQ(dataOf(query("s", "b")), "kept");
    EXPECT_EQ(dataOf(query("s", "c")), "added");
    KeychainItem replaced;
    ASSERT_EQ(Keychain::findOne(query("s", "a"), replaced), kKeychainSuccess);
    // The replacement carried no accessibility, and the one set on the first item is not kept, so
    // replace does not merge old attributes into the new item.
    EXPECT_FALSE(replaced.accessibility);
}

TEST_P(KeychainTest, KeepsEmptyDataApartFromNoDataAndAnyBytes) {
    ASSERT_EQ(Keychain::add(item("s", "empty", "")), kKeychainSuccess);
    // Ten bytes including an embedded NUL, a 0xff byte and a newline. The explicit length keeps
    // the string from ending at the NUL.
    const std::string bytes("\0\xff\n<plist>", 10);
    ASSERT_EQ(Keychain::add(item("s", "bytes", bytes)), kKeychainSuccess);
    // data is left unset, unlike the empty string above, so copyData must report no data rather
    // than "".
    KeychainItem none;
    none.service = "s";
    none.account = "none";
    ASSERT_EQ(Keychain::add(none), kKeychainSuccess);

    EXPECT_EQ(dataOf(query("s", "empty")), "");
    EXPECT_EQ(dataOf(query("s", "bytes")), bytes);
    EXPECT_EQ(dataOf(query("s", "none")), "no data");
}

// Each TEST_P runs once per store, with File or Memory as the suffix in the test name.
INSTANTIATE_TEST_SUITE_P(Stores, KeychainTest, testing::Values(Store::File, Store::Memory),
                         [](const testing::TestParamInfo<Store>& info) {
                             return info.param == Store::File ? std::string("File") : std::string("Memory");
                         });

}  // namespace
