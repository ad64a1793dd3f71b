// Channels against loopback servers: the channel-list reply and its server parameters, the
// live-head probe (bodies, once per channel, a silent host), time-shift addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "src/app/core/DBCache.h"
#include "src/app/live/TVChannel.h"
#include "src/app/live/TVEpg.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"

namespace {

using app::core::DBCache;
using app::live::TVChannel;
using app::live::TVChannelRef;
using app::live::TVEpg;
using platform::Value;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

// Parses JSON text into a platform Value, the form that initWithDictionary and parseChannels take.
Value json(const std::string& text) { return common::json::deserializing::objectFromJSONString(text); }

// Drops the clock's fractional seconds, so the fallback bounds below compare whole seconds, as
// liveTime returns them.
int64_t nowSeconds() { return static_cast<int64_t>(platform::Clock::now()); }

// Each test starts from the fixture's store with the two settings below. A test that needs one of
// them absent must remove it itself, as the expression-free and backend tests do.
class TVChannelTest : public app::core::test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Group 1 captures the segment between "/live/" and "/index.m3u8": for a live address
        // ending "/live/ch1/index.m3u8" it is "ch1".
        ASSERT_TRUE(DBCache::setValue(Value("/live/([^/]+)/index\\.m3u8"), "m3u8_regexp"));
        // The probe address is the live address with its matched part replaced by this format and
        // {$1} filled from the capture. The channel below therefore probes "/probe?ch=ch1" on its
        // own server.
        ASSERT_TRUE(DBCache::setValue(Value("/probe?ch={$1}"), "live_time_format"));
    }
    // Points the channel's live address at the given loopback server, so its probe reaches that
    // server's "/probe" route.
    TVChannelRef channelOn(const HttpTestServer& server) {
        return TVChannel::initWithDictionary(
            json(R"({"channelId":"1","name":"综合","liveUrl":")" + server.url("/live/ch1/index.m3u8") + R"("})"));
    }
};

// Each body is served to a fresh channel. The head, or the fallback window, is checked; then a
// second call must send no request.
TEST_F(TVChannelTest, ProbeBodiesGiveTheLiveHeadOrNowLessTenMinutes) {
    struct Case {
        const char* body;
        std::optional<int64_t> head;  // none: now - 600
    };
    // A thirteen-digit value loses its last three digits: 1700000050999 gives 1700000050, cut
    // rather than rounded. A ten-digit value is kept as it is. Spaces, tabs and a CR around the
    // key and colon are allowed. A value that is not all digits falls back. A bad line does not
    // stop a later good line from being used.
    const Case cases[] = {
        {"live_head_ms:1700000000123\n", 1700000000},
        {"live_head_ms:1700000000", 1700000000},
        {"server:edge\n  live_head_ms \t:  1700000050999 \r\n", 1700000050},
        {"live_head_ms:17:00\n", std::nullopt},
        {"live_head_ms:soon\n", std::nullopt},
        {"head:1700000000\n", std::nullopt},
        {"", std::nullopt},
        {"live_head_ms:17:00\nlive_head_ms:1700000100\n", 1700000100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A new server per case keeps requestCount at zero at the start of each case.
        HttpTestServer server;
        server.route("/probe", TestResponse::text(c.body));
        TVChannelRef channel = channelOn(server);
        // liveTime reads the clock itself, so the fallback is bracketed by readings taken before
        // and after the call rather than compared with one value.
        const int64_t before = nowSeconds();
        const int64_t live = channel->liveTime();
        const int64_t after = nowSeconds();
        if (c.head) {
            EXPECT_EQ(live, *c.head);
        } else {
            EXPECT_GE(live, before - 600);
            EXPECT_LE(live, after - 600);
        }
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.requests()[0].target, "/probe?ch=ch1") << "the live address less its match, then the format";
        (void)channel->liveTime();
        // The second liveTime call above must be answered from what the first probe stored.
        EXPECT_EQ(server.requestCount(), 1u) << "a channel probes once";
    }
}

// The head is served as now, so the stored offset comes out at or next to zero. The test checks
// that such an offset still counts as probed and is not probed again.
TEST_F(TVChannelTest, AnOffsetOfZeroIsNotProbedAgain) {
    // Starts a few seconds ahead and is reset just before the probe. The handler reads it only
    // when the request arrives, so it serves the reset value.
    std::atomic<int64_t> head{nowSeconds() + 5};
    HttpTestServer server;
    server.route("/probe", [&](const tvapp::test::TestRequest&) {
        return TestResponse::text("live_head_ms:" + std::to_string(head.load()));
    });
    TVChannelRef channel = channelOn(server);
    head = nowSeconds();
    (void)channel->liveTime();
    (void)channel->liveTime();
    // probed() reports that the one probe has run, whatever offset it stored.
    EXPECT_TRUE(channel->probed());
    EXPECT_EQ(server.requestCount(), 1u);
}

// The probe holds the main thread: the setting bounds it whole, also against a host that sends
// a byte now and then and so is never silent for the setting. The silent case's setting is
// longer than the default (3 s), so the wait shows that the setting is what bounds it; the
// upper bounds leave a busy machine seconds, far below the trickle's 25 s or a request's
// default 10 s.
TEST_F(TVChannelTest, ASilentOrTricklingProbeHostAnswersNowLessTenMinutesWithinTheTimeOut) {
    // The valid head lies past sixty spaces of padding. A probe that waited for the whole drip
    // would return 1700000000 instead of the fallback, so the now-less-600 checks show the read
    // was cut off.
    TestResponse trickle = TestResponse::text("server:edge\n" + std::string(60, ' ') + "live_head_ms:1700000000\n");
    trickle.fault = TestResponse::Fault::SlowDrip;
    trickle.dripDelayMs = 300;  // about 25 s for the whole reply
    const struct {
        const char* name;
        // Seconds; written to user defaults under kLiveHeadProbeTimeOutKey before each case's
        // channel probes.
        double timeOut;
        TestResponse reply;
    } cases[] = {
        {"silent", 4.0, TestResponse::withFault(TestResponse::Fault::NoReply)},
        {"trickling", 1.0, trickle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::UserDefaults::standardUserDefaults()->setObject(app::live::kLiveHeadProbeTimeOutKey,
                                                                  Value(c.timeOut));
        HttpTestServer server;
        server.route("/probe", c.reply);
        TVChannelRef channel = channelOn(server);
        const int64_t before = nowSeconds();
        const auto started = std::chrono::steady_clock::now();
        const int64_t live = channel->liveTime();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        // A wait of at least the setting less 50 ms shows that the probe did not end before its
        // time-out.
        EXPECT_GE(took.count(), c.timeOut - 0.05);
        EXPECT_LT(took.count(), c.timeOut + 5.0);
        EXPECT_GE(live, before - 600);
        EXPECT_LE(live, nowSeconds() - 600);
        // The fallback is kept as an offset of -600 seconds from now, matching the live time
        // checked above.
        EXPECT_EQ(channel->liveTimeOffset(), -600);
    }
}

// Removing m3u8_regexp alone is enough for liveTime to fall back to now less 600 without any
// request. This holds even though live_time_format is still set and the server is up.
TEST_F(TVChannelTest, WithoutAnExpressionNothingIsProbed) {
    ASSERT_TRUE(DBCache::removeForKey("m3u8_regexp"));
    HttpTestServer server;
    TVChannelRef channel = channelOn(server);
    const int64_t before = nowSeconds();
    EXPECT_GE(channel->liveTime(), before - 600);
    EXPECT_EQ(server.requestCount(), 0u);
}

// getVideoURL only builds an address; the host "h" is never contacted. With the format below, the
// matched "/live/ch1/index.m3u8" is replaced, {$1} becomes "ch1", and the guide's start and end
// times fill their placeholders.
TEST_F(TVChannelTest, TimeShiftAddressesFollowTheServerParameters) {
    TVChannelRef channel =
        TVChannel::initWithDictionary(json(R"({"channelId":"7","liveUrl":"http://h/live/ch1/index.m3u8"})"));
    TVEpg epg;
    epg.setChannelId("7");
    epg.setStartTime(1700000000);
    epg.setEndTime(1700003600);
    ASSERT_TRUE(DBCache::setValue(Value("/ts/{$1}/{starttime}-{endtime}.m3u8"), "m3u8_format"));
    auto url = channel->getVideoURL(epg);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "http://h/ts/ch1/1700000000-1700003600.m3u8");

    // {channelid} takes the channel's id "7", and {timeinterval} comes from m3u8_slice_duration.
    // The expected values show that a stored 4 and a missing setting both give 10, while 30 is
    // used as stored.
    ASSERT_TRUE(DBCache::setValue(Value("/ts/{channelid}?i={timeinterval}"), "m3u8_format"));
    struct Slice {
        std::optional<int> seconds;
        const char* interval;
    };
    for (const Slice& s : {Slice{4, "10"}, Slice{std::nullopt, "10"}, Slice{30, "30"}}) {
        if (s.seconds) ASSERT_TRUE(DBCache::setInt(*s.seconds, "m3u8_slice_duration"));
        else ASSERT_TRUE(DBCache::removeForKey("m3u8_slice_duration"));
        url = channel->getVideoURL(epg);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), std::string("http://h/ts/7?i=") + s.interval);
    }

    // The expression is read on each call, so this change reaches the same channel without
    // re-creating it.
    ASSERT_TRUE(DBCache::setValue(Value("/live/(["), "m3u8_regexp"));
    EXPECT_FALSE(channel->getVideoURL(epg)) << "an expression that does not compile makes no address";
    // Restoring the expression limits the last check to the missing format.
    ASSERT_TRUE(DBCache::setValue(Value("/live/([^/]+)/index\\.m3u8"), "m3u8_regexp"));
    ASSERT_TRUE(DBCache::removeForKey("m3u8_format"));
    EXPECT_FALSE(channel->getVideoURL(epg)) << "no format, no address";
}

// Only dictionary entries of "list" become channels, so 5 and "x" are skipped, and a numeric
// channelId comes back as the string "1". The params are written to the store. serverTime is sent
// 100 s ahead of the local clock, so serverTime() reports about 100, the server's lead rather than
// the raw value.
TEST_F(TVChannelTest, ChannelListRepliesStoreParametersAndSkipWhatIsNotAChannel) {
    const double before = platform::Clock::now();
    auto channels = TVChannel::parseChannels(json(R"({
        "list": [{"channelId": 1, "name": "综合", "icon": null, "liveUrl": "http://h/live/a/index.m3u8",
                  "epgApi": "http://h/epg?c={channelid}&t={timestamp}", "liveEpgName": "新闻"}, 5, "x"],
        "params": {"m3u8_slice_duration": 6, "m3u8_format": "/ts/{$1}"},
        "serverTime": )" + std::to_string(static_cast<long long>(before) + 100) +
                                                  "}"));
    ASSERT_TRUE(channels);
    ASSERT_EQ(channels->size(), 1u);
    const TVChannel& c = *channels->front();
    EXPECT_EQ(c.channelId(), "1");
    EXPECT_EQ(c.name(), "综合");
    EXPECT_FALSE(c.icon()) << "null is absent";
    EXPECT_EQ(c.liveEpgName(), "新闻");
    EXPECT_EQ(DBCache::intForKey("m3u8_slice_duration"), 6);
    EXPECT_EQ(TVChannel::m3u8Format(), "/ts/{$1}");
    EXPECT_NEAR(TVChannel::serverTime(), 100, 2);

    // An empty "list" gives an empty list, not nothing.
    auto again = TVChannel::parseChannels(json(R"({"list": []})"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());
    EXPECT_EQ(TVChannel::m3u8Format(), "/ts/{$1}") << "a reply without params keeps the stored ones";

    // Each of these gives nothing: a "list" that is an object, a reply without "list", a top-level
    // array, and null.
    for (const char* bad : {R"({"list": {"a": 1}})", R"({"params": {}})", R"([1, 2])", "null"})
        EXPECT_FALSE(TVChannel::parseChannels(json(bad))) << bad;
}

// Success receives an optional list and failure an error. A reply that is not JSON and a 500
// status both reach success with no list; only the unreachable port reaches failure.
TEST_F(TVChannelTest, LoadingTheListReachesSuccessOrFailure) {
    HttpTestServer server;
    server.route("/channels",
                 TestResponse::text(R"({"list":[{"channelId":"1","name":"A"},{"channelId":"2","name":"B"}]})", 200,
                                    "application/json"));
    server.route("/broken", TestResponse::text("<html>busy</html>", 200, "text/html"));
    server.route("/error", TestResponse::text(R"({"list":[]})", 500, "application/json"));
    struct Case {
        std::string address;
        int channels;  // -1: none; -2: failure
    };
    const Case cases[] = {{server.url("/channels"), 2},
                          {server.url("/broken"), -1},
                          {server.url("/error"), -1},
                          {"http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/channels", -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Both callbacks set done, so the pump below stops whichever of them runs.
        bool done = false;
        int got = 0;
        // The returned request is held in scope while the loop is pumped.
        auto request = TVChannel::loadChannelsByUrl(
            c.address,
            [&](const std::optional<app::live::TVChannelList>& list) {
                got = list ? static_cast<int>(list->size()) : -1;
                done = true;
            },
            [&](const platform::ErrorRef& error) {
                EXPECT_FALSE(error) << "failure carries no error object";
                got = -2;
                done = true;
            });
        // pumpUntil returns false if done is still unset after 10 s.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return done; }, 10)) << "no answer within 10 s";
        EXPECT_EQ(got, c.channels);
    }
}

// Both settings are removed, so any expression seen afterwards can only come from the list's
// params. The short time-out keeps the silent channel's probe quick.
TEST_F(TVChannelTest, TheFixtureBackendServesChannelsHeadsAndTimeShiftAddresses) {
    ASSERT_TRUE(DBCache::removeForKey("m3u8_regexp"));
    ASSERT_TRUE(DBCache::removeForKey("live_time_format"));
    platform::UserDefaults::standardUserDefaults()->setObject(app::live::kLiveHeadProbeTimeOutKey, Value(0.5));
    tvapp::test::FixtureBackendProcess backend;
    std::optional<app::live::TVChannelList> channels;
    bool done = false;
    auto request = TVChannel::loadChannelsByUrl(
        backend.apiBase() + "/mod/live/",
        [&](const std::optional<app::live::TVChannelList>& list) {
            channels = list;
            done = true;
        },
        [&](const platform::ErrorRef&) { done = true; });
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return done; }, 10)) << "no channel list within 10 s";
    ASSERT_TRUE(channels);
    ASSERT_EQ(channels->size(), 3u);
    EXPECT_TRUE(TVChannel::m3u8Regexp()) << "the list's parameters are stored";
    // The fixture backend runs on this machine, so its server time sits within seconds of the
    // local clock.
    EXPECT_NEAR(TVChannel::serverTime(), 0, 5);

    (void)backend.control("/_fixture/live/head?s=1700000000");
    // The head is set on the backend before channel 0's first liveTime. Each channel probes only
    // once and would keep an earlier answer.
    EXPECT_EQ((*channels)[0]->liveTime(), 1700000000);
    const int64_t before = nowSeconds();
    // Channel 2's second liveTime, on the next line, comes from the stored fallback offset, so
    // both calls fall in the now-less-600 window.
    EXPECT_GE((*channels)[2]->liveTime(), before - 600) << "the silent channel's probe times out";
    EXPECT_LE((*channels)[2]->liveTime(), nowSeconds() - 600);

    // The guide has no channel id; the address comes from channel 1's own live address and the
    // format from the list's params.
    TVEpg epg;
    epg.setStartTime(1700000000);
    epg.setEndTime(1700001800);
    auto url = (*channels)[1]->getVideoURL(epg);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), backend.apiBase() + "/mod/live/ts/yingshi/1700000000-1700001800.m3u8");
}

}  // namespace
