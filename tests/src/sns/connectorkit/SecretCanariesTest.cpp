// The canary check over a log: a password, a token in a query and a Basic "Authorization"
// value planted in log lines are each caught, so is a watched secret of the peer's own making;
// a clean log and unrelated Base64 pass.
#include "tests/support/SecretCanaries.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "src/common/utils/Base64Codec.h"

namespace {

using tvapp::test::SecretCanaries;

TEST(SecretCanariesTest, CatchesEachPlantedSecret) {
    SecretCanaries canaries;
    const std::string password = canaries.make("password");
    const std::string token = canaries.make("token");
    const std::string key = canaries.make("key");
    EXPECT_NE(password, canaries.make("password"));
    const std::string counted = "acc-secret-2-k9";
    canaries.watch(counted);
    const std::string basic = *common::utils::Base64Codec::stringByEncodingData("someone:" + key);
    const struct {
        std::string line;
        std::vector<std::string> leaks;
    } cases[] = {
        {"login with password " + password, {password}},
        {"GET https://api.localhost/me?oauth_token=" + token + "&x=1", {token}},
        {"header Authorization: Basic " + basic, {key}},
        {"header Authorization=Basic" + basic + "; next", {key}},
        {"stored " + counted, {counted}},
        {"header Authorization: Basic " + *common::utils::Base64Codec::stringByEncodingData("u:" + counted), {counted}},
        {"GET https://api.localhost/me?x=1 Authorization: <redacted> " +
             *common::utils::Base64Codec::stringByEncodingData("nothing secret here"),
         {}},
    };
    for (const auto& c : cases) {
        platform::LogCapture log;
        platform::log(c.line);
        EXPECT_EQ(canaries.leaksIn(log), c.leaks) << c.line;
    }
}

TEST(SecretCanariesTest, FailsTheTestThatLeaks) {
    SecretCanaries canaries;
    const std::string token = canaries.make("token");
    platform::LogCapture log;
    platform::log("token " + token);
    EXPECT_NONFATAL_FAILURE(tvapp::test::expectNoCanaryLeaks(canaries, log), token);
}

}  // namespace
