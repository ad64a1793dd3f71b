#pragma once
// VideoPlayerController: the modal full-screen player for one address (live and time-shifted
// "m3u8" streams, "mp4" files, local files of any kind). A PlayerLoadingView covers the screen
// until the video first becomes playable; after 15 s without that, its note turns to the
// localized "The internet is slow, please wait...". The movie player's notifications drive
// `playerState`:
//   0 created, 1 opening, 2 playing, 3 paused or interrupted, 4 stalled (the spinner turns),
//   5 finished (the did-finish observation turned off), 6 quit.
//
// The playback end is observed only once the video first became playable, so a video that
// never opens (a refused connection, a missing file, a silent server) keeps the loading view
// and ends through its "Back" button. `quit` runs once: it stops
// the player, restores the status bar and dismisses the screen; whatever arrives after it
// (notifications, the 15 s check, which it cancels) changes nothing. An absent or empty address
// creates no player and quits at once.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/network/Url.h"
#include "src/app/media/player/PlayerLoadingView.h"
#include "src/common/ext/XUIViewController.h"

namespace platform::ui {
class MPMoviePlayerController;
class UIActivityIndicatorView;
}  // namespace platform::ui

namespace app::media {

class VideoPlayerController : public common::ext::XUIViewController, public PlayerLoadingViewDelegate {
public:
    enum State : int {
        kCreated = 0,
        kOpening = 1,
        kPlaying = 2,
        kPaused = 3,
        kStalled = 4,
        kFinished = 5,
        kQuit = 6,
    };
    // Told before (prior = true) and after each change of the state (the key "state").
    using StateObserver = std::function<void(bool prior, int oldState, int newState)>;

    // init: no address yet.
    static std::shared_ptr<VideoPlayerController> create() { return make<VideoPlayerController>(); }
    // initWithVideoURL: the caller presents the screen modally.
    static std::shared_ptr<VideoPlayerController> createWithVideoURL(std::optional<platform::net::Url> url);
    // initWithURLString: the address parsed as a URL (absent when it does not parse).
    static std::shared_ptr<VideoPlayerController> createWithURLString(std::string_view text);
    ~VideoPlayerController() override;

    const std::optional<platform::net::Url>& videoURL() const noexcept { return videoURL_; }
    void setVideoURL(std::optional<platform::net::Url> url) { videoURL_ = std::move(url); }
    const std::shared_ptr<platform::ui::MPMoviePlayerController>& player() const noexcept { return player_; }
    int playerState() const noexcept { return playerState_; }
    void addStateObserver(StateObserver observer) { stateObservers_.push_back(std::move(observer)); }
    bool autoPlay() const noexcept { return autoPlay_; }
    void setAutoPlay(bool b) noexcept { autoPlay_ = b; }
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& indicator() const noexcept { return indicator_; }
    const std::shared_ptr<PlayerLoadingView>& loadingView() const noexcept { return loadingView_; }
    bool hasSetFinishedNotifacation() const noexcept { return hasSetFinishedNotifacation_; }

    void loadView() override;
    void viewDidLoad() override;

    // Creates the movie player for the address and starts it.
    virtual void startPlay();
    // The movie player's notifications.
    void prepareToPlay(const platform::Notification& notification);
    void playbackStateChange(const platform::Notification& notification);
    virtual void durationChanged(const platform::Notification& notification);
    virtual void playFinished(const platform::Notification& notification);

    // The 15 s check: the slow-network note while the loading view is still there.
    void checkNetWorkSpeed();
    // Observes the end of playback or stops observing it (then the state is 5); acts only on a
    // change.
    void setPlayerFinishedNotification(bool observe);
    void didPressedBackButton(PlayerLoadingView& view) override;
    virtual void quit();
    bool isPlaying() const noexcept { return playerState_ == kPlaying || playerState_ == kStalled; }
    // Stops observing and stops the player (unless `quit` did already).
    void resetPlayer();

    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation orientation) const override;
    platform::ui::UIInterfaceOrientationMask supportedInterfaceOrientations() const override;

    std::string className() const override { return "VideoPlayerController"; }

protected:
    bool hasQuit() const noexcept { return quit_; }
    bool hasBeenPlayable() const noexcept { return hasBeenPlayable_; }
    // The first playable load state, after the state and the loading view were updated.
    virtual void didBecomePlayable() {}
    // `quit` is about to stop a player that has played and has not finished by itself.
    virtual void playbackWillStop() {}

private:
    void setPlayerState(int state);
    void observePlayer();
    void removeLoadingView();

    std::optional<platform::net::Url> videoURL_;
    std::shared_ptr<platform::ui::MPMoviePlayerController> player_;
    int playerState_ = kCreated;
    bool autoPlay_ = true;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> indicator_;
    std::shared_ptr<PlayerLoadingView> loadingView_;
    bool hasSetFinishedNotifacation_ = false;
    bool hasBeenPlayable_ = false;
    bool quit_ = false;
    std::vector<StateObserver> stateObservers_;
    platform::NotificationCenter::Token loadStateToken_;
    platform::NotificationCenter::Token playbackStateToken_;
    platform::NotificationCenter::Token durationToken_;
    platform::NotificationCenter::Token finishedToken_;
};

}  // namespace app::media
