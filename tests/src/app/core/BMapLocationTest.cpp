/*
 * Checks three things about a place record. First, a place survives a trip through its dictionary
 * form. Second, dictionary values of the wrong type become missing fields, while numbers are still
 * read as text. Third, saving a place as current stores it in the G registry, together with an
 * address text built from country, province and city. Every test starts and ends with a reset
 * registry, so a place saved by one test cannot leak into the next.
 */
#include "src/app/core/BMapLocation.h"

#include <gtest/gtest.h>

#include "src/app/core/G.h"

namespace {

using app::core::BMapLocation;
using app::core::BMapLocationRef;
using app::core::G;
using platform::Value;

// Builds a place with only its three text parts set; the other fields keep what create() gives
// them, and a nullopt part stays absent rather than empty.
BMapLocationRef makePlace(std::optional<std::string> country, std::optional<std::string> province,
                          std::optional<std::string> city) {
    BMapLocationRef place = BMapLocation::create();
    place->country = std::move(country);
    place->province = std::move(province);
    place->city = std::move(city);
    return place;
}

class BMapLocationTest : public ::testing::Test {
protected:
    // Resetting on both sides matters because saveCurrentLocation writes into global registry
    // state that would otherwise carry over between tests.
    void SetUp() override { G::resetForTesting(); }
    void TearDown() override { G::resetForTesting(); }
};

TEST_F(BMapLocationTest, TheDictionaryFormRoundTrips) {
    BMapLocationRef full = makePlace("中国", "浙江省", "杭州市");
    full->address = "中国浙江省杭州市西湖区文三路";
    full->district = "西湖区";
    full->latitude = 30.2741;
    // A negative longitude checks that the sign survives the round trip as a number.
    full->longitude = -120.1301;
    BMapLocationRef coordinateOnly = BMapLocation::create();
    coordinateOnly->latitude = 0.5;
    // Empty strings are present values, unlike nullopt, so they must come back as empty strings,
    // not as missing fields.
    BMapLocationRef emptyTexts = makePlace("", "", "");

    for (const BMapLocationRef& place : {full, coordinateOnly, emptyTexts}) {
        platform::DictRef d = place->dict();
        SCOPED_TRACE(Value(d).description());
        BMapLocationRef again = BMapLocation::initWithDictionary(Value(d));
        EXPECT_EQ(again->address, place->address);
        EXPECT_EQ(again->country, place->country);
        EXPECT_EQ(again->province, place->province);
        EXPECT_EQ(again->city, place->city);
        EXPECT_EQ(again->district, place->district);
        EXPECT_EQ(again->latitude, place->latitude);
        EXPECT_EQ(again->longitude, place->longitude);
        // Comparing the rebuilt dictionary with the first one catches keys gained or lost, beyond
        // the fields checked one by one above.
        EXPECT_TRUE(again->dict()->isEqual(*d));
        EXPECT_TRUE(d->get("latitude").isNumber());
        EXPECT_TRUE(d->get("longitude").isNumber());
    }
    // Unset text fields are left out of the dictionary rather than written as null, which is how
    // coordinateOnly keeps them absent after its round trip.
    EXPECT_FALSE(coordinateOnly->dict()->has("address"));
    EXPECT_FALSE(coordinateOnly->dict()->has("country"));
}

TEST_F(BMapLocationTest, ADictionaryWithWrongTypesGivesMissingFields) {
    // Each key carries a different wrong type. An array or a null gives nothing. A number becomes
    // its decimal text (330100 to "330100"). A text latitude is not parsed and leaves 0.
    BMapLocationRef place = BMapLocation::initWithDictionary(Value(platform::Dictionary::of({
        {"address", Value(platform::Array::of({"x"}))},
        {"country", Value::null()},
        {"city", 330100},
        {"latitude", "30.5"},
        {"longitude", 120.25},
    })));
    EXPECT_FALSE(place->address);
    EXPECT_FALSE(place->country);
    EXPECT_EQ(place->city, "330100");
    EXPECT_EQ(place->latitude, 0);
    EXPECT_EQ(place->longitude, 120.25);
    // A value that is not a dictionary still yields an object, just with its fields missing.
    EXPECT_FALSE(BMapLocation::initWithDictionary(Value("not a dictionary"))->country);
}

TEST_F(BMapLocationTest, SavingThePlaceKeepsItAndItsAddressTextInTheRegistry) {
    struct Case {
        const char* name;
        BMapLocationRef place;
        const char* text;
    };
    // The expected text joins country, province and city in that order and skips absent parts.
    // When the city equals the province it is not repeated, so 中国, 北京市, 北京市 gives 中国北京市. A place
    // with nothing set gives an empty text.
    const Case cases[] = {
        {"full", makePlace("中国", "浙江省", "杭州市"), "中国浙江省杭州市"},
        {"city equal to province", makePlace("中国", "北京市", "北京市"), "中国北京市"},
        {"no country", makePlace(std::nullopt, "浙江省", "宁波市"), "浙江省宁波市"},
        {"no city", makePlace("中国", "浙江省", std::nullopt), "中国浙江省"},
        {"nothing", BMapLocation::create(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BMapLocation::saveCurrentLocation(c.place);
        EXPECT_EQ(BMapLocation::currentLocation(), c.place);
        EXPECT_EQ(G::valueForKey(app::core::kGCurrentAddressKey).str(), c.text);
    }
    // Saving null clears both the current place and the address key, rather than storing an empty
    // text.
    BMapLocation::saveCurrentLocation(nullptr);
    EXPECT_FALSE(BMapLocation::currentLocation());
    EXPECT_FALSE(G::valueForKey(app::core::kGCurrentAddressKey).present());
}

}  // namespace
