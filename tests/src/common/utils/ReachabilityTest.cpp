/*
 * Tests Reachability objects against a scripted platform source. The tests cover how raw flags
 * become a network status and a local Wi-Fi status, both through the pure helpers and through a
 * live platform read. They also cover the log line each evaluation writes, which flags each
 * factory's object reads, and what happens when flags can't be read. Finally, they check that
 * change notifications are posted on the thread that started the notifier, and end when the
 * notifier is stopped there or when the object is released.
 */
#include "src/common/utils/Reachability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/reachability/NetworkReachability.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/RunLoopPump.h"

namespace {

using namespace common::utils;
namespace pr = platform::reachability;
using pr::ScriptedReachabilitySource;

// The letters match the ones the status log prints for each flag, so the log expectations can be
// read against the tables.
constexpr uint32_t t = pr::kFlagTransientConnection, R = pr::kFlagReachable, c = pr::kFlagConnectionRequired,
                   C = pr::kFlagConnectionOnTraffic, i = pr::kFlagInterventionRequired, D = pr::kFlagConnectionOnDemand,
                   l = pr::kFlagIsLocalAddress, d = pr::kFlagIsDirect, W = pr::kFlagIsWWAN;

class ReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override { pr::ReachabilitySource::setCurrent(source); }
    void TearDown() override { pr::ReachabilitySource::setCurrent(nullptr); }
    std::shared_ptr<ScriptedReachabilitySource> source = ScriptedReachabilitySource::create();
    platform::LogCapture quiet;  // every status evaluation logs its flags
};

TEST_F(ReachabilityTest, FlagsToStatus) {
    auto internet = Reachability::reachabilityForInternetConnection();
    auto wifi = Reachability::reachabilityForLocalWiFi();
    ASSERT_TRUE(internet && wifi);
    struct Case {
        uint32_t flags;
        NetworkStatus network;
        NetworkStatus localWiFi;
    };
    // In the internet column, reachability decides, WWAN wins over a required connection, and c
    // alone blocks unless D or C is set without i. In the local column, Wi-Fi needs both R and d,
    // and c doesn't matter: for example, R|c|d gives Unreachable and ViaWiFi.
    const Case cases[] = {
        {0, NetworkUnreachable, NetworkUnreachable},
        {W, NetworkUnreachable, NetworkUnreachable},  // not reachable: WWAN alone means nothing
        {d, NetworkUnreachable, NetworkUnreachable},
        {R, NetworkViaWiFi, NetworkUnreachable},
        {R | d, NetworkViaWiFi, NetworkViaWiFi},
        {R | l | d, NetworkViaWiFi, NetworkViaWiFi},
        {R | c, NetworkUnreachable, NetworkUnreachable},
        {R | c | d, NetworkUnreachable, NetworkViaWiFi},
        {R | W, NetworkViaWWAN, NetworkUnreachable},
        {R | W | c, NetworkViaWWAN, NetworkUnreachable},
        {R | W | t | c, NetworkViaWWAN, NetworkUnreachable},
        {R | c | D, NetworkViaWiFi, NetworkUnreachable},
        {R | c | C, NetworkViaWiFi, NetworkUnreachable},
        {R | c | D | i, NetworkUnreachable, NetworkUnreachable},
        {R | c | C | i, NetworkUnreachable, NetworkUnreachable},
        {R | i, NetworkViaWiFi, NetworkUnreachable},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(internet->networkStatusForFlags(k.flags), k.network) << k.flags;
        EXPECT_EQ(internet->localWiFiStatusForFlags(k.flags), k.localWiFi) << k.flags;

        // The same through the platform: each object reads its own interpretation.
        source->setDefaultFlags(k.flags);
        EXPECT_EQ(internet->currentReachabilityStatus(), k.network) << k.flags;
        EXPECT_EQ(wifi->currentReachabilityStatus(), k.localWiFi) << k.flags;
        // connectionRequired follows the c bit alone, whatever the status.
        EXPECT_EQ(internet->connectionRequired(), (k.flags & c) != 0) << k.flags;
    }
}

TEST_F(ReachabilityTest, EveryEvaluationLogsTheFlags) {
    auto r = Reachability::reachabilityForInternetConnection();
    platform::LogCapture log;
    r->networkStatusForFlags(R | W | c);
    r->localWiFiStatusForFlags(t | C | i | D | l | d);
    // The log prints W and R, a space, then t c C i D l d, with '-' for each clear bit, followed
    // by the name of the method that evaluated the flags.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Reachability Flag Status: WR -c----- networkStatusForFlags",
                               "Reachability Flag Status: -- t-CiDld localWiFiStatusForFlags",
                           }));
}

TEST_F(ReachabilityTest, UnreadableFlagsMeanUnreachable) {
    // The default flags include c, so the false connectionRequired below shows that a failed read
    // reports no flags at all.
    source->setDefaultFlags(R | c);
    source->setReadable(false);
    auto r = Reachability::reachabilityForInternetConnection();
    EXPECT_EQ(r->currentReachabilityStatus(), NetworkUnreachable);
    EXPECT_FALSE(r->connectionRequired());
}

// Each factory watches its own target: the internet object uses the internet key, the local Wi-Fi
// object uses the link-local key, and a host-name object uses that host's key. An empty host name
// or a null address yields no object.
TEST_F(ReachabilityTest, TargetsOfTheClassOperations) {
    auto internet = Reachability::reachabilityForInternetConnection();
    auto wifi = Reachability::reachabilityForLocalWiFi();
    EXPECT_FALSE(internet->localWiFiRef());
    EXPECT_TRUE(wifi->localWiFiRef());
    source->setFlags(ScriptedReachabilitySource::kInternetKey, R | W);
    source->setFlags(ScriptedReachabilitySource::kLinkLocalKey, R | d);
    source->setFlags("tv.example.com", R | c);
    EXPECT_EQ(internet->currentReachabilityStatus(), NetworkViaWWAN);
    EXPECT_EQ(wifi->currentReachabilityStatus(), NetworkViaWiFi);
    EXPECT_EQ(Reachability::reachabilityWithHostName("tv.example.com")->currentReachabilityStatus(),
              NetworkUnreachable);
    EXPECT_EQ(Reachability::reachabilityWithHostName(""), nullptr);
    EXPECT_EQ(Reachability::reachabilityWithAddress(nullptr), nullptr);
}

// The observer records whether it ran on the notifier thread and which object sent the
// notification, so both can be checked after the post arrives.
TEST_F(ReachabilityTest, ChangesArePostedOnTheThreadThatStartedTheNotifier) {
    auto r = Reachability::reachabilityForInternetConnection();
    std::atomic<int> posts{0};
    std::atomic<bool> onThread{false};
    std::atomic<const platform::Object*> sender{nullptr};
    tvapp::test::TestThread thread("notifier");
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kNetworkReachabilityChangedNotification, nullptr, [&](const platform::Notification& n) {
            onThread = thread.thread().isCurrent();
            sender = n.object.get();
            ++posts;
        });
    bool started = false;
    // startNotifier runs on the helper thread, so the notifier is tied to that thread's run loop
    // rather than the test's.
    ASSERT_TRUE(thread.run([&] { started = r->startNotifier(); })) << "the notifier thread did not answer";
    ASSERT_TRUE(started);

    source->setFlags(ScriptedReachabilitySource::kInternetKey, R | W);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return posts.load() == 1; }));
    EXPECT_TRUE(onThread.load());
    EXPECT_EQ(sender.load(), r.get());

    // Stopping on another thread's loop leaves this one running; stopping on its own ends it.
    r->stopNotifier();
    ASSERT_TRUE(thread.run([&] { r->stopNotifier(); })) << "the notifier thread did not answer";
    source->setFlags(ScriptedReachabilitySource::kInternetKey, R);
    ASSERT_TRUE(thread.run([] {})) << "the notifier thread did not answer";
    EXPECT_EQ(posts.load(), 1);
    EXPECT_EQ(source->watchCount(), 0u);
    EXPECT_TRUE(thread.stop()) << "the notifier thread did not stop";
}

// The flag change happens while the notifier still runs. Pumping after the release must still
// deliver nothing, because releasing the object also removes its watch.
TEST_F(ReachabilityTest, ReleasingTheObjectEndsItsNotifier) {
    int posts = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kNetworkReachabilityChangedNotification, nullptr, [&](const platform::Notification&) { ++posts; });
    {
        auto r = Reachability::reachabilityForInternetConnection();
        ASSERT_TRUE(r->startNotifier());
        EXPECT_EQ(source->watchCount(), 1u);
        source->setFlags(ScriptedReachabilitySource::kInternetKey, R);
    }
    EXPECT_EQ(source->watchCount(), 0u);
    tvapp::test::pumpPending();
    EXPECT_EQ(posts, 0);
}

}  // namespace
