// The libmpv session against the fixture backend's streams: events reach the main loop in
// order, pictures render, and sessions started, sought, stopped or let go while loading leave
// no thread of libmpv behind.
#include "platform/media/MpvSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/foundation/Handle.h"
#include "platform/foundation/LoadedLibrary.h"
#include "platform/foundation/RunLoop.h"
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
        MpvSession::Options options;
        options.networkTimeoutSeconds = 60;
        session = MpvSession::create(options, [&](const MpvSession::Event& e) {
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

// libmpv's built-in scripts (statistics, console, ...) each run a Lua thread from the start on,
// which nothing here can call up: a playing session runs none.
TEST_F(MpvSessionTest, APlayingSessionRunsNoScriptOfLibmpvs) {
    bool restarted = false;
    auto session =
        MpvSession::create({}, [&](const MpvSession::Event& e) { restarted = restarted || e.kind == Kind::Restarted; });
    ASSERT_TRUE(session);
    session->load(videoUrl("session"));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return restarted; }, 60));
    EXPECT_EQ(tvapp::test::threadCountNamed("mpv/lua"), 0);
    session.reset();
    EXPECT_TRUE(MpvSession::waitForTeardowns(30));
}

// A process may end while a player's libmpv is still being taken down: the owner's wait for it
// is bounded, and libmpv, still running, calls nothing of the process's while it exits.
TEST_F(MpvSessionTest, AProcessExitsCleanlyWhileAPlayerIsStillTearingDown) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    platform::ScopeExit restoreStyle([&] { GTEST_FLAG_SET(death_test_style, style); });
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: this one runs other threads
    // The child leaves libmpv running at its exit on purpose: what libmpv holds then (memory,
    // the held teardown thread) is not freed, and is no leak of the process's. Any other
    // sanitizer report still fails it.
    const auto addOption = [](const char* variable, const std::string& option) {
        const char* value = std::getenv(variable);
        const std::string before = value ? value : "";
        ::setenv(variable, (before.empty() ? "" : before + ":").append(option).c_str(), 1);
        return before;
    };
    const std::string asanBefore = addOption("ASAN_OPTIONS", "detect_leaks=0");
    const std::string tsanBefore = addOption("TSAN_OPTIONS", "report_thread_leaks=0");
    platform::ScopeExit restoreOptions([&] {
        ::setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
        ::setenv("TSAN_OPTIONS", tsanBefore.c_str(), 1);
    });
    const std::string url = videoUrl("session");
    EXPECT_EXIT(
        {
            MpvSession::holdTeardownsForTesting(true);
            bool restarted = false;
            auto session = MpvSession::create(
                {}, [&](const MpvSession::Event& e) { restarted = restarted || e.kind == Kind::Restarted; });
            if (!session) std::exit(3);
            session->load(url);
            if (!tvapp::test::pumpUntil([&] { return restarted; }, 60)) std::exit(4);
            session.reset();  // libmpv plays on in the held teardown
            std::exit(MpvSession::waitForTeardowns(0.5) ? 5 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Ends a child process as failed, saying what was not so: the parent shows its standard error.
void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "not so: %s\n", what);
    std::_Exit(1);
}

// libmpv loads on a thread of its own, once for every caller: the main loop turns while it
// loads, then each caller hears, on the main loop, whether it is there; a session started on a
// thread of its own then plays, and where the library is missing none is made. Each case in a
// fresh process, which has not loaded libmpv yet.
TEST_F(MpvSessionTest, TheLibraryLoadsOnAThreadOfItsOwnWhileTheMainLoopTurns) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    platform::ScopeExit restoreStyle([&] { GTEST_FLAG_SET(death_test_style, style); });
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        bool missing;
    };
    const std::string url = videoUrl("session");
    for (const Case c : {Case{"libmpv there", false}, Case{"libmpv missing", true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                platform::LoadedLibrary::refuseLoadsForTesting(c.missing);
                MpvSession::holdLibraryLoadForTesting(true);
                std::vector<bool> heard;
                for (int caller = 0; caller < 2; ++caller)
                    MpvSession::loadLibraryAsync([&heard](bool loaded) { heard.push_back(loaded); });
                bool turned = false;
                platform::RunLoop::main().post([&] { turned = true; });
                require(tvapp::test::pumpUntil([&] { return turned; }), "the main loop turns while libmpv loads");
                require(heard.empty() && MpvSession::library() == MpvSession::Library::Loading,
                        "nobody hears before the load ends");

                MpvSession::holdLibraryLoadForTesting(false);
                require(tvapp::test::pumpUntil([&] { return heard.size() == 2; }), "both callers hear");
                require(heard == std::vector<bool>{!c.missing, !c.missing}, "they hear whether it loaded");
                require(
                    MpvSession::library() == (c.missing ? MpvSession::Library::Missing : MpvSession::Library::Loaded),
                    "the load's outcome stays");
                bool restarted = false;
                std::optional<std::unique_ptr<MpvSession>> started;
                MpvSession::createAsync(
                    {}, [&](const MpvSession::Event& e) { restarted = restarted || e.kind == Kind::Restarted; },
                    [&](std::unique_ptr<MpvSession> session) { started = std::move(session); });
                require(tvapp::test::pumpUntil([&] { return started.has_value(); }), "the start is heard");
                std::unique_ptr<MpvSession> session = std::move(*started);
                require(bool(session) == !c.missing, "a session where libmpv is there, none where it is missing");
                if (session) {
                    session->load(url);
                    require(tvapp::test::pumpUntil([&] { return restarted; }, 60), "the session plays");
                    session.reset();
                    require(MpvSession::waitForTeardowns(30), "the session taken down");
                }
                std::_Exit(0);  // the fixture backend's threads run on: no exit-time leak checks
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
