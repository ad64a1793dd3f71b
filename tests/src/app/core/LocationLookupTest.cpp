/*
 * Tests place look-ups against a fixture backend: forward geocoding of text, reverse geocoding of
 * coordinates, IP look-up, and saving a found place as the current address in the shared
 * dictionary. search starts a look-up and waits until either block marks the answer done.
 * sentQuery then reads the one request the backend recorded and returns its decoded q. The cases
 * cover replies with missing or wrongly typed fields, non-JSON replies and a refused connection.
 * LocatingTest wires a location manager fed by a scripted source to a delegate that
 * reverse-looks-up each fix, or falls back to the IP look-up on denial.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ui/CLLocationManager.h"
#include "platform/ui/ScriptedLocationSource.h"
#include "src/app/core/BMapLocation.h"
#include "src/app/core/G.h"
#include "tests/src/app/core/ServicesFixture.h"

namespace {

using app::core::BMapLocation;
using app::core::BMapLocationRef;
using app::core::G;
using platform::Value;
using platform::ui::CLLocation;
using platform::ui::CLLocationManager;
using platform::ui::CLLocationRef;
using platform::ui::ScriptedLocationSource;

// What one look-up answered.
struct Answer {
    // Set by either block, so waiting on it ends on success and on failure alike.
    bool done = false;
    BMapLocationRef place;
    platform::ErrorRef error;
    // Only the failure block sets this, so a test can tell an error from a success that brought no
    // place.
    bool failed = false;
};

class LocationLookupTest : public app::core::test::ServicesFixture {
protected:
    Answer search(const std::string& text) {
        Answer answer;
        // Both blocks write into the local answer by reference, so search must wait for done
        // before returning it.
        auto request = BMapLocation::searchLocation(
            text, [&](const BMapLocationRef& p) { answer.place = p, answer.done = true; },
            [&](const platform::ErrorRef& e) { answer.error = e, answer.failed = answer.done = true; });
        EXPECT_TRUE(request);
        waitFor([&] { return answer.done; }, "the geocoder's answer to " + text);
        return answer;
    }

    // The decoded "q" of the one geocoder request.
    std::string sentQuery() {
        Value request = onlyRequest();
        EXPECT_EQ(request["path"].str(), "/maps/geo");
        auto pairs = decodedQuery(request["query"].str());
        // The request carries three query pairs; q is returned decoded so it can be compared with
        // the raw text.
        EXPECT_EQ(pairs.size(), 3u) << request["query"].str();
        for (const auto& [name, value] : pairs)
            if (name == "q") return value;
        // Returned when no q pair exists; no expected query equals it, so the comparison fails
        // visibly.
        return "<no q>";
    }
};

TEST_F(LocationLookupTest, GeocodingRepliesBecomePlaces) {
    struct Case {
        const char* query;
        bool found;
        // Fields a case leaves out are std::nullopt, which is what a place lacking that part
        // holds.
        std::optional<std::string> address = {}, country = {}, province = {}, city = {}, district = {};
        double latitude = 0, longitude = 0;
        // The saved address joins the present parts among country, province and city: "中国", "浙江省"
        // and "杭州市" give "中国浙江省杭州市", and district and street are left out.
        const char* currentAddress = "";
    };
    const Case cases[] = {
        {"杭州", true, "中国浙江省杭州市西湖区文三路", "中国", "浙江省", "杭州市", "西湖区", 30.2741, 120.1301,
         "中国浙江省杭州市"},
        {"北京", true, "中国北京市东城区", "中国", "北京市", "北京市", "东城区", 39.9288, 116.4160, "中国北京市"},
        {"样例:无国家", true, "浙江省宁波市海曙区", std::nullopt, "浙江省", "宁波市", "海曙区", 29.8683, 121.5440,
         "浙江省宁波市"},
        {"样例:单个坐标", true, "中国浙江省温州市", "中国", "浙江省", "温州市", std::nullopt, 0, 0, "中国浙江省温州市"},
        {"样例:城市列表", true, "中国浙江省绍兴市越城区", "中国", "浙江省", "绍兴市", "越城区", 30.0023, 120.5821,
         "中国浙江省绍兴市"},
        {"样例:下级行政区", true, "中国浙江省湖州市德清县", "中国", "浙江省", "德清县", "武康镇", 30.5363, 119.9677,
         "中国浙江省德清县"},
        {"样例:类型错误", true, "310000", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0, ""},
        {"样例:城市列表为空", true, "中国浙江省", "中国", "浙江省", std::nullopt, std::nullopt, 0, 0, "中国浙江省"},
        {"样例:地点不是列表", false},
        {"样例:地点不是对象", false},
        {"没有这个地方", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        backend().clearRequests();
        // Clears recorded requests first so sentQuery sees only this case's request.
        Answer answer = search(c.query);
        // A reply with no usable place still reaches the success block, with a null place, never
        // the failure block.
        EXPECT_FALSE(answer.failed);
        EXPECT_EQ(sentQuery(), c.query);
        if (!c.found) {
            EXPECT_FALSE(answer.place);
            continue;
        }
        ASSERT_TRUE(answer.place);
        const BMapLocation& place = *answer.place;
        EXPECT_EQ(place.address, c.address);
        EXPECT_EQ(place.country, c.country);
        EXPECT_EQ(place.province, c.province);
        EXPECT_EQ(place.city, c.city);
        EXPECT_EQ(place.district, c.district);
        EXPECT_DOUBLE_EQ(place.latitude, c.latitude);
        EXPECT_DOUBLE_EQ(place.longitude, c.longitude);
        // Saving writes the place's joined country, province and city into the shared dictionary
        // under the current-address key.
        BMapLocation::saveCurrentLocation(answer.place);
        EXPECT_EQ(G::valueForKey(app::core::kGCurrentAddressKey).str(), c.currentAddress);
    }
}

TEST_F(LocationLookupTest, AReplyThatIsNotJsonGivesNoPlace) {
    backend().setFault("nonjson");
    Answer answer = search("杭州");
    EXPECT_FALSE(answer.failed);
    EXPECT_FALSE(answer.place);
}

TEST_F(LocationLookupTest, TheQueryReachesTheGeocoderWhole) {
    // Characters with meaning in a query string, such as &, #, +, ? and %, must be escaped so the
    // backend decodes the exact text.
    for (const std::string text : {"杭州&output=xml#top", "a+b c?d=e%20f", "文三路 {x}/1"}) {
        SCOPED_TRACE(text);
        backend().clearRequests();
        search(text);
        EXPECT_EQ(sentQuery(), text);
    }
}

TEST_F(LocationLookupTest, ReverseLookupsSendLatitudeThenLongitude) {
    Answer answer;
    BMapLocation::searchCoord(
        {30.2741, 120.1301}, [&](const BMapLocationRef& p) { answer.place = p, answer.done = true; }, nullptr);
    waitFor([&] { return answer.done; }, "the reverse look-up");
    // Latitude goes first, then longitude, each with six decimals, so 30.2741 is sent as
    // "30.274100".
    EXPECT_EQ(sentQuery(), "30.274100,120.130100");
    ASSERT_TRUE(answer.place);
    EXPECT_EQ(answer.place->district, "西湖区");
}

TEST_F(LocationLookupTest, IpLookupFillsTheRegionOnly) {
    Answer answer;
    auto request =
        BMapLocation::getLocationByIp([&](const BMapLocationRef& p) { answer.place = p, answer.done = true; },
                                      [&](const platform::ErrorRef&) { answer.failed = answer.done = true; });
    waitFor([&] { return answer.done; }, "the IP look-up");
    Value sent = onlyRequest();
    EXPECT_EQ(sent["path"].str(), "/iplookup/iplookup.php");
    // The IP look-up sends a fixed query asking for JSON and no q.
    EXPECT_EQ(sent["query"].str(), "format=json");
    ASSERT_TRUE(answer.place);
    EXPECT_EQ(answer.place->country, "中国");
    EXPECT_EQ(answer.place->province, "浙江");
    EXPECT_EQ(answer.place->city, "杭州");
    EXPECT_EQ(answer.place->district, "西湖区");
    // An IP reply fills only the region: address stays absent and both coordinates stay 0.
    EXPECT_FALSE(answer.place->address);
    EXPECT_EQ(answer.place->latitude, 0);
    EXPECT_EQ(answer.place->longitude, 0);

    // A non-JSON reply gives a null place through the success block.
    backend().setFault("nonjson");
    answer = {};
    BMapLocation::getLocationByIp([&](const BMapLocationRef& p) { answer.place = p, answer.done = true; }, nullptr);
    waitFor([&] { return answer.done; }, "the IP look-up of a page");
    EXPECT_FALSE(answer.place);
}

TEST_F(LocationLookupTest, ARefusedConnectionReachesTheFailureBlock) {
    // Starting a backend and then stopping it leaves an origin where nothing listens, so
    // connections are refused.
    tvapp::test::FixtureBackendProcess gone;
    const std::string origin = gone.origin();
    gone.stop();
    pointServicesAt(origin);
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "IP look-up" : "geocoding");
        Answer answer;
        bool succeeded = false;
        auto onPlace = [&](const BMapLocationRef&) { succeeded = answer.done = true; };
        auto onError = [&](const platform::ErrorRef& e) { answer.error = e, answer.failed = answer.done = true; };
        auto request = which == 0 ? BMapLocation::getLocationByIp(onPlace, onError)
                                  : BMapLocation::searchLocation("杭州", onPlace, onError);
        waitFor([&] { return answer.done; }, "the refused look-up");
        EXPECT_FALSE(succeeded);
        ASSERT_TRUE(answer.error);
        // The error passed to the failure block is the same object the request exposes.
        EXPECT_EQ(answer.error, request->error());
    }
}

// Plays the home grid's part: each fix is looked up in reverse and saved; a denial falls back
// to the IP look-up.
class Locator : public platform::Object, public platform::ui::CLLocationManagerDelegate {
public:
    std::vector<long> errorCodes;
    int lookUps = 0;

    void locationManagerDidUpdateToLocation(CLLocationManager&, const CLLocationRef& fix,
                                            const CLLocationRef&) override {
        ++lookUps;
        // saveCurrentLocation is the success block, so each reverse result becomes the current
        // location.
        BMapLocation::searchCoord(fix->coordinate(), BMapLocation::saveCurrentLocation, nullptr);
    }
    void locationManagerDidFailWithError(CLLocationManager&, const platform::ErrorRef& error) override {
        errorCodes.push_back(error->code());
        // Only a denial triggers the IP fall-back; other errors are only recorded.
        if (error->code() == platform::ui::kCLErrorDenied)
            BMapLocation::getLocationByIp(BMapLocation::saveCurrentLocation, nullptr);
    }
};

class LocatingTest : public LocationLookupTest {
protected:
    void SetUp() override {
        LocationLookupTest::SetUp();
        // The shared scripted source is reset before and after each test, so a status or fix from
        // another test does not carry over.
        ScriptedLocationSource::shared().reset();
        manager->setDelegate(locator);
        manager->setDistanceFilter(100);
        manager->setDesiredAccuracy(platform::ui::kCLLocationAccuracyBest);
    }
    void TearDown() override {
        manager->stopUpdatingLocation();
        ScriptedLocationSource::shared().reset();
        LocationLookupTest::TearDown();
    }
    static std::string currentAddress() { return G::valueForKey(app::core::kGCurrentAddressKey).description(); }

    std::shared_ptr<Locator> locator = std::make_shared<Locator>();
    std::shared_ptr<CLLocationManager> manager = CLLocationManager::create();
};

TEST_F(LocatingTest, AFixIsLookedUpInReverseAndSaved) {
    manager->startUpdatingLocation();
    ScriptedLocationSource::shared().feedLocation(CLLocation::create(30.2750, 120.1290));
    // Waits for the saved address, which appears only after the reverse look-up answers.
    waitFor([&] { return G::valueForKey(app::core::kGCurrentAddressKey).present(); }, "the saved place");
    EXPECT_EQ(currentAddress(), "中国浙江省杭州市");
    ASSERT_TRUE(BMapLocation::currentLocation());
    EXPECT_EQ(BMapLocation::currentLocation()->district, "西湖区");
    EXPECT_EQ(sentQuery(), "30.275000,120.129000");
    EXPECT_TRUE(locator->errorCodes.empty());
}

TEST_F(LocatingTest, ADenialGivesCodeOneAndTheIpPlace) {
    ScriptedLocationSource::shared().setAuthorizationStatus(platform::ui::kCLAuthorizationStatusDenied);
    manager->startUpdatingLocation();
    waitFor([&] { return G::valueForKey(app::core::kGCurrentAddressKey).present(); }, "the IP place");
    // A denied status reports code 1, the kCLErrorDenied the delegate checks for, and delivers no
    // fix, so no reverse look-up runs.
    EXPECT_EQ(locator->errorCodes, std::vector<long>{1});
    EXPECT_EQ(locator->lookUps, 0);
    // The IP place's province and city lack the suffixes a geocoded one has, so the saved address
    // reads "中国浙江杭州".
    EXPECT_EQ(currentAddress(), "中国浙江杭州");
    EXPECT_EQ(onlyRequest()["path"].str(), "/iplookup/iplookup.php");
}

}  // namespace
