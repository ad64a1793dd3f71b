#pragma once
// MPMoviePlayerController: the movie player screens use for streams and files. It keeps what the
// application sets (content URL, control style, autoplay, source type, scaling mode, full screen),
// owns its `view` (a MoviePlayerView, black until a picture arrives), records every command
// (prepareToPlay, play, pause, stop, seeks), and posts the four notifications (load state,
// playback state, duration available, did finish with its reason) on the main run loop.
//
// It plays nothing itself. A MoviePlayerBackend underneath hears the commands and settings and
// decides the events through the backend side below; each change takes effect at once (the
// properties read the new value) and its notification follows on a later turn of the main loop,
// in order. The backend comes from a process-wide factory: by default one that logs what would
// play, becomes playable on the next turn and runs until stopped; tests install a scripted one
// (ScriptedMoviePlayback.h); the application and the window install the libmpv one
// (platform/ui/movie/MpvMovieBackend.h) when the build has it, which hands players to the default
// when libmpv cannot be loaded.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace platform::ui {

class MoviePlayerControls;
class MoviePlayerView;
class UIButton;
class UIView;

enum MPMovieControlStyle : int {
    MPMovieControlStyleNone = 0,
    MPMovieControlStyleEmbedded = 1,
    MPMovieControlStyleFullscreen = 2,
    MPMovieControlStyleDefault = MPMovieControlStyleEmbedded,
};

enum MPMovieSourceType : int {
    MPMovieSourceTypeUnknown = 0,
    MPMovieSourceTypeFile = 1,
    MPMovieSourceTypeStreaming = 2,
};

enum MPMovieScalingMode : int {
    MPMovieScalingModeNone = 0,
    MPMovieScalingModeAspectFit = 1,
    MPMovieScalingModeAspectFill = 2,
    MPMovieScalingModeFill = 3,
};

// Load state bits.
using MPMovieLoadState = unsigned;
inline constexpr MPMovieLoadState MPMovieLoadStateUnknown = 0;
inline constexpr MPMovieLoadState MPMovieLoadStatePlayable = 1u << 0;
inline constexpr MPMovieLoadState MPMovieLoadStatePlaythroughOK = 1u << 1;
inline constexpr MPMovieLoadState MPMovieLoadStateStalled = 1u << 2;

enum MPMoviePlaybackState : int {
    MPMoviePlaybackStateStopped = 0,
    MPMoviePlaybackStatePlaying = 1,
    MPMoviePlaybackStatePaused = 2,
    MPMoviePlaybackStateInterrupted = 3,
    MPMoviePlaybackStateSeekingForward = 4,
    MPMoviePlaybackStateSeekingBackward = 5,
};

enum MPMovieFinishReason : int {
    MPMovieFinishReasonPlaybackEnded = 0,
    MPMovieFinishReasonPlaybackError = 1,
    MPMovieFinishReasonUserExited = 2,
};

inline constexpr const char* MPMoviePlayerLoadStateDidChangeNotification =
    "MPMoviePlayerLoadStateDidChangeNotification";
inline constexpr const char* MPMoviePlayerPlaybackStateDidChangeNotification =
    "MPMoviePlayerPlaybackStateDidChangeNotification";
inline constexpr const char* MPMovieDurationAvailableNotification = "MPMovieDurationAvailableNotification";
inline constexpr const char* MPMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
// The did-finish notification's user info: the reason as a number.
inline constexpr const char* MPMoviePlayerPlaybackDidFinishReasonUserInfoKey =
    "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

class MPMoviePlayerController;

// What decides a player's events. It hears the commands after the player recorded them and
// answers through the player's backend side. Held by its player; it holds the player weakly.
class MoviePlayerBackend {
public:
    virtual ~MoviePlayerBackend() = default;
    virtual void prepareToPlay() {}
    virtual void play() {}
    virtual void pause() {}
    virtual void stop() {}
    virtual void seek(double /*seconds*/) {}
    virtual void scalingModeChanged(MPMovieScalingMode /*mode*/) {}
    virtual void fullscreenChanged(bool /*fullscreen*/) {}
    // The viewer's "Done": playback stops; the player itself posts the did-finish.
    virtual void userExited() {}
};

class MPMoviePlayerController final : public Object {
public:
    using BackendFactory =
        std::function<std::unique_ptr<MoviePlayerBackend>(const std::shared_ptr<MPMoviePlayerController>& player)>;

    // initWithContentURL: with a backend from the current factory.
    static std::shared_ptr<MPMoviePlayerController> create(std::string contentURL);
    // The factory for players made from now on; an empty one restores the default, and a factory
    // that answers null leaves that player the default.
    static void setBackendFactory(BackendFactory factory);

    const std::string& contentURL() const noexcept { return contentURL_; }
    MPMovieControlStyle controlStyle() const noexcept { return controlStyle_; }
    // The full-screen style shows the controls over the view (MoviePlayerControls.h): they come
    // up when the movie first becomes playable and on a tap. Their "Done" stops playback, which
    // then finishes with MPMovieFinishReasonUserExited.
    void setControlStyle(MPMovieControlStyle style);
    const std::shared_ptr<UIButton>& doneButton() const noexcept { return doneButton_; }
    const std::shared_ptr<MoviePlayerControls>& controls() const noexcept { return controls_; }
    bool shouldAutoplay() const noexcept { return shouldAutoplay_; }
    void setShouldAutoplay(bool b) noexcept { shouldAutoplay_ = b; }
    MPMovieSourceType movieSourceType() const noexcept { return sourceType_; }
    void setMovieSourceType(MPMovieSourceType type) noexcept { sourceType_ = type; }
    MPMovieScalingMode scalingMode() const noexcept { return scalingMode_; }
    void setScalingMode(MPMovieScalingMode mode);
    bool isFullscreen() const noexcept { return fullscreen_; }
    void setFullscreen(bool fullscreen, bool animated = false);
    bool fullscreenAnimated() const noexcept { return fullscreenAnimated_; }
    // The movie's surface: black, made with the player.
    const std::shared_ptr<UIView>& view() const noexcept { return view_; }
    const std::shared_ptr<MoviePlayerView>& movieView() const noexcept { return movieView_; }

    MPMovieLoadState loadState() const noexcept { return loadState_; }
    MPMoviePlaybackState playbackState() const noexcept { return playbackState_; }
    // Seconds; 0 while unknown (and for live streams).
    double duration() const noexcept { return duration_; }
    double currentPlaybackTime() const noexcept { return position_; }
    // A seek: recorded as "seek <seconds>" and logged as "seek:<from>,<to>,<duration>"; the
    // position moves there, the backend hears it.
    void setCurrentPlaybackTime(double seconds);

    void prepareToPlay();
    void play();
    void pause();
    void stop();
    // The viewer's "Done": recorded as "done"; playback stops and finishes as the viewer left.
    void done();
    // Every command in order: "prepareToPlay", "play", "pause", "stop", "seek 42.5", "done".
    const std::vector<std::string>& commands() const noexcept { return commands_; }
    size_t countOf(const std::string& command) const;

    // ---- the backend's side ----
    // Each applies at once and posts its notification on the main run loop.
    void backendSetLoadState(MPMovieLoadState state);
    void backendSetPlaybackState(MPMoviePlaybackState state);
    void backendSetDuration(double seconds);
    // The position moves silently, as playback does.
    void backendSetPosition(double seconds) noexcept { position_ = seconds; }
    // Playback stops (its state change posted when it changed), then did-finish with the reason.
    void backendFinish(MPMovieFinishReason reason);
    // The backend cannot play after all (its library turned out missing) and is let go: the
    // default takes over and hears the commands given so far, in order. Before any stop.
    void backendUseDefault();
    MoviePlayerBackend* backendForTesting() const noexcept { return backend_.get(); }

    std::string className() const override { return "MPMoviePlayerController"; }

    explicit MPMoviePlayerController(std::string contentURL);
    ~MPMoviePlayerController() override;

private:
    void record(std::string command);
    void postLater(const char* name, int reason = -1);

    std::string contentURL_;
    MPMovieControlStyle controlStyle_ = MPMovieControlStyleDefault;
    bool shouldAutoplay_ = true;
    MPMovieSourceType sourceType_ = MPMovieSourceTypeUnknown;
    MPMovieScalingMode scalingMode_ = MPMovieScalingModeAspectFit;
    bool fullscreen_ = false;
    bool fullscreenAnimated_ = false;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<MoviePlayerView> movieView_;  // view_ as what it is
    std::shared_ptr<MoviePlayerControls> controls_;
    std::shared_ptr<UIButton> doneButton_;  // the controls' "Done"
    bool controlsShownOnce_ = false;
    MPMovieLoadState loadState_ = MPMovieLoadStateUnknown;
    MPMoviePlaybackState playbackState_ = MPMoviePlaybackStateStopped;
    double duration_ = 0;
    double position_ = 0;
    std::vector<std::string> commands_;
    std::unique_ptr<MoviePlayerBackend> backend_;
};

}  // namespace platform::ui
