// The libmpv session against the fixture backend's streams: events reach the main loop in
// order, pictures render, and sessions started, sought, stopped or let go while loading leave
// no thread of libmpv behind.
#include "platform/media/MpvSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "tests/platform/media/StreamFixture.h"
#include "tests/support/RunLoopPump.h"

namespace {

using platform::media::MpvSession;
using Kind = MpvSession::Event::Kind;

class MpvSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { backend_ = tvapp::test::startStreamBackend().release(); }
    static void TearDownTestSuite() {
        delete backend_;
        backend_ = nullptr;
    }
    static std::string videoUrl(const std::string& name) {
        return "http://127.0.0.1:" + std::to_string(backend_->port()) + "/video/" + name + ".mp4";
    }

    static tools::fixture::FixtureBackend* backend_;
};

tools::fixture::FixtureBackend* MpvSessionTest::backend_ = nullptr;

// What one session said, in order.
struct Heard {
    std::vector<MpvSession::Event> events;
    size_t count(Kind kind) const {
        size_t n = 0;
        for (const auto& e : events) n += e.kind == kind;
        return n;
    }
    std::optional<MpvSession::EndReason> end() const {
        for (const auto& e : events)
            if (e.kind == Kind::Ended) return e.reason;
        return std::nullopt;
    }
};

TEST_F(MpvSessionTest, StartSeekStopAndLettingGoWhileLoadingLeaveNoThreadTwentyTimesOver) {
    const std::string url = videoUrl("session");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        {
            auto loading = MpvSession::create({}, [](const MpvSession::Event&) {});
            ASSERT_TRUE(loading);
            loading->load(url);
            tvapp::test::pumpPending();
        }
        Heard heard;
        std::vector<uint8_t> pixels(size_t{160} * 90 * 4);
        std::unique_ptr<MpvSession> session;
        // A busy machine (or ThreadSanitizer) may decode nothing for seconds: no giving up here.
        session = MpvSession::create({.networkTimeoutSeconds = 60}, [&](const MpvSession::Event& e) {
            heard.events.push_back(e);
            if (e.kind == Kind::FrameReady) session->render(pixels.data(), 160, 90, size_t{160} * 4);
        });
        ASSERT_TRUE(session);
        session->load(url);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return heard.count(Kind::Restarted) == 1; }));
        session->seek(2);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return heard.count(Kind::Restarted) == 2; }));
        session->stop();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return heard.count(Kind::Ended) == 1; }));
        EXPECT_EQ(heard.end(), MpvSession::EndReason::Stopped);
        EXPECT_GT(heard.count(Kind::FrameReady), 0u);
        EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b > 64; }))
            << "a picture, not black";
    }
    EXPECT_TRUE(tvapp::test::pumpUntil([] { return tvapp::test::mpvThreadCount() == 0; }))
        << tvapp::test::mpvThreadCount() << " threads of libmpv left";
}

}  // namespace
