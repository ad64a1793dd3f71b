// The weather module's entry screen with a scripted position source and the fixture backend's
// geocoding: one look-up at a time, retry after a failure, the offer of the located city and its
// answers, and the no-network message over stored forecasts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "platform/ui/CLLocation.h"
#include "platform/ui/UIAlertView.h"
#include "src/app/weather/screens/WeatherRootViewController.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/src/app/weather/screens/WeatherScreenFixture.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace app::weather;
using app::weather::test::kBeijingCode;
using app::weather::test::kSixDaysCode;
using platform::ui::Automation;
using platform::ui::CLLocation;
using platform::ui::ScriptedLocationSource;

// Coordinates of Beijing, fed as scripted position fixes.
constexpr double kBeijingLat = 39.9288, kBeijingLng = 116.4160;

class WeatherRootScreenTest : public app::weather::test::WeatherScreenFixture {
protected:
    // Location services are enabled on the shared scripted source before each test, after the base
    // fixture's setup.
    void SetUp() override {
        WeatherScreenFixture::SetUp();
        ScriptedLocationSource::shared().setServicesEnabled(true);
    }
    std::shared_ptr<WeatherRootViewController> showRoot() { return show(WeatherRootViewController::create()); }
    // Counts the backend's logged requests whose path is "/maps/geo"; each match adds one.
    static int geocodeRequests() {
        int count = 0;
        const platform::ArrayRef log = backend().requests();
        for (const auto& request : *log) count += request["path"].str() == "/maps/geo";
        return count;
    }
    // Message of the last visible alert. It is empty with no alert, and a marker when that alert
    // is not a UIAlertView.
    static std::string topAlertMessage() {
        auto alerts = Automation::visibleAlerts();
        if (alerts.empty()) return {};
        auto alert = std::dynamic_pointer_cast<platform::ui::UIAlertView>(alerts.back());
        return alert ? alert->message() : "<not an alert view>";
    }
    static void fix(double lat, double lng) {
        ScriptedLocationSource::shared().feedLocation(CLLocation::create(lat, lng));
    }
};

TEST_F(WeatherRootScreenTest, OneLookUpAtATimeAndTheAnswersOfTheOffer) {
    const struct {
        const char* button;
        size_t citiesAfter;
    } answers[] = {{"Cancel", 0}, {"OK", 1}};
    // Runs once per answer on a fresh root screen with a cleared request log. "Cancel" stores no
    // city, and "OK" stores Beijing and gives it a card.
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.button);
        backend().clearRequests();
        auto root = showRoot();
        ASSERT_TRUE(root->locMgr());
        EXPECT_EQ(root->locMgr()->distanceFilter(), kRootLocationDistanceFilter);
        EXPECT_TRUE(root->locMgr()->isUpdatingLocation());
        fix(kBeijingLat, kBeijingLng);
        // The second fix arrives while the first look-up still runs and must start no second
        // request.
        fix(kBeijingLat + 0.01, kBeijingLng);  // arrives while the first look-up runs
        waitFor([] { return !Automation::visibleAlerts().empty(); }, "the offer");
        EXPECT_EQ(geocodeRequests(), 1) << "the second fix started no look-up";
        EXPECT_EQ(topAlertMessage(), "We located you in 北京?");
        EXPECT_FALSE(root->locMgr()->isUpdatingLocation()) << "an answer stops the updates";
        ASSERT_TRUE(Automation::tapAlertButton(answer.button));
        EXPECT_EQ(mgr()->userCities().size(), answer.citiesAfter);
        EXPECT_EQ(root->cityViews().size(), answer.citiesAfter);
        if (answer.citiesAfter) {
            EXPECT_EQ(root->cityViews()[0]->cityLable->text(), "北京");
        }
    }
}

TEST_F(WeatherRootScreenTest, AFailedLookUpRetriesAndAListedCityIsNotOffered) {
    ASSERT_TRUE(mgr()->addCity(city(kBeijingCode, "北京")));
    auto root = showRoot();
    // The "close" fault makes the look-up fail. The screen then clears its running look-up and
    // keeps its position updates going.
    backend().setFault("close");
    fix(kBeijingLat, kBeijingLng);
    waitFor([&] { return !root->searchLocation(); }, "the failed look-up");
    EXPECT_TRUE(root->locMgr()->isUpdatingLocation()) << "a failure keeps listening";

    backend().setFault("none");
    // With the fault gone, a new fix succeeds and finds Beijing, which the test stored first.
    // Updates stop, but since the city is already stored no alert is offered.
    fix(kBeijingLat, kBeijingLng);
    waitFor([&] { return !root->locMgr()->isUpdatingLocation(); }, "the second look-up");
    ASSERT_TRUE(root->searchedCity());
    EXPECT_EQ(*root->searchedCity()->code, kBeijingCode);
    EXPECT_TRUE(Automation::visibleAlerts().empty()) << "the city is listed already: " << topAlertMessage();
}

// Wherever a fix lands, the fixture backend's look-up answers the nearest of its places: each
// must be a city of the bundle's table, so that the module offers it, and one whose forecast the
// backend serves, so that its card fills once added.
TEST_F(WeatherRootScreenTest, EveryPlaceTheFixtureBackendLocatesIsOfferedAndForecast) {
    std::ifstream file(tvapp::test::sourceDir() + "/tools/fixture-backend/fixtures/geocode.json");
    std::stringstream text;
    text << file.rdbuf();
    // Reads the fixture backend's geocode answers, taking the array under "Placemark".
    const platform::Value places = common::json::deserializing::objectFromJSONString(text.str())["Placemark"];
    ASSERT_TRUE(places.isArray());
    ASSERT_FALSE(places.array()->empty());
    for (const platform::Value& place : *places.array()) {
        const std::string locality =
            place["AddressDetails"]["Country"]["AdministrativeArea"]["Locality"]["LocalityName"].str();
        SCOPED_TRACE(locality);
        // The shared source is reset before each place, so that an earlier place's fix cannot
        // arrive first.
        ScriptedLocationSource::shared().reset();  // no earlier fix comes first
        auto root = showRoot();
        // Takes coordinates[1] as latitude and coordinates[0] as longitude.
        fix(place["Point"]["coordinates"][1].doubleValue(), place["Point"]["coordinates"][0].doubleValue());
        waitFor([&] { return !root->locMgr()->isUpdatingLocation(); }, "the look-up of " + locality);
        ASSERT_TRUE(root->searchedCity()) << "the city table lacks the located " << locality;
        const std::string name = root->searchedCity()->name.value_or("");
        // The table's name may equal the locality, or lack the locality's trailing "市".
        EXPECT_TRUE(name == locality || name + "市" == locality) << name;
        ASSERT_EQ(topAlertMessage(), "We located you in " + name + "?");
        ASSERT_TRUE(Automation::tapAlertButton("OK"));
        ASSERT_FALSE(root->cityViews().empty());
        const auto card = root->cityViews().back();
        // After "OK", the newest card must fill from the backend's forecast for that city.
        waitFor([&] { return !card->tempLabel->text().empty(); }, "the forecast of " + name);
    }
}

TEST_F(WeatherRootScreenTest, WithoutANetworkTheStoredForecastsShowWithOneMessage) {
    ASSERT_TRUE(mgr()->addCity(city(kSixDaysCode, "长沙")));
    // The six-day reply is stored first, so the next screen has stored forecasts to show.
    waitForDays(kSixDaysCode, 6);
    WeatherMgr::stopRunInBackground();  // a later start finds the stored reply
    auto offline = platform::reachability::ScriptedReachabilitySource::create();
    // While the root screen is created, the current reachability source is replaced by a fresh
    // scripted one and the backend closes connections. Both are restored right after, so later
    // tests run with the network back.
    platform::reachability::ReachabilitySource::setCurrent(offline);
    backend().setFault("close");
    auto root = showRoot();
    platform::reachability::ReachabilitySource::setCurrent(nullptr);
    backend().setFault("none");
    // The screen shows its indicator with the no-network text once. The card and the sixth day
    // cell still fill from the stored reply.
    ASSERT_TRUE(root->indicatorView());
    EXPECT_NE(Automation::dumpScreen().find("There is no available network connection!"), std::string::npos);
    ASSERT_EQ(root->cityViews().size(), 1u);
    EXPECT_FALSE(root->cityViews()[0]->tempLabel->text().empty()) << "the stored forecast shows";
    EXPECT_NE(root->dayViews()[5]->weatherLabel->text(), "");
}

}  // namespace
