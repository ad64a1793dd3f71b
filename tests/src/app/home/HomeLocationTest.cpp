/*
 * Tests how the home screen turns the device position into the current address kept in G. It
 * drives the scripted location source with fixes and errors and waits until the address under
 * kGCurrentAddressKey matches. It counts backend requests per path to tell whether the geocoder
 * ("/maps/geo") or the IP look-up supplied the address. LaunchFixture starts each test with
 * location services off, so each test turns them on or relies on that.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/ui/CLLocation.h"
#include "src/app/core/BMapLocation.h"
#include "src/app/core/G.h"
#include "src/common/http/HttpRequest.h"
#include "tests/src/app/home/LaunchFixture.h"

namespace {

using app::core::G;
using platform::ui::CLLocation;
using platform::ui::ScriptedLocationSource;

class HomeLocationTest : public app::home::test::LaunchFixture {
protected:
    // The address is read from G on every call, so waitFor sees it as soon as the home screen
    // stores it.
    static std::string currentAddress() { return G::valueForKey(app::core::kGCurrentAddressKey).description(); }
    // How many requests the backend received on the path.
    static int requestsTo(const std::string& path) {
        int count = 0;
        const platform::ArrayRef log = backend().requests();
        // The comparison yields a bool that adds 0 or 1, so only requests whose path matches
        // exactly are counted.
        for (const auto& request : *log) count += request["path"].str() == path;
        return count;
    }
    void waitForAddress(const std::string& address) {
        // The predicate captures the address by reference and is retried by waitFor; the second
        // argument names what was awaited.
        waitFor([&] { return currentAddress() == address; }, "the address " + address);
    }
};

// The address the backend's IP look-up gives; a test that waits for it knows the IP path set the
// address.
constexpr const char* kIpAddressText = "中国浙江杭州";
constexpr const char* kIpPath = "/iplookup/iplookup.php";

TEST_F(HomeLocationTest, AFixIsLookedUpAndTheSecondEndsTheUpdates) {
    ScriptedLocationSource::shared().setServicesEnabled(true);
    launch();
    auto manager = home()->locMgr();
    ASSERT_TRUE(manager);
    // The manager is set to a 100 m distance filter and best accuracy before any fix arrives.
    EXPECT_EQ(manager->distanceFilter(), 100);
    EXPECT_EQ(manager->desiredAccuracy(), platform::ui::kCLLocationAccuracyBest);
    EXPECT_TRUE(manager->isUpdatingLocation());

    ScriptedLocationSource::shared().feedLocation(CLLocation::create(30.2750, 120.1290));
    waitForAddress("中国浙江省杭州市");
    // Only the second fix stops the updates; the geocoder is asked once per fix, two in all, and
    // the IP path is never used.
    EXPECT_TRUE(manager->isUpdatingLocation()) << "the first fix keeps the updates on";

    ScriptedLocationSource::shared().feedLocation(CLLocation::create(39.9288, 116.4160));
    waitForAddress("中国北京市");
    EXPECT_FALSE(manager->isUpdatingLocation()) << "the second fix ends the updates";
    EXPECT_EQ(requestsTo(kIpPath), 0);
    EXPECT_EQ(requestsTo("/maps/geo"), 2);
}

TEST_F(HomeLocationTest, WithoutAPlaceTheNetworkAddressDecides) {
    // device runs before the relaunch and after once the grid shows; askedByIp says whether the IP
    // look-up must end up setting the address.
    const struct {
        const char* name;
        std::function<void()> device;  // before launch
        std::function<void()> after;   // once the grid's manager runs
        bool askedByIp;
    } cases[] = {
        {"services off", [] { ScriptedLocationSource::shared().setServicesEnabled(false); }, {}, true},
        {"authorisation denied",
         [] {
             ScriptedLocationSource::shared().setServicesEnabled(true);
             ScriptedLocationSource::shared().setAuthorizationStatus(platform::ui::kCLAuthorizationStatusDenied);
         },
         {},
         true},
        {"denied error while updating", [] { ScriptedLocationSource::shared().setServicesEnabled(true); },
         [] { ScriptedLocationSource::shared().feedError(platform::ui::kCLErrorDenied); }, true},
        {"a fix the geocoder knows no place for", [] { ScriptedLocationSource::shared().setServicesEnabled(true); },
         [] { ScriptedLocationSource::shared().feedLocation(CLLocation::create(0, 0)); }, true},
        {"location unknown error", [] { ScriptedLocationSource::shared().setServicesEnabled(true); },
         [] { ScriptedLocationSource::shared().feedError(platform::ui::kCLErrorLocationUnknown); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // G, the backend's request log and the position source are reset per case, so the counts
        // and the address start from nothing.
        G::resetForTesting();
        backend().clearRequests();
        ScriptedLocationSource::shared().reset();
        c.device();
        // The capture starts before the relaunch so messages logged during launch are caught too.
        platform::LogCapture log;
        relaunch();
        waitForGrid();
        if (c.after) c.after();
        if (c.askedByIp) {
            waitForAddress(kIpAddressText);
            EXPECT_EQ(requestsTo(kIpPath), 1);
        } else {
            waitFor([&] { return log.contains("locationManager:didFailWithError:"); }, "the logged error");
            EXPECT_FALSE(home()->requestForKey("ipLocation")) << "no IP look-up was started";
            EXPECT_TRUE(home()->locMgr()->isUpdatingLocation());
        }
    }
}

TEST_F(HomeLocationTest, AFailedLookUpIsLoggedAndFallsBackToTheNetworkAddress) {
    ScriptedLocationSource::shared().setServicesEnabled(true);
    launch();
    waitForGrid();
    // From here on the backend closes every connection, so the geocoder look-up fails and then the
    // IP look-up it starts fails too.
    backend().setFault("close");
    platform::LogCapture log;
    ScriptedLocationSource::shared().feedLocation(CLLocation::create(30.2750, 120.1290));
    waitFor([&] { return log.contains("[BMapLocation] searchCoord error:"); }, "the logged look-up error");
    auto ipLookUp = home()->requestForKey("ipLocation");
    ASSERT_TRUE(ipLookUp) << "the failed look-up started the IP look-up";
    waitFor([&] { return ipLookUp->error() != nullptr; }, "the IP look-up's failure");
    // Because both look-ups failed, nothing is stored under the address key.
    EXPECT_FALSE(G::valueForKey(app::core::kGCurrentAddressKey).present()) << "a failed IP look-up saves nothing";
}

}  // namespace
