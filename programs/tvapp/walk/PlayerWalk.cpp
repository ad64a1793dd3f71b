/*
 * Builds the live module's steps and two step makers that other modules reuse for any player in
 * front. Playing is judged by walkPlayerMoves, which keeps the first picture it sees in a
 * WalkMotion and compares later pictures with it. walkPlayingStep gives every step its own
 * WalkMotion, so one step's first picture never carries into another. Closing and pausing both tap
 * the movie first when the controls' bars are hidden, then tap their button.
 */
#include "programs/tvapp/walk/PlayerWalk.h"

#include <cstring>
#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/ui/Automation.h"
#include "platform/ui/MPMoviePlayerController.h"
#include "platform/ui/MoviePlayerControls.h"
#include "platform/ui/MoviePlayerView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITableViewCell.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/live/LiveRootViewController.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/common/ext/TableView.h"

namespace tvapp::entry {

namespace {

using platform::ui::Automation;
using platform::ui::CGImageRef;

// Least time between the reference picture and a picture compared with it.
constexpr double kWalkMotionSeconds = 1.0;

std::shared_ptr<app::media::VideoPlayerController> walkPlayer() {
    return walkVisible<app::media::VideoPlayerController>();
}

// A picture the player showed and when: shown pictures never change, so a later one that
// differs is motion.
struct WalkMotion {
    CGImageRef first;
    double at = 0;
};

bool walkPicturesDiffer(const platform::ui::CGImage& a, const platform::ui::CGImage& b) {
    // Sizes are compared first, so memcmp only runs on pictures of equal width and height. It
    // covers bytesPerRow times height bytes of each picture, row padding included.
    return a.width() != b.width() || a.height() != b.height() ||
           std::memcmp(a.data(), b.data(), a.bytesPerRow() * static_cast<size_t>(a.height())) != 0;
}

bool walkPlayerMoves(WalkMotion& motion) {
    auto screen = walkPlayer();
    // No player, or a state other than playing, counts as no motion, and nothing is recorded.
    if (!screen || screen->playerState() != app::media::VideoPlayerController::kPlaying || !screen->player())
        return false;
#if TVAPP_MPV
    const CGImageRef frame = screen->player()->movieView()->currentFrame();
    // A missing frame is skipped without touching the record.
    if (!frame) return false;
    const double now = platform::Clock::now();
    // The first frame seen becomes the reference and is never replaced. For example, with the
    // first frame at 10.0 s, a poll at 10.4 s returns false without comparing, and one at 11.0 s
    // compares with that same first frame.
    if (!motion.first) motion = {frame, now};
    return now - motion.at >= kWalkMotionSeconds && walkPicturesDiffer(*motion.first, *frame);
#else
    (void)motion;
    return true;  // nothing decodes in this build: playing is as far as it goes
#endif
}

std::shared_ptr<app::live::LiveRootViewController> walkChannelList() {
    return walkInNavigation<app::live::LiveRootViewController>();
}

void walkPlayFirstChannel() {
    auto list = walkChannelList();
    auto table = list ? list->tableView() : nullptr;
    // The cell is nullptr when row 0 cannot be had, and then no tap happens.
    auto cell = table ? table->cellForRowAtIndexPath(platform::ui::NSIndexPath::indexPathForRow(0, 0)) : nullptr;
    if (cell && cell->accessoryView()) (void)Automation::tapView(cell->accessoryView());
}

}  // namespace

RunWalk::Step walkPlayingStep(std::string state, std::function<void()> action) {
    // Held by the predicate's lambda, so the reference picture survives between polls of this step
    // and stays apart from other steps' references.
    auto motion = std::make_shared<WalkMotion>();
    return {std::move(state), std::move(action), [motion] { return walkPlayerMoves(*motion); }, {}};
}

RunWalk::Step walkPlayerClosedStep(std::string state) {
    return {std::move(state),
            [] {
                auto screen = walkPlayer();
                // With no player in front the action does nothing; the predicate, which waits for
                // no player, then already holds.
                if (!screen || !screen->player()) return;
                // The controls hide a few seconds after they came up: a tap on the movie brings
                // them back.
                if (!screen->player()->controls()->barsShown()) (void)Automation::tapView(screen->player()->controls());
                (void)Automation::tapView(screen->player()->doneButton());
            },
            [] { return !walkPlayer(); },
            {}};
}

std::vector<RunWalk::Step> liveWalkSteps() {
    std::vector<RunWalk::Step> steps;
    steps.push_back({"live-channels",
                     [] { walkOpenTile("直播"); },
                     [] {
                         auto list = walkChannelList();
                         // At least one channel row is enough to move on.
                         return list && list->tableView() && list->tableView()->numberOfRowsInSection(0) > 0;
                     },
                     {}});
    steps.push_back(walkPlayingStep("live-playing", walkPlayFirstChannel));
    // Paused from the controls, which show again on a tap once they have hidden.
    steps.push_back({"live-paused",
                     [] {
                         auto screen = walkPlayer();
                         if (!screen || !screen->player()) return;
                         const auto& controls = screen->player()->controls();
                         // The same tap that brings the bars back when closing, made before the
                         // play/pause button is tapped.
                         if (!controls->barsShown()) (void)Automation::tapView(controls);
                         (void)Automation::tapView(controls->playPauseButton());
                     },
                     [] {
                         auto screen = walkPlayer();
                         // Passes only on the player's reported paused state, not on how the
                         // button looks.
                         return screen && screen->player() &&
                                screen->player()->playbackState() == platform::ui::MPMoviePlaybackStatePaused;
                     },
                     {}});
    steps.push_back(walkPlayerClosedStep("live-closed"));
    return steps;
}

}  // namespace tvapp::entry
