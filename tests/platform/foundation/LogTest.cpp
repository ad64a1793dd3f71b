#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "platform/foundation/Secret.h"

namespace {

using platform::LogCapture;
using platform::Secret;
using platform::Value;

TEST(LogTest, CaptureSeesLinesAsCallersWroteThem) {
    LogCapture capture;
    platform::log("[DEBUG] plain");
    platform::logf("[DEBUG] %@", "didRegisterForRemoteNotificationsWithDeviceToken deviceToken=<ab>");
    platform::logf("[DEBUG] [%@] %d items, %s", "Dao", 3, "done");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "[DEBUG] plain",
                                   "[DEBUG] didRegisterForRemoteNotificationsWithDeviceToken deviceToken=<ab>",
                                   "[DEBUG] [Dao] 3 items, done",
                               }));
    EXPECT_TRUE(capture.contains("[Dao]"));
    EXPECT_FALSE(capture.contains("missing"));
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(LogTest, CapturesOnlyWhileAliveAndNestedCapturesBothSee) {
    platform::log("before");  // goes to stderr
    LogCapture outer;
    {
        LogCapture inner;
        platform::log("both");
        EXPECT_EQ(inner.lines(), std::vector<std::string>{"both"});
    }
    platform::log("outer only");
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"both", "outer only"}));
    EXPECT_EQ(outer.joined(), "both\nouter only\n");
}

TEST(LogTest, LinesFromManyThreadsAreAllKept) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) platform::logf("t%d line %d", t, i);
        });
    for (auto& th : threads) th.join();
    const auto lines = capture.lines();
    EXPECT_EQ(lines.size(), 200u);
    EXPECT_TRUE(capture.contains("t3 line 49"));
}

TEST(SecretTest, EveryPrintedFormIsRedacted) {
    const auto secret = Secret::make("hunter2");
    LogCapture capture;
    platform::logf("[DEBUG] password=%@", secret);
    platform::logf("[DEBUG] form=%@", Value(platform::Dictionary::of({{"password", Value(secret)}})));
    std::ostringstream os;
    os << *secret;
    EXPECT_EQ(os.str(), "<redacted>");
    EXPECT_EQ(secret->description(), "<redacted>");
    EXPECT_EQ(Value(secret).description(), "<redacted>");
    EXPECT_TRUE(capture.contains("password=<redacted>"));
    EXPECT_EQ(capture.joined().find("hunter2"), std::string::npos) << capture.joined();
    EXPECT_EQ(secret->reveal(), "hunter2");
}

TEST(SecretTest, EqualityByContentAndCopies) {
    const Secret a("token"), b("token"), c("tokeN"), d("tok");
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(a.isEqual(c));
    EXPECT_FALSE(a.isEqual(d));
    Secret e = a;
    e = c;
    EXPECT_EQ(e.reveal(), "tokeN");
    EXPECT_TRUE(Value(Secret::make("x")) == Value(Secret::make("x")));
    EXPECT_TRUE(Secret().empty());
}

}  // namespace
