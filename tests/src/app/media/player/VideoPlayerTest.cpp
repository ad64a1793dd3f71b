// The video players over the scripted movie backend: source types, the states the movie
// player's events lead to, the loading view and its 15 s note on the virtual clock, quitting
// once, and the video-on-demand player's address choice, history row, resume and stored
// position on a real SQLite store.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/MPMoviePlayerController.h"
#include "platform/ui/Perform.h"
#include "platform/ui/ScriptedMoviePlayback.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIWindow.h"
#include "src/app/media/Media.h"
#include "src/app/media/player/PlayerLoadingView.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/app/media/player/VodPlayerController.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/support/VirtualClock.h"

namespace {

using app::media::Media;
using app::media::MediaRef;
using app::media::PlayerLoadingView;
using app::media::VideoPlayerController;
using app::media::VodPlayerController;
using namespace platform::ui;

// Group name under which listItem adds every row, so counts and indexes read back from this group
// only see rows made by these tests.
constexpr const char* kListGroup = "fedcba9876543210fedcba9876543210";

// Deferred work, such as the dismissal a quit asks for, runs only when the current run loop is
// drained. Tests drain twice where handling one event may queue more work that must also finish
// before the checks.
void turn() { platform::RunLoop::current().drain(); }

// Counts the "dismiss" entries in the transition log (each bool adds 0 or 1). The log is cleared
// in SetUp and before each case, so the count covers one presentation.
int dismissals() {
    int n = 0;
    for (const auto& t : UIViewController::transitionLog()) n += t.kind == "dismiss";
    return n;
}

// Each test gets a virtual clock, fresh application and localized-string state, an empty
// transition log, a scripted movie playback and a root controller shown in a window.
class VideoPlayerTest : public app::core::test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // The virtual clock is made before any screen is presented, so timers the screen
        // schedules, such as the 15 s note, fire only when the test calls advance().
        clock_ = std::make_unique<tvapp::test::VirtualClock>();
        UIApplication::sharedApplication()->resetForTesting();
        UIViewController::clearTransitionLogForTesting();
        LocalizedStrings::resetForTesting();
        // Movie players made while script_ lives are recorded by it: latest() is the newest,
        // players() lists all of them, and its becomePlayable, stall, finish and setPosition calls
        // post events to the latest player.
        script_ = std::make_unique<ScriptedMoviePlayback>();
        root_ = UIViewController::create();
        window_ = Automation::showRootViewController(root_);
    }
    // Drains first so dismissals queued by the last quit complete while the window and root still
    // exist, then releases in reverse order of SetUp.
    void TearDown() override {
        turn();
        window_.reset();
        root_.reset();
        script_.reset();
        clock_.reset();
        UIViewController::clearTransitionLogForTesting();
        StoreFixture::TearDown();
    }

    // Presents the screen as the callers do and records its states.
    template <class C>
    std::shared_ptr<C> present(std::shared_ptr<C> controller) {
        states_.clear();
        // Records only notifications where prior is false, once per change, in order. For a screen
        // that opens and then becomes playable, states_ ends as {1, 2}.
        controller->addStateObserver([this](bool prior, int, int state) {
            if (!prior) states_.push_back(state);
        });
        // Presented animated, the way the app's screens present players.
        root_->presentViewController(controller, true);
        return controller;
    }
    std::shared_ptr<VideoPlayerController> presentURL(std::string_view address) {
        return present(VideoPlayerController::createWithURLString(address));
    }
    // A row of the list group with the item's fields; answers the record as a list reads it.
    MediaRef listItem(const std::string& itemJSON) {
        // Parses the item, checks it is a dictionary and that exactly one row was added, then
        // reads back the last row of the group. With three rows in the group, count is 3 and index
        // 2 is the newest.
        platform::Value item = common::json::deserializing::objectFromJSONString(itemJSON);
        EXPECT_TRUE(item.isDictionary()) << itemJSON;
        EXPECT_EQ(Media::addMedias(platform::Array::of({item}), kListGroup), 1) << itemJSON;
        const int count = Media::getMediaCount(kListGroup);
        return Media::getMediaAtIndex(count - 1, kListGroup);
    }
    std::shared_ptr<VodPlayerController> presentVod(const MediaRef& media) {
        auto vod = VodPlayerController::create();
        vod->setMedia(media);
        return present(vod);
    }
    // Reads the data3 column of the history row straight from the media table, which is where the
    // played time is stored.
    double storedPlayedTime(int historyId) {
        return raw().doubleForQuery("SELECT data3 FROM media WHERE id=?", historyId);
    }
    // A touch that begins on the view and never ends.
    void touchDown(const std::shared_ptr<UIView>& view) {
        // The point (5, 5) in the view's own coordinates is converted to window coordinates
        // (nullptr target). Only touchesBegan is sent, so anything that happens must be triggered
        // on touch-down.
        auto touch = UITouch::create(view, window_, view->convertPointToView(CGPointMake(5, 5), nullptr));
        UIEvent event({touch});
        view->touchesBegan({touch}, &event);
    }

    std::unique_ptr<tvapp::test::VirtualClock> clock_;
    std::unique_ptr<ScriptedMoviePlayback> script_;
    UIViewControllerRef root_;
    std::shared_ptr<UIWindow> window_;
    std::vector<int> states_;
};

// ---- the player for an address ----

TEST_F(VideoPlayerTest, TheAddressDecidesTheSourceTypeAndAnEmptyOneQuits) {
    struct Case {
        const char* address;
        MPMovieSourceType type;
    };
    // An m3u8 suffix gives streaming whatever its case; an mp4 path with a query string gives a
    // file; a file scheme with a .mov path gives unknown.
    const Case cases[] = {
        {"http://tv.example/live/a.m3u8", MPMovieSourceTypeStreaming},
        {"http://tv.example/live/A.M3U8", MPMovieSourceTypeStreaming},
        {"http://tv.example/vod/v.mp4?k=1", MPMovieSourceTypeFile},
        {"file:///data/reports/v.mov", MPMovieSourceTypeUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto screen = presentURL(c.address);
        auto player = screen->player();
        ASSERT_TRUE(player);
        EXPECT_EQ(player, script_->latest());
        EXPECT_EQ(player->contentURL(), c.address);
        EXPECT_EQ(player->movieSourceType(), c.type);
        EXPECT_EQ(player->controlStyle(), MPMovieControlStyleFullscreen);
        EXPECT_TRUE(player->shouldAutoplay());
        EXPECT_EQ(player->scalingMode(), MPMovieScalingModeAspectFit);
        EXPECT_TRUE(player->isFullscreen());
        EXPECT_FALSE(player->fullscreenAnimated());
        // Presenting only prepares and then starts the movie, in that order; nothing else is sent
        // to it.
        EXPECT_EQ(player->commands(), (std::vector<std::string>{"prepareToPlay", "play"}));
        EXPECT_EQ(screen->playerState(), VideoPlayerController::kOpening);
        const auto& subviews = screen->view()->subviews();
        // The movie view must be subview 0 so the spinner and the loading view are drawn above it.
        ASSERT_EQ(subviews.size(), 3u);
        EXPECT_EQ(subviews[0], player->view()) << "the movie lies below the spinner";
        EXPECT_EQ(subviews[1], screen->indicator());
        EXPECT_EQ(subviews[2], screen->loadingView());
        EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
        // The drain lets the dismissal finish before the next case presents on the same root.
        screen->quit();
        turn();
    }

    // An empty or unparsable address makes no movie player and quits at once. The screen still
    // stays presented until the next drain, is then dismissed exactly once, and the status bar is
    // shown again in black opaque.
    for (const char* address : {"", "http://[broken"}) {
        SCOPED_TRACE(address);
        const size_t playersBefore = script_->players().size();
        UIViewController::clearTransitionLogForTesting();
        auto screen = presentURL(address);
        EXPECT_FALSE(screen->player());
        EXPECT_EQ(script_->players().size(), playersBefore) << "a movie player was made";
        EXPECT_EQ(screen->playerState(), VideoPlayerController::kQuit);
        EXPECT_EQ(root_->presentedViewController(), screen) << "the presentation completes first";
        turn();
        EXPECT_FALSE(root_->presentedViewController());
        EXPECT_EQ(dismissals(), 1);
        EXPECT_FALSE(UIApplication::sharedApplication()->isStatusBarHidden());
        EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), UIStatusBarStyleBlackOpaque);
    }
}

// One action on the scripted playback or the screen, then the expected state, whether the spinner
// animates, whether the loading view exists, and the total number of dismissals after two drains.
struct Step {
    const char* what;
    std::function<void(ScriptedMoviePlayback&, VideoPlayerController&)> act;
    int state;
    bool spinning;
    bool loadingView;
    int dismissals;
};

// Makes the latest scripted movie playable; the screen has no role in this step.
void play(ScriptedMoviePlayback& s, VideoPlayerController&) { s.becomePlayable(); }

TEST_F(VideoPlayerTest, EventSequencesDriveTheStateSpinnerLoadingViewAndDismissal) {
    using V = VideoPlayerController;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> states;  // every state taken, in order
        // Number of stop commands the player has received when the steps are done, before the
        // test's own quit.
        size_t stops;
    };
    const auto stall = [](ScriptedMoviePlayback& s, V&) { s.stall(); };
    const auto playback = [](MPMoviePlaybackState st) {
        return [st](ScriptedMoviePlayback& s, V&) { s.setPlaybackState(st); };
    };
    const auto finish = [](MPMovieFinishReason r) { return [r](ScriptedMoviePlayback& s, V&) { s.finish(r); }; };
    const auto back = [this](ScriptedMoviePlayback&, V& v) { touchDown(v.loadingView()->backButton()); };
    // The observer fires on every playback-state report, even an unchanged state. In the third
    // case, paused gives 3, interrupted gives 3 again, seeking gives 2, and stopped records
    // nothing, hence {1, 2, 3, 3, 2}. In the error case the state stays at opening with the
    // loading view kept, and only Back quits (6); a playable event after that is ignored.
    const Case cases[] = {
        {"playable", {{"playable", play, V::kPlaying, false, false, 0}}, {1, 2}, 0},
        {"stalled, then playable",
         {{"stalled", stall, V::kStalled, true, false, 0}, {"playable", play, V::kPlaying, false, false, 0}},
         {1, 4, 2},
         0},
        {"paused, interrupted, playing, stopped",
         {{"playable", play, V::kPlaying, false, false, 0},
          {"paused", playback(MPMoviePlaybackStatePaused), V::kPaused, false, false, 0},
          {"interrupted", playback(MPMoviePlaybackStateInterrupted), V::kPaused, false, false, 0},
          {"seeking", playback(MPMoviePlaybackStateSeekingForward), V::kPlaying, false, false, 0},
          {"stopped", playback(MPMoviePlaybackStateStopped), V::kPlaying, false, false, 0}},
         {1, 2, 3, 3, 2},
         0},
        {"an error before playable keeps the loading view until Back",
         {{"error", finish(MPMovieFinishReasonPlaybackError), V::kOpening, false, true, 0},
          {"Back", back, V::kQuit, false, true, 1},
          {"playable after quit", play, V::kQuit, false, true, 1}},
         {1, 6},
         1},
        {"finish after playable",
         {{"playable", play, V::kPlaying, false, false, 0},
          {"ended", finish(MPMovieFinishReasonPlaybackEnded), V::kQuit, false, false, 1}},
         {1, 2, 5, 6},
         1},
        {"Done after playable",
         {{"playable", play, V::kPlaying, false, false, 0},
          {"Done",
           [](ScriptedMoviePlayback&, V& v) {
               // Sends the touch-up-inside action of the movie player's Done button, as a tap on
               // it would.
               v.player()->doneButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
           },
           V::kQuit, false, false, 1}},
         {1, 2, 5, 6},
         1},
        {"Back, then finish",
         {{"Back", back, V::kQuit, false, true, 1},
          {"error", finish(MPMovieFinishReasonPlaybackError), V::kQuit, false, true, 1}},
         {1, 6},
         1},
    };
    // Each case runs both with stop posting a did-finish and with stop posting nothing, so
    // quitting must not depend on that notification. The final checks require one dismissal and
    // one stop in both modes.
    for (bool stopFinishes : {true, false}) {
        script_->setStopPostsDidFinish(stopFinishes);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (stopFinishes ? " (stop finishes)" : " (stop posts nothing)"));
            UIViewController::clearTransitionLogForTesting();
            auto screen = presentURL("http://tv.example/live/a.m3u8");
            auto player = screen->player();
            for (const Step& step : c.steps) {
                SCOPED_TRACE(step.what);
                step.act(*script_, *screen);
                // Two drains let work queued while handling the event, such as a dismissal, also
                // run before the checks.
                turn();
                turn();
                EXPECT_EQ(screen->playerState(), step.state);
                EXPECT_EQ(screen->indicator()->isAnimating(), step.spinning);
                EXPECT_EQ(screen->loadingView() != nullptr, step.loadingView);
                EXPECT_EQ(dismissals(), step.dismissals);
            }
            EXPECT_EQ(states_, c.states);
            EXPECT_EQ(player->countOf("stop"), c.stops);
            // Quits only if the steps have not already quit. The totals of exactly one dismissal
            // and one stop that follow show that a second quit path does not repeat them.
            if (screen->playerState() != V::kQuit) screen->quit();
            turn();
            turn();
            EXPECT_EQ(dismissals(), 1) << "dismissed once";
            EXPECT_EQ(player->countOf("stop"), 1u);
        }
    }
}

TEST_F(VideoPlayerTest, TheBackButtonActsOnTouchDown) {
    auto screen = presentURL("http://tv.example/live/a.m3u8");
    auto loading = screen->loadingView();
    ASSERT_TRUE(loading);
    const auto button = loading->backButton();
    // The Back button sits at (24, 24) and has no touch-up-inside action, so touchDown alone must
    // quit and dismiss.
    EXPECT_EQ(button->frame().origin, CGPointMake(24, 24));
    EXPECT_EQ(button->currentTitle(), "Back");
    EXPECT_TRUE(button->actionsForControlEvents(UIControlEventTouchUpInside).empty());
    touchDown(button);
    EXPECT_EQ(screen->playerState(), VideoPlayerController::kQuit);
    EXPECT_EQ(dismissals(), 1);
}

TEST_F(VideoPlayerTest, TheLoadingNoteTurnsSlowAtFifteenSecondsOnlyWhileLoading) {
    const std::string slow = "The internet is slow, please wait...";
    {
        auto screen = presentURL("http://tv.example/live/a.m3u8");
        auto label = screen->loadingView()->label();
        // At 14.9 s the note still reads "Loading..." and its label is 140 by 24.
        clock_->advance(14.9);
        EXPECT_EQ(label->text(), "Loading...");
        screen->loadingView()->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(label->frame().size.width, 140) << "a short note is 140 wide";
        EXPECT_DOUBLE_EQ(label->frame().size.height, 24);
        // The extra 0.1 s reaches exactly 15 s, which switches the note to the slow text.
        clock_->advance(0.1);
        EXPECT_EQ(label->text(), slow);
        screen->loadingView()->layoutIfNeeded();
        const CGRect bounds = screen->loadingView()->bounds();
        // Once laid out, the long note sits at two thirds of the height, centred across the width,
        // and the spinner is 12 + 10 points to its left. For bounds 480 wide and a label 200 wide,
        // the label x is 140 and the spinner x is 118.
        EXPECT_DOUBLE_EQ(label->frame().origin.y, 2 * bounds.size.height / 3);
        EXPECT_GT(label->frame().size.width, 140) << "a long note is as wide as its text";
        EXPECT_DOUBLE_EQ(label->frame().origin.x, (bounds.size.width - label->frame().size.width) / 2);
        EXPECT_DOUBLE_EQ(screen->loadingView()->indicator()->frame().origin.x, label->frame().origin.x - 12 - 10)
            << "the spinner sits just left of the note";
        screen->quit();
        turn();
    }
    {
        // Becoming playable at 10 s removes the loading view. Another 10 s passes 15 s in total
        // but leaves the label's text unchanged, so the slow-note timer has no effect after that.
        auto screen = presentURL("http://tv.example/live/a.m3u8");
        auto label = screen->loadingView()->label();
        clock_->advance(10);
        script_->becomePlayable();
        turn();
        EXPECT_FALSE(screen->loadingView());
        clock_->advance(10);
        EXPECT_EQ(label->text(), "Loading...");
        screen->quit();
        turn();
    }
    {
        // Quitting at 5 s must leave no perform targeting VideoPlayerController pending. Advancing
        // past 15 s then changes neither the text nor the state, and adds no pending perform.
        auto screen = presentURL("http://tv.example/live/a.m3u8");
        auto label = screen->loadingView()->label();
        clock_->advance(5);
        screen->quit();
        const size_t pendingBefore = pendingPerforms().size();
        for (const auto& p : pendingPerforms()) EXPECT_NE(p.target, "VideoPlayerController") << "perform left pending";
        clock_->advance(15);
        turn();
        EXPECT_EQ(label->text(), "Loading...");
        EXPECT_EQ(screen->playerState(), VideoPlayerController::kQuit);
        EXPECT_LE(pendingPerforms().size(), pendingBefore);
    }
}

// ---- the video-on-demand player ----

TEST_F(VideoPlayerTest, TheItemsAddressIsChosenAndEscapedOnce) {
    struct Case {
        const char* item;
        const char* played;
    };
    // An m3u8 address is used when its scheme is http or https in any case (HTTP counts). An empty
    // m3u8, or one with another scheme such as rtmp, falls back to mp4. A space becomes %20 and an
    // existing %20 is kept as it is. Non-ASCII text is percent-encoded as UTF-8 bytes, and a %
    // that does not begin an escape becomes %25.
    const Case cases[] = {
        {R"({"sid":"a1","m3u8":"HTTP://tv.example/a.m3u8","mp4":"http://tv.example/a.mp4"})",
         "HTTP://tv.example/a.m3u8"},
        {R"({"sid":"a2","m3u8":"https://tv.example/s.m3u8","mp4":"http://tv.example/s.mp4"})",
         "https://tv.example/s.m3u8"},
        {R"({"sid":"a3","m3u8":"","mp4":"http://tv.example/v.mp4"})", "http://tv.example/v.mp4"},
        {R"({"sid":"a4","m3u8":"rtmp://tv.example/r.m3u8","mp4":"http://tv.example/r.mp4"})",
         "http://tv.example/r.mp4"},
        {R"({"sid":"a5","mp4":"http://tv.example/a b.mp4"})", "http://tv.example/a%20b.mp4"},
        {R"({"sid":"a6","mp4":"http://tv.example/a%20b.mp4"})", "http://tv.example/a%20b.mp4"},
        {R"({"sid":"a7","mp4":"http://tv.example/新闻 100%.mp4"})",
         "http://tv.example/%E6%96%B0%E9%97%BB%20100%25.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        auto vod = presentVod(listItem(c.item));
        ASSERT_TRUE(vod->videoURL());
        EXPECT_EQ(vod->videoURL()->absoluteString(), c.played);
        ASSERT_TRUE(vod->player());
        EXPECT_EQ(vod->player()->contentURL(), c.played);
        vod->quit();
        turn();
    }

    // Neither address: nothing plays and the screen goes.
    auto none = presentVod(listItem(R"({"sid":"a8","title":"no video"})"));
    // With neither address the screen makes no movie player and goes straight to quit.
    EXPECT_FALSE(none->player());
    EXPECT_EQ(none->playerState(), VideoPlayerController::kQuit);
}

TEST_F(VideoPlayerTest, OneHistoryRowPerSidAndNoneWithoutASid) {
    // Opening the same item twice reuses its history row, found by sid, so the history group holds
    // one row.
    const MediaRef item = listItem(R"({"sid":"v1","title":"One","mp4":"http://tv.example/v1.mp4"})");
    for (int open = 0; open < 2; ++open) {
        auto vod = presentVod(item);
        ASSERT_TRUE(vod->record());
        EXPECT_EQ(vod->record()->sid(), "v1");
        vod->quit();
        turn();
    }
    EXPECT_EQ(Media::getMediaCount(app::media::kVideoHistoryGroup), 1);

    // An item without a sid still plays but gets no record, so the history count stays at 1.
    const MediaRef anonymous = listItem(R"({"title":"No sid","mp4":"http://tv.example/x.mp4"})");
    for (int open = 0; open < 2; ++open) {
        auto vod = presentVod(anonymous);
        EXPECT_FALSE(vod->record());
        EXPECT_TRUE(vod->player()) << "it still plays";
        vod->quit();
        turn();
    }
    EXPECT_EQ(Media::getMediaCount(app::media::kVideoHistoryGroup), 1);
}

// A stored position resumes only if it is more than 3 s and more than 2 s remain before the end.
// 3.0 is not past 3; 3.5 resumes; 97.5 leaves 2.5 and resumes; 98 leaves exactly 2 and does not; a
// zero duration never resumes. Each case runs with the duration reported before and after the
// playable event.
TEST_F(VideoPlayerTest, ResumesOnlyPastThreeSecondsWithMoreThanTwoLeftInEitherEventOrder) {
    struct Case {
        float played;
        double duration;
        bool resumes;
    };
    const Case cases[] = {{0, 100, false},    {3.0f, 100, false},  {3.5f, 100, true},
                          {97.5f, 100, true}, {98.0f, 100, false}, {50, 0, false}};
    int n = 0;
    for (bool durationFirst : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "p=" << c.played << " d=" << c.duration
                                            << (durationFirst ? " duration first" : " playable first"));
            // n runs across both event orders, giving sids r0 to r11, so every case has its own
            // item and history row.
            const std::string sid = "r" + std::to_string(n++);
            const MediaRef item = listItem(R"({"sid":")" + sid + R"(","mp4":"http://tv.example/r.mp4"})");
            // The history row is made and given its played time before opening, so the player must
            // pick up this row as its record.
            const MediaRef history = Media::addHistoryVideo(item->mediaId());
            ASSERT_TRUE(history);
            ASSERT_TRUE(Media::setHistoryVideoPlayedTime(c.played, 0, history->mediaId()));

            auto vod = presentVod(item);
            ASSERT_EQ(vod->record()->mediaId(), history->mediaId());
            if (durationFirst) {
                script_->setDuration(c.duration);
                script_->becomePlayable();
            } else {
                script_->becomePlayable();
                script_->setDuration(c.duration);
            }
            turn();
            turn();
            const auto& commands = vod->player()->commands();
            // Keeps the commands from the first one beginning with "seek" to the end; rfind with
            // position 0 is a prefix test. A resume must give exactly one seek to the stored time,
            // formatted as a Value description.
            const std::vector<std::string> seeks(
                std::find_if(commands.begin(), commands.end(),
                             [](const std::string& s) { return s.rfind("seek", 0) == 0; }),
                commands.end());
            if (c.resumes) {
                ASSERT_EQ(seeks.size(), 1u);
                EXPECT_EQ(seeks[0], "seek " + platform::Value(static_cast<double>(c.played)).description());
            } else {
                EXPECT_TRUE(seeks.empty()) << "sought to " << (seeks.empty() ? "" : seeks.front());
            }
            vod->quit();
            turn();
        }
    }
}

// Ended and user-exited finishes store the reached position, with NaN or negative positions stored
// as 0, and bring the row to the top. An error keeps the earlier 50 and leaves the newer row on
// top.
TEST_F(VideoPlayerTest, TheReachedPositionIsStoredAtTheEnd) {
    struct Case {
        const char* name;
        double position;
        MPMovieFinishReason reason;
        double stored;
        bool movesFirst;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"ended at 42.5", 42.5, MPMovieFinishReasonPlaybackEnded, 42.5, true},
        {"ended at NaN", nan, MPMovieFinishReasonPlaybackEnded, 0, true},
        {"ended at -1", -1, MPMovieFinishReasonPlaybackEnded, 0, true},
        {"the viewer left at 42.5", 42.5, MPMovieFinishReasonUserExited, 42.5, true},
        {"an error keeps the resume point", 60, MPMovieFinishReasonPlaybackError, 50, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sid = "f" + std::to_string(n++);
        const MediaRef item = listItem(R"({"sid":")" + sid + R"(","mp4":"http://tv.example/f.mp4"})");
        const MediaRef history = Media::addHistoryVideo(item->mediaId());
        ASSERT_TRUE(Media::setHistoryVideoPlayedTime(50, 0, history->mediaId()));
        // A newer row above it in the history.
        clock_->advance(5);
        // This second row is added 5 s after the item's row, so it lies above it until a finish
        // updates the item.
        const MediaRef other = Media::addHistoryVideo(listItem(R"({"sid":"other)" + sid + R"("})")->mediaId());
        ASSERT_TRUE(other);
        clock_->advance(5);

        auto vod = presentVod(item);
        script_->setDuration(100);
        script_->becomePlayable();
        turn();
        script_->setPosition(c.position);
        script_->finish(c.reason);
        turn();
        turn();
        EXPECT_EQ(vod->playerState(), VideoPlayerController::kQuit);
        EXPECT_FLOAT_EQ(static_cast<float>(storedPlayedTime(history->mediaId())), static_cast<float>(c.stored));
        const MediaRef first = Media::getMediaAtIndex(0, app::media::kVideoHistoryGroup, "data4", false);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->mediaId() == history->mediaId(), c.movesFirst);
        // Moves the clock on so the next case's rows are later than this case's.
        clock_->advance(5);
    }
}

TEST_F(VideoPlayerTest, QuittingAPlayingVideoStoresItsPositionOnceWhateverStopPosts) {
    for (bool stopFinishes : {true, false}) {
        SCOPED_TRACE(stopFinishes ? "stop finishes" : "stop posts nothing");
        script_->setStopPostsDidFinish(stopFinishes);
        // Each pass uses its own sid (q1 or q2) and so its own history row.
        const MediaRef item = listItem(std::string(R"({"sid":"q)") + (stopFinishes ? "1" : "2") +
                                       R"(","mp4":"http://tv.example/q.mp4"})");
        auto vod = presentVod(item);
        script_->becomePlayable();
        turn();
        script_->setPosition(30);
        vod->quit();
        script_->setPosition(31);  // the did-finish of stop comes later and must change nothing
        turn();
        turn();
        // The position moved to 31 after quit, yet 30 is stored. The position is taken at quit,
        // and a did-finish from stop does not overwrite it.
        EXPECT_FLOAT_EQ(static_cast<float>(storedPlayedTime(vod->record()->mediaId())), 30.0f);
        EXPECT_EQ(vod->player()->countOf("stop"), 1u);
    }
}

// Only landscape right autorotates. While loading, the status bar is hidden in black translucent.
TEST_F(VideoPlayerTest, OrientationAndStatusBar) {
    auto screen = presentURL("http://tv.example/live/a.m3u8");
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
    EXPECT_EQ(screen->supportedInterfaceOrientations(), 24u);
    auto app = UIApplication::sharedApplication();
    EXPECT_TRUE(app->isStatusBarHidden());
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyleBlackTranslucent);
    script_->becomePlayable();
    turn();
    EXPECT_FALSE(app->isStatusBarHidden()) << "shown again once playable";
    screen->quit();
    // The opaque style is back right after quit, before any drain.
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyleBlackOpaque);
}

// ---- pictures for a person ----

std::string playerSnapshotPath(const std::string& name) {
    namespace fs = std::filesystem;
    // The folder is found from the running executable's path (/proc/self/exe, so Linux only), two
    // levels up, in snapshots/app-media-player, and is created if missing.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path folder = exe.parent_path().parent_path() / "snapshots" / "app-media-player";
    fs::create_directories(folder);
    return (folder / (name + ".png")).string();
}

// Writes three PNGs for a person to look at: the loading cover, the slow-network note after 15 s,
// and the playing screen. Only that each file was written is checked.
TEST_F(VideoPlayerTest, Snapshots) {
    auto screen = presentURL("http://tv.example/live/a.m3u8");
    ASSERT_TRUE(Snapshot::writePNG(*screen->view(), playerSnapshotPath("player-loading")));
    clock_->advance(15);
    ASSERT_TRUE(Snapshot::writePNG(*screen->view(), playerSnapshotPath("player-slow-network")));
    script_->becomePlayable();
    script_->setPlaybackState(MPMoviePlaybackStatePlaying);
    turn();
    ASSERT_EQ(screen->playerState(), VideoPlayerController::kPlaying);
    ASSERT_TRUE(Snapshot::writePNG(*screen->view(), playerSnapshotPath("player-playing")));
    screen->quit();
}

}  // namespace
