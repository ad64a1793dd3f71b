/*
 * Tests the location manager against the shared scripted location source: fixes and errors are fed
 * into the source and reach a delegate only after the run loop is pumped. The fixture resets that
 * singleton source before and after each test and builds managers through startedManager, which
 * attaches the LocationLog delegate, sets a distance filter and starts updates. The tests cover
 * the previous-fix pairing, the distance filter, stopping, refused starts, managers being
 * destroyed, significant-change monitoring, distance on the sphere and parsing a position from a
 * setting string.
 */
#include "platform/ui/CLLocationManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/ScriptedLocationSource.h"
#include "tests/support/LetGoMeanwhile.h"
#include "tests/support/RunLoopPump.h"

using namespace platform::ui;

namespace {

// Delegate that appends every callback it receives, in arrival order, so tests can check both the
// count and the sequence of deliveries.
class LocationLog : public platform::Object, public CLLocationManagerDelegate {
public:
    // One delivered fix paired with the fix the manager reported before it; previous is null for
    // the first delivery.
    struct Update {
        CLLocationRef fix;
        CLLocationRef previous;
    };
    std::vector<Update> updates;
    std::vector<platform::ErrorRef> errors;

    void locationManagerDidUpdateToLocation(CLLocationManager&, const CLLocationRef& fix,
                                            const CLLocationRef& previous) override {
        updates.push_back({fix, previous});
    }
    void locationManagerDidFailWithError(CLLocationManager&, const platform::ErrorRef& error) override {
        errors.push_back(error);
    }
};

class CLLocationManagerTest : public ::testing::Test {
protected:
    // The source is a process-wide singleton, so each test starts from its reset state:
    // authorized, services on, no fix, no attached managers.
    void SetUp() override { source().reset(); }
    void TearDown() override {
        // Runs any deliveries still posted to the run loop before the reset, so they land in this
        // test's log instead of surfacing during a later test.
        tvapp::test::pumpPending();
        source().reset();
    }
    static ScriptedLocationSource& source() { return ScriptedLocationSource::shared(); }

    // The delegate and the filter are set before starting, because starting can deliver the
    // source's latest fix, and that delivery must already see both.
    std::shared_ptr<CLLocationManager> startedManager(double distanceFilter = kCLDistanceFilterNone) {
        auto manager = CLLocationManager::create();
        manager->setDelegate(log);
        manager->setDistanceFilter(distanceFilter);
        manager->startUpdatingLocation();
        return manager;
    }

    // Held through a shared_ptr because setDelegate takes one; the refused-start test swaps in a
    // fresh log for each case.
    std::shared_ptr<LocationLog> log = std::make_shared<LocationLog>();
};

TEST_F(CLLocationManagerTest, FixesReachTheDelegateOnTheMainLoopWithThePreviousFix) {
    auto manager = startedManager();
    EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusAuthorized);
    auto first = CLLocation::create(30.2741, 120.1301);
    auto second = CLLocation::create(30.2800, 120.1400);
    source().feedLocation(first);
    source().feedLocation(second);
    // Feeding returns before any callback runs, so an empty log here shows that delivery is posted
    // to the run loop and not made inline.
    EXPECT_TRUE(log->updates.empty()) << "delivered inline instead of on the run loop";
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return log->updates.size() == 2; }, 5))
        << "two fixes were not delivered within 5 s";
    EXPECT_EQ(log->updates[0].fix, first);
    EXPECT_EQ(log->updates[0].previous, nullptr);
    EXPECT_EQ(log->updates[1].fix, second);
    // The second update's previous is the first fix, so the manager remembers the last fix it
    // delivered.
    EXPECT_EQ(log->updates[1].previous, first);
    EXPECT_EQ(manager->location(), second);
}

TEST_F(CLLocationManagerTest, DistanceFilterDropsFixesCloserThanItToTheLastDelivered) {
    auto manager = startedManager(100);
    auto start = CLLocation::create(30.0, 120.0);
    // The filter is 100 m, so near (about 56 m from start) is dropped and far (about 222 m from
    // start) is delivered.
    auto near = CLLocation::create(30.0005, 120.0);  // about 56 m north
    auto far = CLLocation::create(30.002, 120.0);    // about 222 m north
    for (const auto& fix : {start, near, far}) source().feedLocation(fix);
    tvapp::test::pumpPending();
    ASSERT_EQ(log->updates.size(), 2u);
    EXPECT_EQ(log->updates[0].fix, start);
    EXPECT_EQ(log->updates[1].fix, far);
    // Previous is start, not the dropped near fix: distance and pairing are both measured from the
    // last delivered fix.
    EXPECT_EQ(log->updates[1].previous, start);
}

TEST_F(CLLocationManagerTest, StoppedManagersGetNothingMore) {
    auto manager = startedManager();
    source().feedLocation(CLLocation::create(1, 2));
    // The first fix is already posted when updates stop, so stopping must also cancel deliveries
    // that are queued but have not run yet.
    manager->stopUpdatingLocation();  // before the posted fix runs
    source().feedLocation(CLLocation::create(3, 4));
    source().feedError(kCLErrorNetwork);
    tvapp::test::pumpPending();
    EXPECT_TRUE(log->updates.empty());
    EXPECT_TRUE(log->errors.empty());
    // Stopping detaches the manager from the source, so the source counts no updating managers.
    EXPECT_EQ(source().updatingCount(), 0u);
}

TEST_F(CLLocationManagerTest, StartingDeliversTheLatestFixAndFedErrorsArrive) {
    auto latest = CLLocation::create(39.9288, 116.4160);
    // The source keeps this fix even though no manager is listening; the start below delivers it
    // as the first update.
    source().feedLocation(latest);  // nobody updating yet
    auto manager = startedManager();
    source().feedError(kCLErrorLocationUnknown);
    tvapp::test::pumpPending();
    ASSERT_EQ(log->updates.size(), 1u);
    EXPECT_EQ(log->updates[0].fix, latest);
    ASSERT_EQ(log->errors.size(), 1u);
    EXPECT_EQ(log->errors[0]->domain(), kCLErrorDomain);
    EXPECT_EQ(log->errors[0]->code(), kCLErrorLocationUnknown);
    EXPECT_TRUE(manager->isUpdatingLocation());
}

TEST_F(CLLocationManagerTest, RefusedStartsTellTheDelegateDenied) {
    struct Case {
        const char* name;
        bool servicesOn;
        CLAuthorizationStatus status;
    };
    const Case cases[] = {
        {"services off", false, kCLAuthorizationStatusAuthorized},
        {"denied", true, kCLAuthorizationStatusDenied},
        {"restricted", true, kCLAuthorizationStatusRestricted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Source settings are not reset between cases, so every case sets both flags itself.
        source().setServicesEnabled(c.servicesOn);
        source().setAuthorizationStatus(c.status);
        // A new log per case makes the single-error assertion hold for each case on its own.
        log = std::make_shared<LocationLog>();
        auto manager = startedManager();
        source().feedLocation(CLLocation::create(30, 120));
        tvapp::test::pumpPending();
        EXPECT_FALSE(manager->isUpdatingLocation());
        EXPECT_TRUE(log->updates.empty());
        ASSERT_EQ(log->errors.size(), 1u);
        EXPECT_EQ(log->errors[0]->domain(), kCLErrorDomain);
        EXPECT_EQ(log->errors[0]->code(), kCLErrorDenied);
        // The reported status is the source's, even in the services-off case, where it stays
        // authorized while the start is still refused.
        EXPECT_EQ(CLLocationManager::authorizationStatus(), c.status);
    }
}

TEST_F(CLLocationManagerTest, ADroppedManagerLeavesTheSource) {
    {
        auto manager = startedManager();
        EXPECT_EQ(source().updatingCount(), 1u);
        // The fix is posted while the manager exists; the manager's destruction at the closing
        // brace must both detach it and stop that delivery.
        source().feedLocation(CLLocation::create(1, 1));  // posted while the manager is alive
    }
    EXPECT_EQ(source().updatingCount(), 0u);
    tvapp::test::pumpPending();
    // The fixture's log outlives the manager, so an empty log shows the posted delivery was
    // dropped and not merely sent to a dead delegate.
    EXPECT_TRUE(log->updates.empty());
}

// Starting and stopping looks at every attached manager. When another thread lets go of such a
// manager meanwhile, the look must not be what ends it under the source's lock: its destructor
// detaches from the source (a re-entered lock, a hang in release).
TEST_F(CLLocationManagerTest, AManagerLetGoOnAnotherThreadIsNotEndedWhileAnotherStartsOrStops) {
    // The probe is never handed to the other thread; only its start and stop walk the attached
    // managers while the others are released.
    auto probe = CLLocationManager::create();
    // Twenty rounds of 300 managers give the other thread's releases many chances to overlap a
    // start or stop.
    for (int round = 0; round < 20; ++round) {
        std::vector<std::shared_ptr<CLLocationManager>> managers;
        managers.reserve(300);
        for (int i = 0; i < 300; ++i) managers.push_back(startedManager());
        tvapp::test::letGoOnAnotherThreadWhile(managers, [&] {
            probe->startUpdatingLocation();
            probe->stopUpdatingLocation();
        });
    }
    // Every released manager has detached and the probe has stopped, so nothing is left updating.
    EXPECT_EQ(source().updatingCount(), 0u);
}

TEST(CLLocationTest, DistancesAlongTheEarth) {
    struct Case {
        CLLocationCoordinate2D a, b;
        double metres, tolerance;
    };
    const Case cases[] = {
        {{30, 120}, {30, 120}, 0, 1e-6},
        {{0, 0}, {1, 0}, 111195, 5},           // one degree of latitude
        {{0, 179.5}, {0, -179.5}, 111195, 5},  // across the date line
        {{30.2741, 120.1301}, {39.9288, 116.4160}, 1124000, 3000},
    };
    for (const Case& c : cases) {
        auto a = CLLocation::create(c.a, 5, 0), b = CLLocation::create(c.b, 5, 0);
        // Each pair is measured in both directions, so the distance must be symmetric.
        EXPECT_NEAR(a->distanceFromLocation(*b), c.metres, c.tolerance);
        EXPECT_NEAR(b->distanceFromLocation(*a), c.metres, c.tolerance);
    }
    // The bounds are inclusive: -90 and 180 are valid, while latitude 90.5 is not.
    EXPECT_TRUE(CLLocationCoordinate2DIsValid(CLLocationCoordinate2DMake(-90, 180)));
    EXPECT_FALSE(CLLocationCoordinate2DIsValid(CLLocationCoordinate2DMake(90.5, 0)));
    // Coordinates print with eight decimals and the accuracy given at creation with two, after
    // "+/-".
    EXPECT_EQ(CLLocation::create({30.5, -120.25}, 65, 0)->description(), "<+30.50000000,-120.25000000> +/- 65.00m");
}

}  // namespace

namespace {

TEST_F(CLLocationManagerTest, SignificantChangesDeliverOnlyLargeMovesAndStopOnTheirOwn) {
    EXPECT_TRUE(CLLocationManager::significantLocationChangeMonitoringAvailable());
    auto manager = CLLocationManager::create();
    manager->setDelegate(log);
    manager->startMonitoringSignificantLocationChanges();
    // Significant-change monitoring is not counted as standard updating.
    EXPECT_FALSE(manager->isUpdatingLocation());
    auto start = CLLocation::create({30.0, 120.0}, 12.5, 65, 10, 1700000000);
    // At about 222 m from start this fix is dropped, while far at about 1.1 km is delivered, so
    // the significant-change threshold lies between the two.
    auto near = CLLocation::create(30.002, 120.0);  // about 222 m north
    auto far = CLLocation::create(30.01, 120.0);    // about 1.1 km north
    for (const auto& fix : {start, near, far}) source().feedLocation(fix);
    tvapp::test::pumpPending();
    ASSERT_EQ(log->updates.size(), 2u);
    EXPECT_EQ(log->updates[0].fix, start);
    // The fix is delivered as the same object, so the altitude and vertical accuracy given at
    // creation reach the delegate unchanged.
    EXPECT_DOUBLE_EQ(log->updates[0].fix->altitude(), 12.5);
    EXPECT_DOUBLE_EQ(log->updates[0].fix->verticalAccuracy(), 10);
    EXPECT_EQ(log->updates[1].fix, far);

    manager->startUpdatingLocation();
    // Stopping significant changes while standard updates run leaves the manager attached to the
    // source once.
    manager->stopMonitoringSignificantLocationChanges();
    EXPECT_EQ(source().updatingCount(), 1u) << "standard updates go on";
    tvapp::test::pumpPending();
    // The new standard updates deliver the source's latest fix, which adds one update to the two
    // already logged.
    EXPECT_EQ(log->updates.size(), 3u) << "standard updates start with the latest fix";
    manager->stopUpdatingLocation();
    EXPECT_EQ(source().updatingCount(), 0u);
    source().feedLocation(start);
    tvapp::test::pumpPending();
    EXPECT_EQ(log->updates.size(), 3u) << "nothing once both stopped";

    source().setSignificantChangeAvailable(false);
    EXPECT_FALSE(CLLocationManager::significantLocationChangeMonitoringAvailable());
}

}  // namespace

namespace {

// Only "latitude,longitude" is accepted: both numbers plain, in range, separated by one comma with
// no spaces, and nothing after them; every other case yields null.
TEST(PositionSettingTest, ReadsLatitudeCommaLongitudeAndNothingElse) {
    struct Case {
        const char* text;
        bool read;
        double latitude, longitude;
    };
    for (const Case& c :
         {Case{"30.2741,120.1301", true, 30.2741, 120.1301}, Case{"-33.8688,151", true, -33.8688, 151},
          Case{"90,-180", true, 90, -180}, Case{"", false, 0, 0}, Case{"30.2741", false, 0, 0},
          Case{"30.2741,", false, 0, 0}, Case{",120.1301", false, 0, 0}, Case{"30,2741,120,1301", false, 0, 0},
          Case{"30.2741, 120.1301", false, 0, 0}, Case{"30.2741,120.1301x", false, 0, 0}, Case{"90.5,0", false, 0, 0},
          Case{"0,180.5", false, 0, 0}, Case{"nan,0", false, 0, 0}, Case{"1e3,0", false, 0, 0}}) {
        SCOPED_TRACE(c.text);
        const CLLocationRef fix = positionFromSetting(c.text);
        ASSERT_EQ(fix != nullptr, c.read);
        // Rejected cases stop after the null check, so their zero coordinates are never compared.
        if (!fix) continue;
        EXPECT_DOUBLE_EQ(fix->coordinate().latitude, c.latitude);
        EXPECT_DOUBLE_EQ(fix->coordinate().longitude, c.longitude);
    }
}

}  // namespace
