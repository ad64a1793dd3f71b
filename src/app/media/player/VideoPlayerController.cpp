/*
 * Runs one modal full-screen video. loadView and viewDidLoad build the black screen, the centred
 * spinner and the loading cover; startPlay then creates the movie player, registers for its
 * notifications and schedules the slow-network check. The handlers turn load and playback states
 * into playerState through setPlayerState, which tells the observers before and after each change
 * and drives the spinner. quit is reached from the back button, the end of playback or an unusable
 * address; it sets the final state and blocks every later change, and the destructor removes the
 * remaining observations through resetPlayer.
 */
#include "src/app/media/player/VideoPlayerController.h"

#include <cctype>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LoggedUrl.h"
#include "platform/foundation/Value.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/MPMoviePlayerController.h"
#include "platform/ui/Perform.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIView.h"

namespace app::media {

using namespace platform::ui;

namespace {

// Seconds from startPlay until checkNetWorkSpeed runs.
constexpr double kVideoPlayerSlowNetworkDelay = 15.0;
constexpr double kVideoPlayerIndicatorSide = 32;

// Streams play as streams, mp4 files as files; anything else is left to the player.
MPMovieSourceType videoPlayerSourceType(const platform::net::Url& url) {
    std::string ext = url.pathExtension();
    // The extension is lowercased so that "M3U8" and "MP4" match as well.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "m3u8") return MPMovieSourceTypeStreaming;
    if (ext == "mp4") return MPMovieSourceTypeFile;
    return MPMovieSourceTypeUnknown;
}

}  // namespace

// This only stores the address; nothing plays until viewDidLoad runs with autoPlay on, or until
// someone calls startPlay.
std::shared_ptr<VideoPlayerController> VideoPlayerController::createWithVideoURL(
    std::optional<platform::net::Url> url) {
    auto controller = create();
    controller->setVideoURL(std::move(url));
    return controller;
}

std::shared_ptr<VideoPlayerController> VideoPlayerController::createWithURLString(std::string_view text) {
    // An address that does not parse leaves videoURL absent, so startPlay quits at once.
    return createWithVideoURL(platform::net::Url::parse(text));
}

VideoPlayerController::~VideoPlayerController() {
    platform::log("playerController dealloc");
    cancelPreviousPerformRequests(this);
    stateObservers_.clear();  // nobody hears of a screen that is going
    // Removes the player's observations. If quit never ran, this also stops the player and, if the
    // end was still observed, records state 5 for nobody to hear.
    resetPlayer();
    platform::log("playerController dealloc end");
}

// ---- set-up ----

void VideoPlayerController::loadView() {
    XUIViewController::loadView();
    view()->setBackgroundColor(UIColor::blackColor());
    if (auto nav = navigationController()) {
        nav->navigationBar()->setTintColor(UIColor::blackColor());
        nav->navigationBar()->setBarStyle(UIBarStyleBlack);
    }
    // The spinner is a 32 x 32 square centred in the view, and its four flexible margins keep it
    // centred on resize. Because it hides while stopped, it shows only while setPlayerState keeps
    // it turning for the stalled state.
    indicator_ = UIActivityIndicatorView::create(CGRectZero);
    const CGRect bounds = view()->bounds();
    indicator_->setFrame(CGRectMake((bounds.size.width - kVideoPlayerIndicatorSide) / 2,
                                    (bounds.size.height - kVideoPlayerIndicatorSide) / 2, kVideoPlayerIndicatorSide,
                                    kVideoPlayerIndicatorSide));
    indicator_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                    UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    indicator_->setHidesWhenStopped(true);
    view()->addSubview(indicator_);
}

void VideoPlayerController::viewDidLoad() {
    XUIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::blackColor());  // the base screen turns it white
    auto app = UIApplication::sharedApplication();
    app->setStatusBarStyle(UIStatusBarStyleBlackTranslucent);
    app->setStatusBarHidden(true);
    // The cover goes above the spinner, and startPlay later puts the player's view below the
    // spinner. From back to front the order is therefore video, spinner, cover.
    loadingView_ = PlayerLoadingView::create(view()->bounds());
    loadingView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The cover holds this controller weakly and calls it back as PlayerLoadingViewDelegate.
    loadingView_->setDelegate(shared_from_this());
    view()->insertSubviewAbove(loadingView_, indicator_);
    // With autoPlay off, the caller must start playback with startPlay itself.
    if (autoPlay_) startPlay();
}

void VideoPlayerController::startPlay() {
    // A token in the query stays out of the log.
    platform::log(platform::fmt("playerController _videoURL:%@",
                                platform::urlForLog(videoURL_ ? videoURL_->absoluteString() : "")));
    // In this case no player exists, so quit only restores the status bar and dismisses the
    // screen.
    if (!videoURL_ || videoURL_->absoluteString().empty()) {
        quit();
        return;
    }
    player_ = MPMoviePlayerController::create(videoURL_->absoluteString());
    player_->setControlStyle(MPMovieControlStyleFullscreen);
    player_->setShouldAutoplay(true);
    player_->setMovieSourceType(videoPlayerSourceType(*videoURL_));
    player_->setScalingMode(MPMovieScalingModeAspectFit);
    player_->setFullscreen(true, false);
    player_->view()->setFrame(view()->bounds());
    player_->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The player's view sits below the spinner, so a stalled video shows the spinner over the
    // picture.
    view()->insertSubviewBelow(player_->view(), indicator_);

    // The observers are registered before prepareToPlay and play start loading, so the first
    // load-state change is heard.
    observePlayer();
    performAfterDelay(TargetAction(selfAs<VideoPlayerController>(), &VideoPlayerController::checkNetWorkSpeed), nullptr,
                      kVideoPlayerSlowNetworkDelay);
    setPlayerState(kOpening);
    player_->prepareToPlay();
    player_->play();
}

void VideoPlayerController::observePlayer() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<VideoPlayerController> weak = selfAs<VideoPlayerController>();
    // Each handler captures only a weak pointer, so the notification center never keeps the
    // controller alive. A notification that arrives after the controller is gone calls nothing.
    auto handler = [weak](void (VideoPlayerController::*method)(const platform::Notification&)) {
        return [weak, method](const platform::Notification& n) {
            if (auto self = weak.lock()) (self.get()->*method)(n);
        };
    };
    // Only player_'s notifications are observed; the tokens are kept so that resetPlayer can
    // remove them.
    loadStateToken_ = center.addObserver(MPMoviePlayerLoadStateDidChangeNotification, player_,
                                         handler(&VideoPlayerController::prepareToPlay));
    playbackStateToken_ = center.addObserver(MPMoviePlayerPlaybackStateDidChangeNotification, player_,
                                             handler(&VideoPlayerController::playbackStateChange));
    durationToken_ = center.addObserver(MPMovieDurationAvailableNotification, player_,
                                        handler(&VideoPlayerController::durationChanged));
}

// ---- the player's notifications ----

void VideoPlayerController::prepareToPlay(const platform::Notification& notification) {
    if (quit_ || !player_) return;
    const MPMovieLoadState loadState = player_->loadState();
    platform::log(
        platform::fmt("prepareToPlay:%d,%d,%@", static_cast<int>(loadState), playerState_, notification.name));
    // Only the playable bit starts this. Example: playable with the stalled bit set gives state 4
    // and a turning spinner, while playable alone gives state 2.
    if (!(loadState & MPMovieLoadStatePlayable)) return;
    setPlayerState((loadState & MPMovieLoadStateStalled) ? kStalled : kPlaying);
    const bool first = !hasBeenPlayable_;
    hasBeenPlayable_ = true;
    // Every playable notification repeats these two steps, and both change nothing after the first
    // time; didBecomePlayable runs only on the first.
    removeLoadingView();
    setPlayerFinishedNotification(true);
    if (first) didBecomePlayable();
}

void VideoPlayerController::removeLoadingView() {
    if (!loadingView_) return;
    loadingView_->removeFromSuperview();
    loadingView_.reset();
    // The status bar, hidden in viewDidLoad, comes back once the cover is gone.
    UIApplication::sharedApplication()->setStatusBarHidden(false);
}

void VideoPlayerController::playbackStateChange(const platform::Notification& notification) {
    if (quit_ || !player_) return;
    const MPMoviePlaybackState state = player_->playbackState();
    platform::log(platform::fmt("playbackStateChange:%d,%d,%@", static_cast<int>(state), playerState_,
                                notification.userInfo ? platform::Value(notification.userInfo) : platform::Value()));
    switch (state) {
        // A stop keeps the current state; the end of playback is handled through the did-finish
        // observation instead.
        case MPMoviePlaybackStateStopped: break;
        case MPMoviePlaybackStatePlaying:
        case MPMoviePlaybackStateSeekingForward:
        case MPMoviePlaybackStateSeekingBackward: setPlayerState(kPlaying); break;
        case MPMoviePlaybackStatePaused:
        case MPMoviePlaybackStateInterrupted: setPlayerState(kPaused); break;
    }
}

// Does nothing here; subclasses may override it.
void VideoPlayerController::durationChanged(const platform::Notification&) {}

void VideoPlayerController::playFinished(const platform::Notification&) {
    if (quit_) return;
    // Turning the observation off records state 5 first. quit then sets state 6 and, because the
    // end is no longer observed, skips playbackWillStop.
    setPlayerFinishedNotification(false);
    quit();
}

void VideoPlayerController::checkNetWorkSpeed() {
    // Once the video is playable the cover is gone, and the note is left unchanged.
    if (quit_ || !loadingView_) return;
    loadingView_->setNote(NSLocalizedString("The internet is slow, please wait..."));
}

void VideoPlayerController::setPlayerFinishedNotification(bool observe) {
    // Only a change takes effect, so the repeated calls from prepareToPlay register the observer
    // once.
    if (observe == hasSetFinishedNotifacation_) return;
    hasSetFinishedNotifacation_ = observe;
    if (observe) {
        std::weak_ptr<VideoPlayerController> weak = selfAs<VideoPlayerController>();
        finishedToken_ = platform::NotificationCenter::defaultCenter().addObserver(
            MPMoviePlayerPlaybackDidFinishNotification, player_, [weak](const platform::Notification& n) {
                if (auto self = weak.lock()) self->playFinished(n);
            });
        return;
    }
    finishedToken_.remove();
    setPlayerState(kFinished);
}

void VideoPlayerController::didPressedBackButton(PlayerLoadingView&) { quit(); }

void VideoPlayerController::quit() {
    if (quit_) return;
    platform::log("quit...");
    // The state is set before quit_ because setPlayerState ignores every change once quit_ is
    // true.
    setPlayerState(kQuit);
    quit_ = true;
    cancelPreviousPerformRequests(this);
    if (player_) {
        // playbackWillStop runs only for a video that became playable and is still being watched
        // for its end, not for one that finished by itself.
        if (hasBeenPlayable_ && hasSetFinishedNotifacation_) playbackWillStop();
        platform::log("player stop");
        player_->stop();
    }
    auto app = UIApplication::sharedApplication();
    app->setStatusBarStyle(UIStatusBarStyleBlackOpaque);
    app->setStatusBarHidden(false);
    dismissViewControllerAnimated(true);
}

void VideoPlayerController::resetPlayer() {
    // Without a player, no observation was ever registered.
    if (!player_) return;
    if (hasSetFinishedNotifacation_) {
        hasSetFinishedNotifacation_ = false;
        finishedToken_.remove();
        if (!quit_) setPlayerState(kFinished);
    }
    // After quit the state stays 6, and quit already stopped the player.
    if (!quit_) player_->stop();
    loadStateToken_.remove();
    playbackStateToken_.remove();
    durationToken_.remove();
}

void VideoPlayerController::setPlayerState(int state) {
    if (quit_) return;  // nothing changes after quit
    const int old = playerState_;
    // The observers are called on a copy of the list, so an observer that adds another does not
    // disturb the loop. During the prior call, playerState still holds the old value.
    for (const auto& observer : std::vector<StateObserver>(stateObservers_)) observer(true, old, state);
    playerState_ = state;
    // Only the stalled state keeps the spinner turning; every other state stops it and so hides
    // it.
    if (indicator_) {
        if (state == kStalled) indicator_->startAnimating();
        else indicator_->stopAnimating();
    }
    for (const auto& observer : std::vector<StateObserver>(stateObservers_)) observer(false, old, state);
}

bool VideoPlayerController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    // Only landscape right autorotates, although the mask below allows both landscape
    // orientations.
    return orientation == UIInterfaceOrientationLandscapeRight;
}

UIInterfaceOrientationMask VideoPlayerController::supportedInterfaceOrientations() const {
    return UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight;
}

}  // namespace app::media
