// The full-screen player over a window of its own against the fixture backend's streams: a
// live channel playing (its controls without a position bar), a video playing with its
// controls, paused from them, sought three quarters in, a live channel with the controls hidden
// by a tap, and a channel whose stream never comes, with the slow-network note the screen shows after its 15 s (asked
// for at once here).
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/MPMoviePlayerController.h"
#include "platform/ui/MoviePlayerControls.h"
#include "platform/ui/MoviePlayerView.h"
#include "platform/ui/MoviePositionBar.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using app::media::VideoPlayerController;
using platform::ui::Automation;
using platform::ui::CGPointMake;
using platform::ui::CGRect;
using platform::ui::MPMoviePlaybackStatePaused;

struct PlayerStage {
    std::shared_ptr<platform::ui::UIViewController> host;
    std::shared_ptr<platform::ui::UIWindow> window;
    std::shared_ptr<VideoPlayerController> player;
};

// Kept until main lets the lists' objects go; the last player's stream never comes, and its
// libmpv teardown is waited for then.
PlayerStage& playerStage() {
    static auto& s = galleryKeep<PlayerStage>();
    return s;
}

// Presents a player of the address over a plain screen, as the modules do.
void galleryPlay(const std::string& url) {
    PlayerStage& stage = playerStage();
    if (stage.host) stage.host->dismissViewControllerAnimated(false);
    stage.host = platform::ui::UIViewController::create();
    stage.window = Automation::showRootViewController(stage.host);
    stage.player = VideoPlayerController::createWithURLString(url);
    stage.host->presentViewController(stage.player, false);
}

// Playing, with a picture on screen (none where nothing decodes).
bool galleryPlayerShowsPicture() {
    const auto& player = playerStage().player;
    if (!player || player->playerState() != VideoPlayerController::kPlaying || !player->player()) return false;
#if TVAPP_MPV
    return player->player()->movieView()->currentFrame() != nullptr;
#else
    return true;
#endif
}

// The controls of the player in front, while their bars show.
std::shared_ptr<platform::ui::MoviePlayerControls> galleryShownControls() {
    const auto& player = playerStage().player;
    auto controls = player && player->player() ? player->player()->controls() : nullptr;
    return controls && controls->barsShown() ? controls : nullptr;
}

}  // namespace

void closeGalleryPlayer() {
    if (const auto& player = playerStage().player) player->quit();  // once: a second quit does nothing
}

EntryList playerEntries(tools::fixture::FixtureBackend& backend) {
    const std::string origin = "http://127.0.0.1:" + std::to_string(backend.port());
    const std::string base = backend.baseUrl();
    EntryList entries;
    entries.push_back(
        {"player-live", [base] { galleryPlay(base + "/live/zonghe/index.m3u8"); }, galleryPlayerShowsPicture});
    entries.push_back({"player-vod", [origin] { galleryPlay(origin + "/video/vrank-1.mp4"); },
                       [] { return galleryPlayerShowsPicture() && galleryShownControls(); }});
    // Each from a fresh start of the 4-second video, acting at its first picture.
    auto acted = std::make_shared<bool>(false);
    entries.push_back({"player-vod-paused",
                       [origin, acted] {
                           *acted = false;
                           galleryPlay(origin + "/video/vrank-1.mp4");
                       },
                       [acted] {
                           auto controls = galleryShownControls();
                           if (!*acted && galleryPlayerShowsPicture() && controls)
                               *acted = Automation::tapView(controls->playPauseButton());
                           const auto& player = playerStage().player;
                           return *acted && player->player()->playbackState() == MPMoviePlaybackStatePaused;
                       }});
    entries.push_back({"player-vod-sought",
                       [origin, acted] {
                           *acted = false;
                           galleryPlay(origin + "/video/vrank-1.mp4");
                       },
                       [acted, framesBefore = std::make_shared<uint64_t>(0)] {
                           auto controls = galleryShownControls();
                           const auto& movie = playerStage().player->player();
                           if (!*acted && galleryPlayerShowsPicture() && controls) {
                               // Paused, then a tap three quarters along the bar.
                               (void)Automation::tapView(controls->playPauseButton());
                               const auto& bar = controls->positionBar();
                               const CGRect box = bar->convertRectToView(bar->bounds(), nullptr);
                               *framesBefore = movie->movieView()->framesShown();
                               *acted = Automation::tapPoint(
                                   CGPointMake(box.origin.x + 8 + (box.size.width - 16) * 0.75, CGRectGetMidY(box)));
                           }
                           // There, paused again, with the picture of that place.
                           return *acted && controls && movie->playbackState() == MPMoviePlaybackStatePaused &&
                                  movie->movieView()->framesShown() > *framesBefore &&
                                  std::fabs(movie->currentPlaybackTime() - 0.75 * movie->duration()) < 0.5;
                       }});
    entries.push_back({"player-live-controls-hidden", [base] { galleryPlay(base + "/live/zonghe/index.m3u8"); },
                       [] {
                           // A tap on the movie, away from the bars, once they came up.
                           if (auto controls = galleryShownControls(); controls && galleryPlayerShowsPicture())
                               (void)Automation::tapView(controls);
                           const auto& player = playerStage().player;
                           return galleryPlayerShowsPicture() && !player->player()->controls()->barsShown();
                       }});
    entries.push_back({"player-error",
                       [base] {
                           galleryPlay(base + "/live/silent/index.m3u8");
                           playerStage().player->checkNetWorkSpeed();
                       },
                       [] {
                           const auto& player = playerStage().player;
                           return player && player->loadingView() &&
                                  player->playerState() == VideoPlayerController::kOpening;
                       }});
    return entries;
}

}  // namespace tools::gallery
