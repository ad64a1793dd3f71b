#include "platform/reachability/NetworkReachability.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/un.h>

#include <atomic>
#include <fstream>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/reachability/LinuxReachabilitySource.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualClock.h"

namespace {

using namespace platform::reachability;
using platform::RunLoop;

constexpr uint32_t R = kFlagReachable, W = kFlagIsWWAN;

NetworkReachabilityRef forAddress(const char* text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, text, &a.sin_addr);
    return NetworkReachability::createWithAddress(reinterpret_cast<const sockaddr*>(&a));
}

class ScriptedReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override { ReachabilitySource::setCurrent(source); }
    void TearDown() override { ReachabilitySource::setCurrent(nullptr); }
    std::shared_ptr<ScriptedReachabilitySource> source = ScriptedReachabilitySource::create();
};

TEST_F(ScriptedReachabilityTest, HandlesAreMadeOnlyForUsableTargets) {
    EXPECT_EQ(NetworkReachability::createWithName(""), nullptr);
    EXPECT_EQ(NetworkReachability::createWithAddress(nullptr), nullptr);
    sockaddr_un unix{};
    unix.sun_family = AF_UNIX;
    EXPECT_EQ(NetworkReachability::createWithAddress(reinterpret_cast<const sockaddr*>(&unix)), nullptr);

    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    six.sin6_addr = in6addr_loopback;
    auto h6 = NetworkReachability::createWithAddress(reinterpret_cast<const sockaddr*>(&six));
    ASSERT_NE(h6, nullptr);
    EXPECT_EQ(h6->target().key(), "::1");
    EXPECT_EQ(forAddress("169.254.0.0")->target().key(), ScriptedReachabilitySource::kLinkLocalKey);
    EXPECT_EQ(NetworkReachability::createWithName("example.org")->target().key(), "example.org");
}

TEST_F(ScriptedReachabilityTest, FlagsComeFromTheSourceByTarget) {
    source->setFlags(ScriptedReachabilitySource::kInternetKey, R | W);
    source->setDefaultFlags(R);
    uint32_t f = 99;
    EXPECT_TRUE(forAddress("0.0.0.0")->getFlags(f));
    EXPECT_EQ(f, R | W);
    EXPECT_TRUE(NetworkReachability::createWithName("example.org")->getFlags(f));
    EXPECT_EQ(f, R);
    source->setReadable(false);
    EXPECT_FALSE(forAddress("0.0.0.0")->getFlags(f));
    EXPECT_EQ(f, 0u);
}

TEST_F(ScriptedReachabilityTest, CallbackRunsOnChangesOnlyUntilUnscheduled) {
    auto h = forAddress("0.0.0.0");
    std::vector<uint32_t> seen;
    h->setCallback([&](uint32_t f) { seen.push_back(f); });
    ASSERT_TRUE(h->scheduleWithRunLoop(RunLoop::current(), RunLoop::kDefaultMode));
    EXPECT_TRUE(h->scheduleWithRunLoop(RunLoop::current(), RunLoop::kDefaultMode));
    EXPECT_EQ(source->watchCount(), 1u);

    source->setFlags(ScriptedReachabilitySource::kInternetKey, R);
    source->setFlags("10.0.0.1", R);  // another target: no change for this one
    tvapp::test::pumpPending();
    EXPECT_EQ(seen, std::vector<uint32_t>{R});

    source->setFlags(ScriptedReachabilitySource::kInternetKey, R | W);
    tvapp::test::pumpPending();
    source->setReadable(false);  // unreadable reads as no flags
    tvapp::test::pumpPending();
    EXPECT_EQ(seen, (std::vector<uint32_t>{R, R | W, 0}));

    EXPECT_TRUE(h->unscheduleFromRunLoop(RunLoop::current(), RunLoop::kDefaultMode));
    EXPECT_FALSE(h->unscheduleFromRunLoop(RunLoop::current(), RunLoop::kDefaultMode));
    source->setReadable(true);
    tvapp::test::pumpPending();
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(source->watchCount(), 0u);
}

TEST_F(ScriptedReachabilityTest, ACallbackReplacedGoesOutsideTheHandle) {
    // The handle may hold the last reference to what the callback it drops captures, and that
    // may use the handle on its way out.
    struct Unschedules {
        NetworkReachability& handle;
        ~Unschedules() { handle.unscheduleFromRunLoop(RunLoop::current(), RunLoop::kDefaultMode); }
    };
    auto handle = forAddress("10.0.0.1");
    handle->setCallback([held = std::make_shared<Unschedules>(Unschedules{*handle})](uint32_t) {});
    EXPECT_TRUE(handle->setCallback(nullptr));
}

TEST_F(ScriptedReachabilityTest, ReleasingTheHandleEndsItsSchedules) {
    int calls = 0;
    {
        auto h = forAddress("0.0.0.0");
        h->setCallback([&](uint32_t) { ++calls; });
        ASSERT_TRUE(h->scheduleWithRunLoop(RunLoop::current(), RunLoop::kDefaultMode));
        source->setFlags(ScriptedReachabilitySource::kInternetKey, R);  // queued, then the handle goes
    }
    EXPECT_EQ(source->watchCount(), 0u);
    tvapp::test::pumpPending();
    EXPECT_EQ(calls, 0);
}

TEST_F(ScriptedReachabilityTest, CallbackRunsOnTheSchedulingThreadAndEndsWithIt) {
    auto h = forAddress("0.0.0.0");
    std::atomic<int> calls{0};
    std::atomic<bool> onThread{false};
    bool scheduled = false;
    tvapp::test::TestThread thread("reachability-test");
    ASSERT_TRUE(thread.run([&] {
        h->setCallback([&](uint32_t) {
            onThread = thread.thread().isCurrent();
            ++calls;
        });
        scheduled = h->scheduleWithRunLoop(RunLoop::current(), RunLoop::kDefaultMode);
    })) << "the reachability thread did not answer";
    ASSERT_TRUE(scheduled);
    source->setFlags(ScriptedReachabilitySource::kInternetKey, R);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return calls.load() == 1; }));
    EXPECT_TRUE(onThread.load());

    ASSERT_TRUE(thread.stop()) << "the reachability thread did not stop";
    EXPECT_EQ(source->watchCount(), 0u);  // the thread's end took the schedule off
    EXPECT_FALSE(h->unscheduleFromRunLoop(RunLoop::main(), RunLoop::kDefaultMode));
}

class LinuxReachabilityTest : public ::testing::Test {
protected:
    void TearDown() override { ReachabilitySource::setCurrent(nullptr); }

    static bool loopbackUsable() {
        NetworkSnapshot s;
        if (!NetworkSnapshot::read("/proc/net", s)) return false;
        const NetworkInterface* lo = s.findInterface("lo");
        return lo && lo->usable();
    }
    static void writeRoutes(const std::string& dir, bool withDefault) {
        std::ofstream out(dir + "/route", std::ios::trunc);
        out << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
        if (withDefault) out << "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
    }
};

TEST_F(LinuxReachabilityTest, LoopbackIsLocalAndDirectOnThisHost) {
    if (!loopbackUsable()) GTEST_SKIP() << "no usable loopback interface";
    auto h = forAddress("127.0.0.1");
    uint32_t f = 0;
    ASSERT_TRUE(h->getFlags(f));
    EXPECT_EQ(f, kFlagReachable | kFlagIsLocalAddress | kFlagIsDirect);
}

TEST_F(LinuxReachabilityTest, SchedulingWatchesTheSystem) {
    auto h = forAddress("0.0.0.0");
    ASSERT_TRUE(h->scheduleWithRunLoop(RunLoop::current(), RunLoop::kDefaultMode));
    tvapp::test::pumpPending();
    EXPECT_TRUE(h->unscheduleFromRunLoop(RunLoop::current(), RunLoop::kDefaultMode));
}

TEST_F(LinuxReachabilityTest, PollingReportsARouteThatGoesAway) {
    if (!loopbackUsable()) GTEST_SKIP() << "no usable loopback interface";
    tvapp::test::VirtualClock clock;
    const std::string dir = tvapp::test::makeTempDir("routes");
    writeRoutes(dir, true);
    LinuxReachabilitySettings settings;
    settings.procNetDir = dir;
    settings.useNetlink = false;
    settings.pollInterval = 1.0;
    ReachabilitySource::setCurrent(LinuxReachabilitySource::create(settings));

    auto h = forAddress("0.0.0.0");
    uint32_t f = 0;
    ASSERT_TRUE(h->getFlags(f));
    EXPECT_EQ(f, R);
    std::vector<uint32_t> seen;
    h->setCallback([&](uint32_t flags) { seen.push_back(flags); });
    ASSERT_TRUE(h->scheduleWithRunLoop(RunLoop::current(), RunLoop::kDefaultMode));

    clock.advance(1.0);
    EXPECT_TRUE(seen.empty());
    writeRoutes(dir, false);
    clock.advance(1.0);
    EXPECT_EQ(seen, std::vector<uint32_t>{0});
    clock.advance(3.0);
    EXPECT_EQ(seen.size(), 1u);

    ASSERT_TRUE(h->unscheduleFromRunLoop(RunLoop::current(), RunLoop::kDefaultMode));
    writeRoutes(dir, true);
    clock.advance(2.0);
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
