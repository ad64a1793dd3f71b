/*
 * Tests the logged-in user. Login stores the user in the G registry and in DBCache under USER and
 * posts a notification; after a relaunch the user is rebuilt from that cached record. The
 * AccountFixture base supplies viewer(), relaunch(), storedUserText() and the list of posted
 * notification names used throughout. Other cases cover stored records that are not users, field
 * type coercion, the dictionary form and its key order, hiding secret values when printed, and the
 * poster identity drawn from the user or from the current address.
 */
#include "src/app/core/BUser.h"

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "src/app/core/DBCache.h"
#include "src/app/core/PosterIdentity.h"
#include "tests/src/app/core/AccountFixture.h"

namespace {

using app::core::BUser;
using app::core::BUserRef;
using app::core::DBCache;
using app::core::G;
using platform::Dictionary;
using platform::Value;

class BUserTest : public app::core::test::AccountFixture {};

std::string revealed(const std::optional<platform::Secret>& s) { return s ? s->reveal() : "<none>"; }

TEST_F(BUserTest, ALoginLastsAcrossARelaunchWithoutItsPassword) {
    BUserRef user = viewer();
    ASSERT_TRUE(BUser::login(user));
    EXPECT_EQ(posted, std::vector<std::string>{"NotifyLogin"});
    EXPECT_EQ(BUser::user(), user) << "the registry holds the very user logged in";

    std::optional<std::string> row = storedUserText();
    ASSERT_TRUE(row);
    // The stored record keeps the ukey but holds neither a password key nor the fixture's hidden
    // value.
    EXPECT_EQ(row->find("password"), std::string::npos) << *row;
    EXPECT_EQ(row->find("5ebe2294ecd0e0f08eab7690d2a6ee69"), std::string::npos) << *row;
    EXPECT_NE(row->find("k1001-secret-key"), std::string::npos) << "uploads need the ukey after a relaunch";

    relaunch();
    BUserRef restored = BUser::user();
    ASSERT_TRUE(restored);
    // A relaunch yields a new object with equal fields and no password, and both the registry and
    // user() then point at that rebuilt object.
    EXPECT_NE(restored, user);
    EXPECT_EQ(restored->uid, user->uid);
    EXPECT_EQ(restored->username, user->username);
    EXPECT_EQ(restored->email, user->email);
    EXPECT_EQ(restored->name, user->name);
    EXPECT_EQ(revealed(restored->ukey), "k1001-secret-key");
    EXPECT_FALSE(restored->password);
    EXPECT_EQ(G::valueForKey(app::core::kGUserKey).object(), restored) << "restored into the registry";
    EXPECT_EQ(BUser::user(), restored);
}

TEST_F(BUserTest, LoginOfNobodyChangesNothing) {
    EXPECT_FALSE(BUser::login(nullptr));
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(storedUserText());
    EXPECT_FALSE(BUser::user());
}

TEST_F(BUserTest, LogoutPostsOnlyWhenSomeoneWasLoggedIn) {
    BUser::logout();
    EXPECT_TRUE(posted.empty()) << "nobody was logged in";

    ASSERT_TRUE(BUser::login(viewer()));
    posted.clear();
    BUser::logout();
    EXPECT_EQ(posted, std::vector<std::string>{"NotifyLogout"});
    EXPECT_FALSE(G::valueForKey(app::core::kGUserKey).present());
    EXPECT_FALSE(storedUserText());
    relaunch();
    EXPECT_FALSE(BUser::user()) << "still logged out after a relaunch";
}

TEST_F(BUserTest, AStoredRecordThatIsNotAUserLeavesNobodyLoggedIn) {
    // Invalid JSON, an array, a bare string, a number, null and empty text are each written under
    // USER. None of them parses to a record, so after a relaunch nobody is logged in and the
    // registry key stays unset.
    const char* stored[] = {"not json {", "[{\"uid\":\"1\"}]", "\"viewer\"", "42", "null", ""};
    for (const char* text : stored) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(DBCache::setValue(Value(text), "USER"));
        relaunch();
        EXPECT_FALSE(BUser::user());
        EXPECT_FALSE(G::valueForKey(app::core::kGUserKey).present());
    }
}

TEST_F(BUserTest, RecordFieldsReadTextNumbersAndNothingElse) {
    // Text and numbers become text (1002 to "1002", 7.5 to "7.5"). A null, a dictionary or an
    // array leaves the field unset, and unknown keys are dropped, so dict() writes only uid,
    // username and ukey.
    BUserRef user = BUser::initWithDictionary(Value(Dictionary::of({
        {"uid", 1002},
        {"username", "viewer"},
        {"name", Value::null()},
        {"email", Value(Dictionary::of({{"a", 1}}))},
        {"ukey", 7.5},
        {"password", Value(platform::Array::of({"x"}))},
        {"extra", "ignored"},
    })));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, "1002");
    EXPECT_EQ(user->username, "viewer");
    EXPECT_FALSE(user->name);
    EXPECT_FALSE(user->email);
    EXPECT_EQ(revealed(user->ukey), "7.5");
    EXPECT_FALSE(user->password);
    EXPECT_EQ(user->dict()->keys(), (std::vector<std::string>{"uid", "username", "ukey"}));

    // Anything but a dictionary, an empty array included, gives no user at all.
    for (const Value& notARecord : {Value(), Value::null(), Value("u"), Value(platform::Array::of({}))})
        EXPECT_FALSE(BUser::initWithDictionary(notARecord)) << notARecord.description();
}

TEST_F(BUserTest, DictWritesEveryKeyThatIsSetAndTheRecordRoundTrips) {
    BUserRef user = viewer();
    platform::DictRef d = user->dict();
    // dict() writes its keys in a fixed order and includes password and ukey, unlike the stored
    // record, which leaves the password out.
    EXPECT_EQ(d->keys(), (std::vector<std::string>{"uid", "email", "username", "name", "password", "ukey"}));
    BUserRef again = BUser::initWithDictionary(Value(d));
    EXPECT_TRUE(again->dict()->isEqual(*d));
}

TEST_F(BUserTest, ThePrintedFormHidesPasswordAndUkey) {
    BUserRef user = viewer();
    platform::LogCapture logs;
    platform::logf("user:%@", Value(user));
    const std::string printed = user->description();
    // Both description() and logging through %@ must hide the secret values yet still show the
    // username.
    for (const std::string& text : {printed, logs.joined()}) {
        EXPECT_EQ(text.find("5ebe2294ecd0e0f08eab7690d2a6ee69"), std::string::npos) << text;
        EXPECT_EQ(text.find("k1001-secret-key"), std::string::npos) << text;
        EXPECT_NE(text.find("viewer"), std::string::npos) << text;
    }
}

TEST_F(BUserTest, PostersAreNamedAfterTheLoggedInUser) {
    // Without a login, the poster name is the current address followed by a fixed suffix, with
    // some non-empty uid. After a login and a relaunch, the poster takes the user's uid and
    // username.
    G::setValue(Value("中国浙江省杭州市"), app::core::kGCurrentAddressKey);
    app::core::PosterIdentity anonymous = app::core::PosterIdentity::current();
    EXPECT_EQ(anonymous.username, "中国浙江省杭州市手机网友");
    EXPECT_FALSE(anonymous.uid.empty());

    ASSERT_TRUE(BUser::login(viewer()));
    relaunch();  // the identity restores the user from the cache
    app::core::PosterIdentity poster = app::core::PosterIdentity::current();
    EXPECT_EQ(poster.uid, "1001");
    EXPECT_EQ(poster.username, "viewer");
}

}  // namespace
