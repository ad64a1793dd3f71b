/*
 * Checks NetChecker's one-shot answers against a scripted reachability source that SetUp installs
 * as the current platform source and TearDown removes. Each case scripts the internet target and
 * the link-local target separately. The expected values then behave as bits: 1 when either target
 * reports Wi-Fi and 2 when the internet target reports WWAN, so both together give 3. The tests
 * also confirm that a status query leaves no platform watches behind, and that unreadable flags
 * count as no network.
 */
#include "src/common/utils/NetChecker.h"

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/reachability/NetworkReachability.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "tests/support/RunLoopPump.h"

namespace {

using common::utils::NetChecker;
namespace pr = platform::reachability;
using pr::ScriptedReachabilitySource;

// These one-letter aliases for the platform flag bits keep the case table to one row per
// combination.
constexpr uint32_t R = pr::kFlagReachable, c = pr::kFlagConnectionRequired, d = pr::kFlagIsDirect, W = pr::kFlagIsWWAN;

class NetCheckerTest : public ::testing::Test {
protected:
    void SetUp() override { pr::ReachabilitySource::setCurrent(source); }
    void TearDown() override { pr::ReachabilitySource::setCurrent(nullptr); }
    // Each test gets a new source, so flags scripted by one test never reach the next.
    std::shared_ptr<ScriptedReachabilitySource> source = ScriptedReachabilitySource::create();
    platform::LogCapture quiet;  // every status evaluation logs its flags
};

TEST_F(NetCheckerTest, AnswersFromBothTargets) {
    struct Case {
        uint32_t internet;
        uint32_t linkLocal;
        int status;
    };
    const Case cases[] = {
        {0, 0, 0},     {R, 0, 1},
        {R | W, 0, 2}, {R | W, R | d, 3},  // the mobile route and the local Wi-Fi at once
        {0, R | d, 1}, {0, R, 0},          // link-local only through a gateway is not local Wi-Fi
        {R | c, 0, 0}, {R | c, R | d, 1},
    };
    for (const auto& k : cases) {
        source->setFlags(ScriptedReachabilitySource::kInternetKey, k.internet);
        source->setFlags(ScriptedReachabilitySource::kLinkLocalKey, k.linkLocal);
        EXPECT_EQ(NetChecker::status(), k.status) << k.internet << " " << k.linkLocal;
        // isAvailable must agree with status in every case: it is true exactly when status is
        // nonzero.
        EXPECT_EQ(NetChecker::isAvailable(), k.status != 0) << k.internet << " " << k.linkLocal;
    }
    // Its objects are gone with the call, and their notifiers with them.
    EXPECT_EQ(source->watchCount(), 0u);
}

TEST_F(NetCheckerTest, UnreadableFlagsAreNoNetwork) {
    // Setting the default flags to reachable first proves availability, so the later false result
    // comes only from the unreadable flags.
    source->setDefaultFlags(R);
    EXPECT_TRUE(NetChecker::isAvailable());
    source->setReadable(false);
    EXPECT_EQ(NetChecker::status(), 0);
    EXPECT_FALSE(NetChecker::isAvailable());
    tvapp::test::pumpPending();
}

}  // namespace
