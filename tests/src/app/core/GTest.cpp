/*
 * Tests the process-wide dictionary of shared values. Before anything is stored, lookups and
 * removal answer absent. setValue replaces an entry, or removes it when given an absent value, and
 * remove hands the stored object back. addConfiguration copies server keys but refuses reserved
 * ones. SetUp and TearDown reset the dictionary, so each test starts with none.
 */
#include "src/app/core/G.h"

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"

namespace {

using app::core::G;
using platform::Dictionary;
using platform::Value;

// Stands for the logged-in user record the account module keeps under "USER".
class UserObject : public platform::Object {
public:
    std::string className() const override { return "UserObject"; }
};

class GTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps one test's entries out of the next.
    void SetUp() override { G::resetForTesting(); }
    void TearDown() override { G::resetForTesting(); }
};

TEST_F(GTest, AnswersNothingBeforeTheFirstStore) {
    EXPECT_TRUE(G::valueForKey("apps").isAbsent());
    EXPECT_TRUE(G::remove("apps").isAbsent());
    // No dictionary exists until initData creates an empty one.
    EXPECT_EQ(G::dict(), nullptr);
    G::initData();
    ASSERT_NE(G::dict(), nullptr);
    EXPECT_TRUE(G::dict()->empty());
}

TEST_F(GTest, StoresReplacesAndRemovesWithAnAbsentValue) {
    G::setValue(Value("first"), "CurrentAdress");
    G::setValue(Value("second"), "CurrentAdress");
    EXPECT_EQ(G::valueForKey("CurrentAdress"), Value("second"));
    G::setValue(Value::null(), "nullable");
    // A null Value is kept as an entry, while an absent Value removes the key.
    EXPECT_TRUE(G::valueForKey("nullable").isNull()) << "the null object is a value like any other";

    G::setValue(Value(), "CurrentAdress");
    EXPECT_TRUE(G::valueForKey("CurrentAdress").isAbsent());
    EXPECT_FALSE(G::dict()->has("CurrentAdress"));
}

TEST_F(GTest, RemoveHandsTheValueOverOnce) {
    auto user = std::make_shared<UserObject>();
    std::weak_ptr<UserObject> watch = user;
    G::setValue(Value(user), "USER");
    // Dropping the test's own reference leaves the dictionary as the only owner, so the weak
    // pointer shows whether remove keeps the object alive for the caller.
    user.reset();

    const Value removed = G::remove("USER");
    ASSERT_FALSE(watch.expired()) << "the removed value must stay alive for the caller";
    EXPECT_EQ(removed.object().get(), watch.lock().get());
    EXPECT_FALSE(G::dict()->has("USER"));
    // A second remove of the same key answers absent.
    EXPECT_TRUE(G::remove("USER").isAbsent());
}

TEST_F(GTest, ConfigurationKeysNeverDisplaceTheApplicationsOwnEntries) {
    auto user = std::make_shared<UserObject>();
    G::setValue(Value(user), "USER");
    G::setValue(Value("Shanghai"), "CurrentAdress");
    const auto reply = Dictionary::of({
        {"apps", Value(platform::Array::of({Value("news")}))},
        {"USER", Value("from the server")},
        {"location", Value("elsewhere")},
        {"CurrentAdress", Value("nowhere")},
        {"ReportUploader", Value(1)},
        {"WeatherMgr", Value(2)},
        {"splash", Value("s.png")},
    });

    platform::LogCapture log;
    // Of the seven keys only apps and splash are added, giving 2; USER and CurrentAdress keep
    // their values, and location, ReportUploader and WeatherMgr are refused even though none was
    // set.
    EXPECT_EQ(G::addConfiguration(*reply), 2u);

    EXPECT_EQ(G::valueForKey("USER").object().get(), user.get());
    EXPECT_EQ(G::valueForKey("CurrentAdress"), Value("Shanghai"));
    for (const char* key : {"location", "ReportUploader", "WeatherMgr"})
        EXPECT_TRUE(G::valueForKey(key).isAbsent()) << key;
    EXPECT_EQ(G::valueForKey("splash"), Value("s.png"));
    EXPECT_TRUE(G::valueForKey("apps").isArray());
    // Each refused key is logged as reserved.
    EXPECT_TRUE(log.contains("configuration key USER is reserved")) << log.joined();

    // The application itself still writes them directly.
    G::setValue(Value("Beijing"), "CurrentAdress");
    EXPECT_EQ(G::valueForKey("CurrentAdress"), Value("Beijing"));
}

}  // namespace
