/*
 * Checks the key-value cache kept in the SQLite "cache" table: typed setters and getters, JSON
 * storage of dictionaries and arrays, keeping the old value when a write fails, per-domain
 * separation and write timestamps. The first test is a case table. Each case clears the table
 * through the fixture's raw connection, runs its write lambda and reads the key back through every
 * typed getter, so one table shows how each stored form reads as text, int, double and float.
 * Removal acts on one domain only, and clear leaves the rows in place.
 */
#include "src/app/core/DBCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Log.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/support/VirtualClock.h"

namespace {

using app::core::DBCache;
using platform::Value;

class DBCacheTest : public app::core::test::StoreFixture {};

TEST_F(DBCacheTest, ReadsBackTheValueWrittenLast) {
    // Each case's int and double are what the getters give for the stored text: absent or
    // non-numeric text reads 0, "12abc" reads its leading 12, and 1700000000.25 reads 1700000000
    // as an int.
    const struct {
        const char* name;
        std::function<void()> write;  // writes key "k"
        std::optional<std::string> text;
        int intValue;
        double doubleValue;
    } cases[] = {
        {"absent", [] {}, std::nullopt, 0, 0},
        {"second of two writes",
         [] {
             // An ASSERT inside a lambda returns only from the lambda, so a failed write ends that
             // case's setup while the later EXPECTs still run and report.
             ASSERT_TRUE(DBCache::setValue(Value("first"), "k"));
             ASSERT_TRUE(DBCache::setValue(Value("second"), "k"));
         },
         "second", 0, 0},
        {"int", [] { ASSERT_TRUE(DBCache::setInt(5, "k")); }, "5", 5, 5},
        {"negative int", [] { ASSERT_TRUE(DBCache::setInt(-28800, "k")); }, "-28800", -28800, -28800},
        {"double", [] { ASSERT_TRUE(DBCache::setDouble(1700000000.25, "k")); }, "1700000000.25", 1700000000,
         1700000000.25},
        {"float", [] { ASSERT_TRUE(DBCache::setFloat(0.5f, "k")); }, "0.5", 0, 0.5},
        {"number value", [] { ASSERT_TRUE(DBCache::setValue(Value(12LL), "k")); }, "12", 12, 12},
        {"text with a leading number", [] { ASSERT_TRUE(DBCache::setValue(Value("12abc"), "k")); }, "12abc", 12, 12},
        {"text", [] { ASSERT_TRUE(DBCache::setValue(Value("中文"), "k")); }, "中文", 0, 0},
        {"empty text", [] { ASSERT_TRUE(DBCache::setValue(Value(""), "k")); }, "", 0, 0},
        {"null", [] { ASSERT_TRUE(DBCache::setValue(Value::null(), "k")); }, std::nullopt, 0, 0},
        {"null over a value",
         [] {
             // Writing an absent Value over a stored one must leave the key reading as nothing,
             // the same as a null or a removal.
             ASSERT_TRUE(DBCache::setValue(Value("old"), "k"));
             ASSERT_TRUE(DBCache::setValue(Value(), "k"));
         },
         std::nullopt, 0, 0},
        {"removed",
         [] {
             ASSERT_TRUE(DBCache::setValue(Value("old"), "k"));
             ASSERT_TRUE(DBCache::removeForKey("k"));
         },
         std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the table before each case keeps rows from an earlier case out of the next.
        ASSERT_TRUE(raw().executeUpdate("DELETE FROM cache"));
        c.write();
        EXPECT_EQ(DBCache::valueForKey("k"), c.text);
        EXPECT_EQ(DBCache::intForKey("k"), c.intValue);
        EXPECT_DOUBLE_EQ(DBCache::doubleForKey("k"), c.doubleValue);
        // The float getter is compared with the double expectation narrowed to float, so
        // 1700000000.25 is checked against its nearest float.
        EXPECT_FLOAT_EQ(DBCache::floatForKey("k"), static_cast<float>(c.doubleValue));
        // At most one row for the key shows that a second write replaces the row rather than
        // adding one.
        EXPECT_LE(raw().intForQuery("SELECT count(*) FROM cache WHERE key='k'"), 1);
    }
}

TEST_F(DBCacheTest, DictionariesAndArraysRoundTripAsJson) {
    const Value user = common::json::deserializing::objectFromJSONString(
        R"({"uid":"42","username":"张三","ukey":"k","flags":[1,true,null,{"a":1.5}]})");
    ASSERT_TRUE(user.isDictionary());
    const Value cities = common::json::deserializing::objectFromJSONString(R"(["101010100",{"name":"上海"},[]])");
    ASSERT_TRUE(cities.isArray());

    ASSERT_TRUE(DBCache::setValue(user, "USER"));
    ASSERT_TRUE(DBCache::setValue(cities, "cities"));
    ASSERT_NE(DBCache::dictForKey("USER"), nullptr);
    EXPECT_EQ(Value(DBCache::dictForKey("USER")), user);
    ASSERT_NE(DBCache::arrayForKey("cities"), nullptr);
    EXPECT_EQ(Value(DBCache::arrayForKey("cities")), cities);
    // Parsing the raw stored text back gives the same structure, which shows the dictionary is
    // stored as JSON text.
    EXPECT_EQ(common::json::deserializing::objectFromJSONString(*DBCache::valueForKey("USER")), user)
        << "stored as JSON text";

    // The wrong kind, plain text and an absent key read as nothing.
    EXPECT_EQ(DBCache::arrayForKey("USER"), nullptr);
    EXPECT_EQ(DBCache::dictForKey("cities"), nullptr);
    ASSERT_TRUE(DBCache::setValue(Value("not json"), "text"));
    EXPECT_EQ(DBCache::dictForKey("text"), nullptr);
    EXPECT_EQ(DBCache::arrayForKey("missing"), nullptr);
}

TEST_F(DBCacheTest, AStructureThatIsNotJsonKeepsTheOlderValue) {
    ASSERT_TRUE(DBCache::setValue(Value("kept"), "k"));
    auto holder = platform::Dictionary::make();
    // A bare platform::Object has no JSON form, so serialising the dictionary that holds it fails.
    holder->set("object", Value(std::make_shared<platform::Object>()));
    platform::LogCapture log;
    EXPECT_FALSE(DBCache::setValue(Value(holder), "k"));
    EXPECT_EQ(DBCache::valueForKey("k"), "kept");
    EXPECT_TRUE(log.contains("cannot be written as JSON")) << log.joined();
}

TEST_F(DBCacheTest, DomainsAreSeparateAndWritesAreTimed) {
    // The virtual clock fixes the current time at 1700000000.5, so updatetime and readtime can be
    // compared exactly.
    tvapp::test::VirtualClock clock(1700000000.5);
    ASSERT_TRUE(DBCache::setDomain("weather", "k", Value("w")));
    // setValue without a domain writes to the default domain, which the removal message below
    // calls G.
    ASSERT_TRUE(DBCache::setValue(Value("g"), "k"));
    EXPECT_EQ(DBCache::valueForKey("k"), "g");
    EXPECT_EQ(DBCache::valueForKey("k", "weather"), "w");
    EXPECT_EQ(DBCache::valueForKey("k", "nobody"), std::nullopt);

    EXPECT_DOUBLE_EQ(raw().doubleForQuery("SELECT updatetime FROM cache WHERE domain='weather'"), 1700000000.5);
    EXPECT_DOUBLE_EQ(raw().doubleForQuery("SELECT readtime FROM cache WHERE domain='weather'"), 1700000000.5);

    ASSERT_TRUE(DBCache::removeForKey("k"));
    EXPECT_EQ(DBCache::valueForKey("k"), std::nullopt);
    EXPECT_EQ(DBCache::valueForKey("k", "weather"), "w") << "removal is for domain G only";

    DBCache::clear();
    EXPECT_EQ(DBCache::valueForKey("k", "weather"), "w") << "clear leaves the cache as it is";
}

}  // namespace
