#include "platform/ui/movie/MpvMovieBackend.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LoggedUrl.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MpvSession.h"
#include "platform/network/SystemProxySettings.h"
#include "platform/network/Url.h"
#include "platform/ui/MoviePlayerView.h"

namespace platform::ui {

using platform::media::MpvSession;

namespace {

// The proxy the player goes through for the address: empty for a direct connection, none when
// the system names one the player cannot use.
std::optional<std::string> mpvBackendProxyFor(const std::string& url) {
    auto parsed = platform::net::Url::parse(url);
    if (!parsed || parsed->schemeLower() == "file") return std::string();
    auto proxies = platform::net::SystemProxySettings::proxiesForURL(*parsed);
    if (!proxies || proxies->empty()) return std::string();
    const platform::net::ProxyEntry& first = proxies->front();
    if (first.kind != platform::net::ProxyEntry::Kind::Http) return std::nullopt;
    return "http://" + first.host + ":" + std::to_string(first.port);
}

MpvSession::Scaling mpvBackendScaling(MPMovieScalingMode mode) {
    switch (mode) {
        case MPMovieScalingModeNone: return MpvSession::Scaling::None;
        case MPMovieScalingModeAspectFill: return MpvSession::Scaling::Fill;
        case MPMovieScalingModeFill: return MpvSession::Scaling::Stretch;
        case MPMovieScalingModeAspectFit: break;
    }
    return MpvSession::Scaling::Fit;
}

}  // namespace

// The player's side of one playback: what the session said so far and what the player was
// told, so that each notification goes out once per change.
struct MpvMovieBackend::State : std::enable_shared_from_this<State> {
    // What the player asked for before its session was there.
    struct Asked {
        bool open = false;
        bool playing = false;
        std::optional<bool> paused;  // the last play or pause
        std::optional<double> seek;
    };

    std::weak_ptr<MPMoviePlayerController> player;
    Settings settings;
    bool libraryReady = false;
    Asked asked;
    std::unique_ptr<MpvSession> session;
    bool opened = false;
    bool playable = false;
    bool finished = false;
    bool paused = false;
    bool buffering = false;
    bool seeking = false;
    bool seekable = false;
    double length = 0;  // what the session says; a live stream's is no duration
    double position = 0;
    double seekTarget = 0;

    void libraryArrived(bool loaded);
    void openWhenReady();
    void openOnce(bool playing);
    void started(std::unique_ptr<MpvSession> started);
    void finishWithError(const char* why);
    void heard(const MpvSession::Event& event);
    void restarted(MPMoviePlayerController& p);
    void ended(MPMoviePlayerController& p, MpvSession::EndReason reason);
    void renderFrame(MPMoviePlayerController& p);
    void showState(MPMoviePlayerController& p);
    void showDuration(MPMoviePlayerController& p);
};

// The load ended: a playback asked for meanwhile opens now, unless it was stopped or the player
// let go.
void MpvMovieBackend::State::libraryArrived(bool loaded) {
    libraryReady = loaded;
    auto p = player.lock();
    if (!p || finished) return;
    if (!loaded) return p->backendUseDefault();  // lets the backend go; this state lives on in the caller
    openWhenReady();
}

void MpvMovieBackend::State::openWhenReady() {
    if (libraryReady && asked.open) openOnce(asked.playing);
}

void MpvMovieBackend::State::heard(const MpvSession::Event& event) {
    using Kind = MpvSession::Event::Kind;
    auto p = player.lock();
    if (!p || finished) return;
    switch (event.kind) {
        case Kind::Loaded: break;
        case Kind::Restarted: restarted(*p); break;
        case Kind::Duration: length = event.number, showDuration(*p); break;
        case Kind::Seekable: seekable = event.flag, showDuration(*p); break;
        case Kind::Position:
            position = event.number;
            p->backendSetPosition(event.number);
            break;
        case Kind::Paused: paused = event.flag, showState(*p); break;
        case Kind::Buffering: buffering = event.flag, showState(*p); break;
        case Kind::Seeking: seeking = event.flag, showState(*p); break;
        case Kind::FrameReady: renderFrame(*p); break;
        case Kind::Ended: ended(*p, event.reason); break;
    }
}

void MpvMovieBackend::State::showDuration(MPMoviePlayerController& p) {
    if (seekable && length > 0 && std::fabs(length - p.duration()) > 1e-3) p.backendSetDuration(length);
}

void MpvMovieBackend::State::restarted(MPMoviePlayerController& p) {
    playable = true;
    seeking = false;
    showState(p);
}

// The load and playback states from what the session said, each posted when it changed.
void MpvMovieBackend::State::showState(MPMoviePlayerController& p) {
    if (!playable) return;
    const MPMovieLoadState load =
        MPMovieLoadStatePlayable | (buffering ? MPMovieLoadStateStalled : MPMovieLoadStatePlaythroughOK);
    if (p.loadState() != load) p.backendSetLoadState(load);
    MPMoviePlaybackState playback = paused ? MPMoviePlaybackStatePaused : MPMoviePlaybackStatePlaying;
    if (seeking)
        playback = seekTarget >= position ? MPMoviePlaybackStateSeekingForward : MPMoviePlaybackStateSeekingBackward;
    if (p.playbackState() != playback) p.backendSetPlaybackState(playback);
}

void MpvMovieBackend::State::ended(MPMoviePlayerController& p, MpvSession::EndReason reason) {
    finished = true;
    p.backendFinish(reason == MpvSession::EndReason::Error ? MPMovieFinishReasonPlaybackError
                                                           : MPMovieFinishReasonPlaybackEnded);
}

void MpvMovieBackend::State::renderFrame(MPMoviePlayerController& p) {
    const auto& view = p.movieView();
    const CGSize size = view->pixelSize();
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    if (width <= 0 || height <= 0) return;
    CGImage& target = view->frameBuffer(width, height);
    if (!session->render(target.mutableData(), width, height, target.bytesPerRow())) return;
    view->showFrame();
    if (!playable) restarted(p);  // a picture on screen is playable, whichever news came first
}

void MpvMovieBackend::install(Settings settings) {
    // A program that does not wait on its way out (a test) still waits at exit.
    static std::once_flag waitsAtExit;
    std::call_once(waitsAtExit, [] { std::atexit([] { (void)waitForTeardowns(); }); });
    MPMoviePlayerController::setBackendFactory(
        [settings](const std::shared_ptr<MPMoviePlayerController>& player) -> std::unique_ptr<MoviePlayerBackend> {
            // libmpv loads from the first player on; once it is known missing, players keep the
            // default, as in a build without libmpv.
            if (MpvSession::library() == MpvSession::Library::Missing) return nullptr;
            return std::make_unique<MpvMovieBackend>(player, settings);
        });
}

bool MpvMovieBackend::waitForTeardowns(double seconds) { return MpvSession::waitForTeardowns(seconds); }

MpvMovieBackend::MpvMovieBackend(std::weak_ptr<MPMoviePlayerController> player, Settings settings)
    : state_(std::make_shared<State>()) {
    state_->player = std::move(player);
    state_->settings = settings;
    state_->libraryReady = MpvSession::library() == MpvSession::Library::Loaded;
    if (state_->libraryReady) return;
    MpvSession::loadLibraryAsync([weak = std::weak_ptr<State>(state_)](bool loaded) {
        if (auto state = weak.lock()) state->libraryArrived(loaded);
    });
}

// The session goes first: libmpv's threads end before the state they report to.
MpvMovieBackend::~MpvMovieBackend() { state_->session.reset(); }

void MpvMovieBackend::State::openOnce(bool playing) {
    if (opened) return;
    opened = true;
    auto p = player.lock();
    if (!p) return;
    const std::string& url = p->contentURL();
    const auto proxy = mpvBackendProxyFor(url);
    if (!proxy) return finishWithError("the system's proxy for this address is not an HTTP proxy");
    MpvSession::Options options;
    options.networkTimeoutSeconds = settings.networkTimeoutSeconds;
    options.httpProxy = *proxy;
    options.startPaused = !playing && !p->shouldAutoplay();
    paused = options.startPaused;
    // The session, and so its listener, goes with the state; a state gone first lets it go.
    MpvSession::createAsync(
        options, [this](const MpvSession::Event& e) { heard(e); },
        [weak = weak_from_this()](std::unique_ptr<MpvSession> session) {
            if (auto state = weak.lock()) state->started(std::move(session));
        });
}

// The session is there: it opens the movie and does what was asked meanwhile, unless the
// playback was stopped or the player let go.
void MpvMovieBackend::State::started(std::unique_ptr<MpvSession> started) {
    auto p = player.lock();
    if (!p || finished) return;
    if (!started) return finishWithError("libmpv did not start");
    session = std::move(started);
    session->setScaling(mpvBackendScaling(p->scalingMode()));
    platform::log("movie player: opening " + platform::urlForLog(p->contentURL()));
    session->load(p->contentURL());
    if (asked.paused) *asked.paused ? session->pause() : session->play();
    if (asked.seek) session->seek(*asked.seek);
}

void MpvMovieBackend::State::finishWithError(const char* why) {
    platform::log(std::string("movie player: cannot play: ") + why);
    finished = true;
    if (auto p = player.lock()) p->backendFinish(MPMovieFinishReasonPlaybackError);
}

// Until the session is there, what the player asks for is kept for it.
void MpvMovieBackend::prepareToPlay() {
    state_->asked.open = true;
    state_->openWhenReady();
}

void MpvMovieBackend::play() {
    if (state_->session) return state_->session->play();
    state_->asked.open = state_->asked.playing = true;
    state_->asked.paused = false;
    state_->openWhenReady();
}

void MpvMovieBackend::pause() {
    if (state_->session) return state_->session->pause();
    state_->asked.paused = true;
}

// The platform's player ends a stopped playback as "ended", at once.
void MpvMovieBackend::stop() {
    if (state_->session) state_->session->stop();
    if (state_->finished) return;
    state_->finished = true;
    if (auto p = state_->player.lock()) p->backendFinish(MPMovieFinishReasonPlaybackEnded);
}

void MpvMovieBackend::seek(double seconds) {
    state_->seekTarget = seconds;
    if (state_->session) return state_->session->seek(seconds);
    state_->asked.seek = seconds;
}

void MpvMovieBackend::scalingModeChanged(MPMovieScalingMode mode) {
    if (state_->session) state_->session->setScaling(mpvBackendScaling(mode));
}

void MpvMovieBackend::fullscreenChanged(bool fullscreen) {
    if (state_->session) state_->session->setFullscreen(fullscreen);
}

void MpvMovieBackend::userExited() {
    state_->finished = true;  // the player posts the did-finish itself
    if (state_->session) state_->session->stop();
}

}  // namespace platform::ui
