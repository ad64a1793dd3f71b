// The movie player stand-in: what it keeps, the commands it records, and the notifications its
// backends cause — always on a later turn, in order — with the scripted and the default backend.
#include "platform/ui/MPMoviePlayerController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Automation.h"
#include "platform/ui/MoviePlayerControls.h"
#include "platform/ui/MoviePositionBar.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/ScriptedMoviePlayback.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform::ui;

// Every notification a player posts, as "<short name>" or "finish <reason>".
class Heard {
public:
    // An empty name with the player as object hears every notification this player posts, kept as
    // one line each in arrival order.
    explicit Heard(const std::shared_ptr<MPMoviePlayerController>& player) {
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            "", player, [this](const platform::Notification& n) { lines.push_back(shortName(n)); });
    }
    std::vector<std::string> lines;

private:
    static std::string shortName(const platform::Notification& n) {
        if (n.name == MPMoviePlayerLoadStateDidChangeNotification) return "load";
        if (n.name == MPMoviePlayerPlaybackStateDidChangeNotification) return "playback";
        if (n.name == MPMovieDurationAvailableNotification) return "duration";
        // The reason is printed with Value::description, so it reads as its number; a playback
        // error gives "finish 1".
        if (n.name == MPMoviePlayerPlaybackDidFinishNotification) {
            const platform::Value reason =
                n.userInfo ? n.userInfo->get(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey) : platform::Value();
            return "finish " + reason.description();
        }
        // Any other name is kept as it is.
        return n.name;
    }
    platform::NotificationCenter::Token token_;
};

class MoviePlayerTest : public tvapp::test::UiTest {};

TEST_F(MoviePlayerTest, KeepsItsSettingsAndRecordsCommands) {
    // The script exists before create, so it takes over the new player and latest() returns it.
    ScriptedMoviePlayback script;
    auto player = MPMoviePlayerController::create("http://tv.example/live/1.m3u8");
    EXPECT_EQ(script.latest(), player);
    EXPECT_EQ(player->contentURL(), "http://tv.example/live/1.m3u8");
    ASSERT_TRUE(player->view());
    EXPECT_EQ(player->controlStyle(), MPMovieControlStyleDefault);
    EXPECT_TRUE(player->shouldAutoplay());
    player->setControlStyle(MPMovieControlStyleFullscreen);
    player->setShouldAutoplay(false);
    player->setMovieSourceType(MPMovieSourceTypeStreaming);
    player->setScalingMode(MPMovieScalingModeAspectFill);
    player->setFullscreen(true, false);
    EXPECT_EQ(player->controlStyle(), MPMovieControlStyleFullscreen);
    EXPECT_FALSE(player->shouldAutoplay());
    EXPECT_EQ(player->movieSourceType(), MPMovieSourceTypeStreaming);
    EXPECT_EQ(player->scalingMode(), MPMovieScalingModeAspectFill);
    EXPECT_TRUE(player->isFullscreen());
    EXPECT_FALSE(player->fullscreenAnimated());

    // Off, so stop below only records the command and posts nothing.
    script.setStopPostsDidFinish(false);
    player->prepareToPlay();
    player->play();
    player->setCurrentPlaybackTime(42.5);
    player->pause();
    player->stop();
    // Commands are kept in call order; a seek is recorded as "seek" followed by the time.
    EXPECT_EQ(player->commands(), (std::vector<std::string>{"prepareToPlay", "play", "seek 42.5", "pause", "stop"}));
    EXPECT_EQ(player->countOf("stop"), 1u);
    // The seek also sets the reported playback time.
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 42.5);
}

TEST_F(MoviePlayerTest, ScriptedEventsApplyAtOnceAndAreHeardOnALaterTurnInOrder) {
    ScriptedMoviePlayback script;
    auto player = MPMoviePlayerController::create("file:///tmp/v.mov");
    Heard heard(player);

    // Each script call changes the player's state at once; its notification is only queued.
    script.setDuration(100);
    script.stall();
    script.setPlaybackState(MPMoviePlaybackStatePlaying);
    script.setPosition(12);
    EXPECT_DOUBLE_EQ(player->duration(), 100);
    // stall() leaves the player both playable and stalled, two flags or-ed together.
    EXPECT_EQ(player->loadState(), MPMovieLoadStatePlayable | MPMovieLoadStateStalled);
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStatePlaying);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 12);
    EXPECT_TRUE(heard.lines.empty()) << "heard inside the change";

    turn();
    // One turn delivers the queued notifications in the order the changes happened.
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"duration", "load", "playback"}));
    heard.lines.clear();

    script.finish(MPMovieFinishReasonPlaybackError);
    // Finishing stops playback at once; the playback change and then the finish with reason 1
    // follow on the next turn.
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped);
    turn();
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"playback", "finish 1"}));
}

TEST_F(MoviePlayerTest, StopFinishesOnlyWhenTheSwitchIsOn) {
    // Runs once with the switch on and once off, each time with a fresh script and player.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "stop posts did-finish" : "stop posts nothing");
        ScriptedMoviePlayback script;
        script.setStopPostsDidFinish(on);
        auto player = MPMoviePlayerController::create("http://tv.example/v.mp4");
        Heard heard(player);
        script.becomePlayable();
        script.setPlaybackState(MPMoviePlaybackStatePlaying);
        // Drops the lines from becoming playable so only what stop causes is compared.
        turn();
        heard.lines.clear();
        player->stop();
        turn();
        EXPECT_EQ(heard.lines, on ? (std::vector<std::string>{"playback", "finish 0"}) : std::vector<std::string>{});
    }
}

TEST_F(MoviePlayerTest, AGonePlayerPostsNothing) {
    ScriptedMoviePlayback script;
    auto player = MPMoviePlayerController::create("http://tv.example/v.mp4");
    int heard = 0;
    // A null object listens to every player, but only for load-state changes.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        MPMoviePlayerLoadStateDidChangeNotification, nullptr, [&](const platform::Notification&) { ++heard; });
    script.becomePlayable();
    // Dropping the only reference destroys the player before its queued notification goes out, and
    // the script forgets it.
    player.reset();
    EXPECT_FALSE(script.latest());
    turn();
    // The queued load change is never delivered for the destroyed player.
    EXPECT_EQ(heard, 0);
}

TEST_F(MoviePlayerTest, TheDefaultBackendLogsBecomesPlayableNextTurnAndRunsUntilStopped) {
    // A movie of 3.75 s, under a name that needs escaping in its address.
    const std::string dir = tvapp::test::makeTempDir("movie");
    // The space in the file name appears as %20 in the file URL, so the backend must decode the
    // address to find the file.
    const std::string path = dir + "/clip one.mov";
    std::ifstream movie(tvapp::test::sourceDir() + "/tests/fixtures/movies/raw.mov", std::ios::binary);
    std::ofstream(path, std::ios::binary) << movie.rdbuf();

    struct Case {
        std::string url;
        double duration;
    };
    // Only the readable local file reports a duration of 3.75 s; the stream and the missing file
    // still play but report 0.
    const Case cases[] = {
        {"file://" + dir + "/clip%20one.mov", 3.75},
        {"http://tv.example/live/1.m3u8", 0},
        {"file://" + dir + "/missing.mp4", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        platform::LogCapture log;
        auto player = MPMoviePlayerController::create(c.url);
        Heard heard(player);
        player->prepareToPlay();
        player->play();
        // Right after the commands the load state is still unknown; it turns playable on the first
        // turn.
        EXPECT_EQ(player->loadState(), MPMovieLoadStateUnknown) << "playable inside the command";
        EXPECT_TRUE(log.contains("movie player: would play " + c.url));
        turn();
        EXPECT_TRUE(player->loadState() & MPMovieLoadStatePlayable);
        EXPECT_EQ(player->playbackState(), MPMoviePlaybackStatePlaying);
        EXPECT_DOUBLE_EQ(player->duration(), c.duration);
        // A second turn delivers the notifications that the first turn's changes queued.
        turn();
        std::vector<std::string> expected{"load", "playback"};
        // "duration" comes first, and only when a duration is known.
        if (c.duration > 0) expected.insert(expected.begin(), "duration");
        EXPECT_EQ(heard.lines, expected);
        // An hour passes with nothing more posted, so the default backend never ends playback by
        // itself.
        advance(3600);
        turn();
        EXPECT_EQ(heard.lines, expected) << "it runs on by itself";

        heard.lines.clear();
        player->stop();
        turn();
        EXPECT_EQ(heard.lines, (std::vector<std::string>{"playback", "finish 0"}));
    }
}

// Stopping before the first turn cancels becoming playable: only the finish is heard, with no load
// or playback change.
TEST_F(MoviePlayerTest, StoppedBeforeItsFirstTurnItNeverBecomesPlayable) {
    auto player = MPMoviePlayerController::create("http://tv.example/live/1.m3u8");
    Heard heard(player);
    player->play();
    player->stop();
    turn();
    EXPECT_EQ(player->loadState(), MPMovieLoadStateUnknown);
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"finish 0"}));
}

}  // namespace

namespace {

TEST_F(MoviePlayerTest, TheFullScreenStyleShowsDoneWhichFinishesAsTheViewerLeft) {
    ScriptedMoviePlayback script;
    auto player = MPMoviePlayerController::create("http://tv.example/v.mp4");
    // Done lives inside the player's view from creation; only its visibility follows the control
    // style.
    const auto done = player->doneButton();
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->isDescendantOfView(player->view().get()));
    EXPECT_TRUE(done->isHidden()) << "hidden with the default style";
    player->setControlStyle(MPMovieControlStyleFullscreen);
    EXPECT_FALSE(done->isHidden());
    EXPECT_EQ(done->currentTitle(), "Done");

    Heard heard(player);
    script.becomePlayable();
    script.setPlaybackState(MPMoviePlaybackStatePlaying);
    turn();
    heard.lines.clear();
    // Fires the button's action directly, without hit testing.
    done->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Done is recorded as its own command, not as stop.
    EXPECT_EQ(player->commands(), (std::vector<std::string>{"done"}));
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped);
    turn();
    // Done finishes with reason 2, apart from stop's 0 and an error's 1.
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"playback", "finish 2"}));
    player->setControlStyle(MPMovieControlStyleNone);
    EXPECT_TRUE(done->isHidden());
}

// A full-screen player over a window of its own, as the player screen shows it.
struct ShownPlayer {
    // Declared first, so the script exists before the constructor creates the player it takes
    // over.
    ScriptedMoviePlayback script;
    std::shared_ptr<MPMoviePlayerController> player;
    std::shared_ptr<UIViewController> root = UIViewController::create();
    // Members initialise in declaration order, so root exists when the window is shown with it.
    std::shared_ptr<UIWindow> window = Automation::showRootViewController(root);

    explicit ShownPlayer(const std::string& url) : player(MPMoviePlayerController::create(url)) {
        player->setControlStyle(MPMovieControlStyleFullscreen);
        // The player's view fills the root view so the controls lay out at full-window size.
        player->view()->setFrame(root->view()->bounds());
        root->view()->addSubview(player->view());
    }
    const std::shared_ptr<MoviePlayerControls>& controls() const { return player->controls(); }
    // The screen point at a fraction of the position bar's length.
    CGPoint onBar(double fraction) const {
        // For a 300-point bar, span is 284, so fraction 0.5 gives x = 8 + 142 = 150 in the bar
        // before conversion to window coordinates.
        const auto& bar = controls()->positionBar();
        constexpr double kKnobRadius = 8;  // the bar's ends lie a knob's radius in
        const double span = bar->bounds().size.width - 2 * kKnobRadius;
        return bar->convertPointToView(CGPointMake(kKnobRadius + span * fraction, bar->bounds().size.height / 2),
                                       nullptr);
    }
};

TEST_F(MoviePlayerTest, TheFullScreenControlsComeWithThePictureAndAnswerAutomation) {
    ShownPlayer shown("http://tv.example/v.mp4");
    const auto controls = shown.controls();
    // The bars stay hidden until the movie first becomes playable.
    EXPECT_FALSE(controls->barsShown()) << "nothing before the picture";
    shown.script.setDuration(100);
    shown.script.becomePlayable();
    shown.script.setPlaybackState(MPMoviePlaybackStatePlaying);
    shown.script.setPosition(25);
    turn();
    ASSERT_TRUE(controls->barsShown()) << "they come up with the first playable state";
    controls->refresh();
    EXPECT_EQ(controls->elapsedLabel()->text(), "0:25");
    // With duration 100 and position 25, 75 seconds remain, shown with a minus sign as -1:15.
    EXPECT_EQ(controls->remainingLabel()->text(), "-1:15");
    // The bar's value is the position as a fraction of the duration: 25 / 100.
    EXPECT_DOUBLE_EQ(controls->positionBar()->value(), 0.25);
    EXPECT_EQ(controls->playPauseButton()->currentTitle(), "Pause");

    // Pause and play again, a tap on the bar's middle, a drag along it from a quarter to three.
    ASSERT_TRUE(Automation::tapView(controls->playPauseButton()));
    // The tap only sends the command; the title changes once the script reports the new state.
    shown.script.setPlaybackState(MPMoviePlaybackStatePaused);
    turn();
    EXPECT_EQ(controls->playPauseButton()->currentTitle(), "Play");
    ASSERT_TRUE(Automation::tapView(controls->playPauseButton()));
    shown.script.setPlaybackState(MPMoviePlaybackStatePlaying);
    // A tap on the bar's middle seeks to 50 of 100 seconds.
    ASSERT_TRUE(Automation::tapView(controls->positionBar()));
    PointerInput pointer;
    pointer.press(shown.onBar(0.25));
    pointer.move(shown.onBar(0.5));
    EXPECT_EQ(controls->elapsedLabel()->text(), "0:50") << "the time under the finger shows while dragging";
    pointer.move(shown.onBar(0.75));
    pointer.release(shown.onBar(0.75));
    // rfind starting at position 0 checks that the gesture name begins with this text.
    EXPECT_EQ(pointer.lastGesture().rfind("drag MoviePositionBar", 0), 0u) << pointer.lastGesture();
    ASSERT_EQ(shown.player->commands().size(), 4u);
    EXPECT_EQ(shown.player->commands()[0], "pause");
    EXPECT_EQ(shown.player->commands()[1], "play");
    EXPECT_EQ(shown.player->commands()[2], "seek 50");
    // The drag gives a single seek, made on release; the time may not be exactly 75, so only the
    // prefix is compared.
    EXPECT_EQ(shown.player->commands()[3].substr(0, 7), "seek 75") << shown.player->commands()[3];

    // The bars hide a few seconds after the last touch; a tap on the movie shows them, another
    // hides them.
    advance(MoviePlayerControls::kHideSeconds - 0.1);
    turn();
    EXPECT_TRUE(controls->barsShown());
    advance(0.2);
    turn();
    EXPECT_FALSE(controls->barsShown());
    EXPECT_FALSE(Automation::tapView(controls->doneButton())) << "a hidden Done takes no tap";
    // Each tap on the controls view toggles the bars.
    ASSERT_TRUE(Automation::tapView(controls));
    EXPECT_TRUE(controls->barsShown());
    ASSERT_TRUE(Automation::tapView(controls));
    EXPECT_FALSE(controls->barsShown());
}

// The position bar's knob keeps a few points clear of both times at either end of the movie (the
// elapsed time is drawn flush right in its label, the remaining time flush left, so the labels'
// frames bound their text where it faces the bar).
TEST_F(MoviePlayerTest, TheKnobAtEitherEndKeepsClearOfTheTimes) {
    // Points of gap required between the knob and each time label.
    constexpr double kClearance = 4;
    ShownPlayer shown("http://tv.example/v.mp4");
    const auto controls = shown.controls();
    shown.script.setDuration(100);
    shown.script.becomePlayable();
    shown.script.setPlaybackState(MPMoviePlaybackStatePaused);
    const struct {
        const char* name;
        double position;
        double value;
    } cases[] = {{"at the start", 0, 0}, {"at the end", 100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.script.setPosition(c.position);
        turn();
        controls->refresh();
        const auto& bar = controls->positionBar();
        ASSERT_DOUBLE_EQ(bar->value(), c.value);
        // Knob and labels are both converted to window coordinates (a nullptr view) before
        // comparing.
        const CGRect knob = bar->convertRectToView(bar->knobFrame(), nullptr);
        // Negative insets grow the knob rect by kClearance on every side.
        const CGRect around = CGRectInset(knob, -kClearance, -kClearance);
        for (const auto& label : {controls->elapsedLabel(), controls->remainingLabel()}) {
            SCOPED_TRACE(label->text());
            const CGRect time = label->convertRectToView(label->bounds(), nullptr);
            EXPECT_FALSE(CGRectIntersectsRect(around, time))
                << "knob x " << CGRectGetMinX(knob) << " to " << CGRectGetMaxX(knob) << ", time x "
                << CGRectGetMinX(time) << " to " << CGRectGetMaxX(time);
        }
    }
}

// The bars hide by themselves only while the movie plays: paused they wait for the tap on play,
// and once playback resumes they hide after the usual delay.
TEST_F(MoviePlayerTest, TheControlsStayWhilePausedAndHideOnTheirDelayOncePlaying) {
    struct Case {
        const char* name;
        std::vector<MPMoviePlaybackState> states;  // each set right after the previous delay ran out
        bool shownAtLast;
    };
    using S = MPMoviePlaybackState;
    // Paused and interrupted keep the bars; playing and seeking let them hide; the last state of
    // each list decides.
    const std::vector<Case> cases = {
        {"playing", {S::MPMoviePlaybackStatePlaying}, false},
        {"seeking", {S::MPMoviePlaybackStateSeekingForward}, false},
        {"paused", {S::MPMoviePlaybackStatePaused}, true},
        {"interrupted", {S::MPMoviePlaybackStateInterrupted}, true},
        {"paused, then playing", {S::MPMoviePlaybackStatePaused, S::MPMoviePlaybackStatePlaying}, false},
        {"playing, paused, playing, paused",
         {S::MPMoviePlaybackStatePlaying, S::MPMoviePlaybackStatePaused, S::MPMoviePlaybackStatePlaying,
          S::MPMoviePlaybackStatePaused},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownPlayer shown("http://tv.example/v.mp4");
        const auto controls = shown.controls();
        shown.script.setDuration(100);
        shown.script.becomePlayable();
        turn();
        ASSERT_TRUE(controls->barsShown());
        for (size_t i = 0; i < c.states.size(); ++i) {
            // The last state waits ten delays so bars that should stay are shown to stay; earlier
            // states wait only 0.2 s past the delay.
            const bool last = i + 1 == c.states.size();
            shown.script.setPlaybackState(c.states[i]);
            // Just short of the delay nothing hides; well past it, only a playing movie's bars.
            advance(MoviePlayerControls::kHideSeconds - 0.1);
            turn();
            EXPECT_TRUE(controls->barsShown()) << "step " << i << " before the delay";
            advance(last ? 10 * MoviePlayerControls::kHideSeconds : 0.2);
            turn();
            // Bars that hid come back with a tap, as a person would bring them.
            if (!last && !controls->barsShown()) ASSERT_TRUE(Automation::tapView(controls));
            if (!last) EXPECT_TRUE(controls->barsShown());
        }
        EXPECT_EQ(controls->barsShown(), c.shownAtLast);
        // When the bars stayed, the play button must still answer, and its first tap sends play.
        if (!c.shownAtLast) continue;
        ASSERT_TRUE(Automation::tapView(controls->playPauseButton()));
        EXPECT_EQ(shown.player->commands().back(), "play") << "the first tap plays";
    }
}

// Held while paused, the bars are not redrawn while nothing moves (an idle window stays idle),
// and their times follow playback again once it resumes.
TEST_F(MoviePlayerTest, APausedMoviesBarsStayStillAndFollowPlaybackOnceItResumes) {
    ShownPlayer shown("http://tv.example/v.mp4");
    const auto controls = shown.controls();
    shown.script.setDuration(100);
    shown.script.becomePlayable();
    shown.script.setPlaybackState(MPMoviePlaybackStatePaused);
    turn();
    advance(MoviePlayerControls::kRefreshSeconds);
    turn();
    ASSERT_TRUE(controls->barsShown());
    // Clears the redraw flags once the bars have settled, so any redraw during the idle turns
    // below would set them again.
    controls->elapsedLabel()->clearNeedsDisplay();
    controls->positionBar()->clearNeedsDisplay();
    // Four refresh intervals with nothing changing must not mark the label or the bar for redraw.
    for (int i = 0; i < 4; ++i) {
        advance(MoviePlayerControls::kRefreshSeconds);
        turn();
    }
    EXPECT_FALSE(controls->elapsedLabel()->needsDisplay());
    EXPECT_FALSE(controls->positionBar()->needsDisplay());

    shown.script.setPlaybackState(MPMoviePlaybackStatePlaying);
    shown.script.setPosition(30);
    advance(MoviePlayerControls::kRefreshSeconds);
    turn();
    // Playback has resumed, so the next refresh shows the new position.
    EXPECT_EQ(controls->elapsedLabel()->text(), "0:30");
    shown.script.setPosition(31);
    advance(MoviePlayerControls::kRefreshSeconds);
    turn();
    EXPECT_EQ(controls->elapsedLabel()->text(), "0:31");
}

TEST_F(MoviePlayerTest, ALiveStreamHasNoPositionBarAndTimesReadAsClocks) {
    // No duration is scripted, so this movie has no length.
    ShownPlayer shown("http://tv.example/live/1.m3u8");
    shown.script.becomePlayable();
    shown.script.setPosition(3725);
    turn();
    const auto controls = shown.controls();
    ASSERT_TRUE(controls->barsShown());
    controls->refresh();
    EXPECT_TRUE(controls->positionBar()->isHidden()) << "no length, nothing to seek in";
    EXPECT_TRUE(controls->remainingLabel()->isHidden());
    // 3725 s is 1 h 2 min 5 s, so the clock gets an hour field: 1:02:05.
    EXPECT_EQ(controls->elapsedLabel()->text(), "1:02:05");
    EXPECT_FALSE(Automation::tapView(controls->positionBar()));
    // Tapping the hidden bar fails, and no seek is recorded.
    EXPECT_EQ(shown.player->countOf("seek 0"), 0u);

    struct Case {
        double seconds;
        const char* text;
    };
    // 59.9 shows as 0:59 because fractions of a second are dropped; negative times and NaN both
    // read 0:00.
    for (const Case& c : {Case{0, "0:00"}, Case{59.9, "0:59"}, Case{60, "1:00"}, Case{3600, "1:00:00"},
                          Case{-3, "0:00"}, Case{std::nan(""), "0:00"}})
        EXPECT_EQ(MoviePlayerControls::timeText(c.seconds), c.text) << c.seconds;
}

}  // namespace
