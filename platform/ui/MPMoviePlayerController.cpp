#include "platform/ui/MPMoviePlayerController.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LoggedUrl.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/MovieAsset.h"
#include "platform/ui/MoviePlayerControls.h"
#include "platform/ui/MoviePlayerView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

namespace {

// A "file://" address as a local path (escapes decoded); empty for anything else.
std::string moviePlayerFilePath(const std::string& url) {
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size()) return {};
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return {};
    std::string path;
    for (size_t i = kScheme.size(); i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            path += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (url[i] == '?' || url[i] == '#') {
            break;
        } else {
            path += url[i];
        }
    }
    return path;
}

// The application's default: nothing decodes here, so it logs what would play, becomes playable
// on the next turn (with a movie file's duration when the file has a movie header) and runs
// until stopped, when it finishes as the platform's player does.
class LoggingMovieBackend final : public MoviePlayerBackend {
public:
    explicit LoggingMovieBackend(std::weak_ptr<MPMoviePlayerController> player) : player_(std::move(player)) {}

    void prepareToPlay() override { startOnce(); }
    void play() override {
        // The first play or prepareToPlay starts playback. A later play only resumes a paused
        // player, so play while already playing changes nothing.
        if (!started_) return startOnce();
        auto p = player_.lock();
        if (p && p->playbackState() == MPMoviePlaybackStatePaused)
            p->backendSetPlaybackState(MPMoviePlaybackStatePlaying);
    }
    void pause() override {
        if (auto p = player_.lock()) p->backendSetPlaybackState(MPMoviePlaybackStatePaused);
    }
    void stop() override {
        // Finishing with PlaybackEnded sets the state to stopped, if it is not already stopped,
        // and then posts did-finish.
        if (auto p = player_.lock()) p->backendFinish(MPMovieFinishReasonPlaybackEnded);
    }

private:
    void startOnce() {
        if (started_) return;
        started_ = true;
        auto player = player_.lock();
        if (!player) return;
        platform::log("movie player: would play " + platform::urlForLog(player->contentURL()));
        // The start runs on a later turn. If "stop" was recorded before that turn, it does
        // nothing, so a stopped player is never made playable afterwards.
        RunLoop::main().post([weak = player_] {
            auto p = weak.lock();
            if (!p || p->countOf("stop") > 0) return;
            const std::string path = moviePlayerFilePath(p->contentURL());
            // A duration is set only for a file URL whose asset is a movie with a known length.
            // Streams stay at 0, and this notification comes before the load and playback ones.
            if (auto asset = path.empty() ? nullptr : MovieAsset::assetWithPath(path); asset && asset->isMovie()) {
                if (const auto seconds = asset->duration().seconds()) p->backendSetDuration(*seconds);
            }
            p->backendSetLoadState(MPMovieLoadStatePlayable | MPMovieLoadStatePlaythroughOK);
            p->backendSetPlaybackState(MPMoviePlaybackStatePlaying);
        });
    }

    std::weak_ptr<MPMoviePlayerController> player_;
    bool started_ = false;
};

// Function-local statics are built on first use, so the lock and factory are ready whenever create
// or setBackendFactory first runs.
platform::Mutex& moviePlayerFactoryLock() {
    static platform::Mutex lock;
    return lock;
}

// Guarded by moviePlayerFactoryLock().
MPMoviePlayerController::BackendFactory& moviePlayerFactory() {
    static MPMoviePlayerController::BackendFactory factory;
    return factory;
}

}  // namespace

MPMoviePlayerController::MPMoviePlayerController(std::string contentURL) : contentURL_(std::move(contentURL)) {}

MPMoviePlayerController::~MPMoviePlayerController() = default;

std::shared_ptr<MPMoviePlayerController> MPMoviePlayerController::create(std::string contentURL) {
    TVAPP_DCHECK(RunLoop::isMainThread());
    auto player = std::make_shared<MPMoviePlayerController>(std::move(contentURL));
    player->movieView_ = UIView::make<MoviePlayerView>();
    // view_ and movieView_ are the same object; the controls live inside it and stay hidden until
    // the full-screen style is chosen.
    player->view_ = player->movieView_;
    player->controls_ = MoviePlayerControls::create(player, player->view_->bounds());
    player->controls_->setHidden(true);
    player->doneButton_ = player->controls_->doneButton();
    player->doneButton_->setHidden(true);
    player->view_->addSubview(player->controls_);
    // The factory is copied under the lock and called after the lock is released, so the lock is
    // not held while a factory runs.
    BackendFactory factory;
    {
        platform::MutexLock lock(moviePlayerFactoryLock());
        factory = moviePlayerFactory();
    }
    if (factory) player->backend_ = factory(player);
    // An empty factory, or one that answers null, leaves this player with the logging default.
    if (!player->backend_) player->backend_ = std::make_unique<LoggingMovieBackend>(player);
    return player;
}

void MPMoviePlayerController::setBackendFactory(BackendFactory factory) {
    // The replaced factory moves into old and is destroyed when the function returns, outside the
    // locked block.
    BackendFactory old;
    {
        platform::MutexLock lock(moviePlayerFactoryLock());
        old = std::exchange(moviePlayerFactory(), std::move(factory));
    }
}

void MPMoviePlayerController::setControlStyle(MPMovieControlStyle style) {
    controlStyle_ = style;
    const bool fullscreenControls = style == MPMovieControlStyleFullscreen;
    controls_->setHidden(!fullscreenControls);
    doneButton_->setHidden(!fullscreenControls);
    // Leaving the full-screen style also takes down bars that were showing.
    if (!fullscreenControls) controls_->hideBars();
}

void MPMoviePlayerController::done() {
    record("done");
    // The backend hears userExited first; then the player itself stops and posts did-finish with
    // UserExited.
    if (backend_) backend_->userExited();
    backendFinish(MPMovieFinishReasonUserExited);
}

void MPMoviePlayerController::setFullscreen(bool fullscreen, bool animated) {
    fullscreen_ = fullscreen;
    fullscreenAnimated_ = animated;
    if (backend_) backend_->fullscreenChanged(fullscreen);
}

void MPMoviePlayerController::setScalingMode(MPMovieScalingMode mode) {
    scalingMode_ = mode;
    if (backend_) backend_->scalingModeChanged(mode);
}

size_t MPMoviePlayerController::countOf(const std::string& command) const {
    // Only exact matches count, so countOf("seek") is 0 even after seeks, which are stored as
    // "seek <seconds>".
    return static_cast<size_t>(std::count(commands_.begin(), commands_.end(), command));
}

void MPMoviePlayerController::record(std::string command) {
    TVAPP_DCHECK(RunLoop::isMainThread());
    commands_.push_back(std::move(command));
}

void MPMoviePlayerController::setCurrentPlaybackTime(double seconds) {
    record(platform::fmt("seek %@", seconds));
    // The log is written before position_ changes, so its first value is the position being left.
    platform::log(platform::fmt("seek:%@,%@,%@", position_, seconds, duration_));
    position_ = seconds;
    if (backend_) backend_->seek(seconds);
}

void MPMoviePlayerController::prepareToPlay() {
    record("prepareToPlay");
    if (backend_) backend_->prepareToPlay();
}

void MPMoviePlayerController::play() {
    record("play");
    if (backend_) backend_->play();
}

void MPMoviePlayerController::pause() {
    record("pause");
    if (backend_) backend_->pause();
}

void MPMoviePlayerController::stop() {
    record("stop");
    if (backend_) backend_->stop();
}

// ---- the backend's side ----

void MPMoviePlayerController::backendSetLoadState(MPMovieLoadState state) {
    // Only a change of the Playable bit from clear to set counts. A move from Playable to
    // Playable|PlaythroughOK does not, so the controls come up at most once.
    const bool becamePlayable = (state & MPMovieLoadStatePlayable) && !(loadState_ & MPMovieLoadStatePlayable);
    loadState_ = state;
    // The controls come up with the first picture, as the platform's do, then hide by themselves.
    if (becamePlayable && controlStyle_ == MPMovieControlStyleFullscreen && !controlsShownOnce_) {
        controlsShownOnce_ = true;
        controls_->showBars();
    }
    postLater(MPMoviePlayerLoadStateDidChangeNotification);
}

void MPMoviePlayerController::backendSetPlaybackState(MPMoviePlaybackState state) {
    playbackState_ = state;
    // The controls update at once; observers hear of it later.
    controls_->playbackStateChanged();
    postLater(MPMoviePlayerPlaybackStateDidChangeNotification);
}

void MPMoviePlayerController::backendSetDuration(double seconds) {
    duration_ = seconds;
    if (controls_->barsShown()) controls_->refresh();
    postLater(MPMovieDurationAvailableNotification);
}

void MPMoviePlayerController::backendFinish(MPMovieFinishReason reason) {
    // A finish while already stopped posts only did-finish, with no repeated state notification.
    if (playbackState_ != MPMoviePlaybackStateStopped) backendSetPlaybackState(MPMoviePlaybackStateStopped);
    postLater(MPMoviePlayerPlaybackDidFinishNotification, reason);
}

void MPMoviePlayerController::backendUseDefault() {
    // Replacing backend_ destroys the old backend. The fallback then hears the earlier commands in
    // order; for example, "seek 42.5" is replayed as seek(42.5).
    TVAPP_DCHECK(countOf("stop") == 0 && countOf("done") == 0);
    backend_ = std::make_unique<LoggingMovieBackend>(selfAs<MPMoviePlayerController>());
    for (const std::string& command : commands_) {
        if (command == "prepareToPlay") backend_->prepareToPlay();
        if (command == "play") backend_->play();
        if (command == "pause") backend_->pause();
        if (command.rfind("seek ", 0) == 0) backend_->seek(std::stod(command.substr(5)));
    }
}

void MPMoviePlayerController::postLater(const char* name, int reason) {
    // Observers hear of a change on a later turn, never inside the command that caused it.
    RunLoop::main().post(
        [weak = std::weak_ptr<MPMoviePlayerController>(selfAs<MPMoviePlayerController>()), name, reason] {
            auto self = weak.lock();
            if (!self) return;
            DictRef info;
            // A negative reason (the default) means no user info. PlaybackEnded is 0, so the test
            // is >= 0, which still attaches it.
            if (reason >= 0) {
                info = Dictionary::make();
                info->set(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey, Value(reason));
            }
            NotificationCenter::defaultCenter().post(name, self, info);
        });
}

}  // namespace platform::ui
