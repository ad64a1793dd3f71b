/*
 * Installs a backend factory on MPMoviePlayerController that records each new player, by weak
 * reference, in a shared State and gives it a ScriptedMovieBackend. The script methods send load
 * state, duration, playback state, position and finish to the newest living player through its
 * backend* calls. State is shared by the factory lambda, each backend and this object, so the stop
 * switch and the player list stay valid for all of them.
 */
#include "platform/ui/ScriptedMoviePlayback.h"

#include "platform/foundation/Check.h"

namespace platform::ui {

namespace {

class ScriptedMovieBackend final : public MoviePlayerBackend {
public:
    ScriptedMovieBackend(std::weak_ptr<MPMoviePlayerController> player,
                         std::shared_ptr<ScriptedMoviePlayback::State> state)
        : player_(std::move(player)), state_(std::move(state)) {}

    // Finishes with PlaybackEnded only while the switch is on and the player is still alive. The
    // weak reference gives the backend no strong hold on its player.
    void stop() override {
        if (!state_->stopPostsDidFinish) return;
        if (auto p = player_.lock()) p->backendFinish(MPMovieFinishReasonPlaybackEnded);
    }

private:
    std::weak_ptr<MPMoviePlayerController> player_;
    std::shared_ptr<ScriptedMoviePlayback::State> state_;
};

}  // namespace

ScriptedMoviePlayback::ScriptedMoviePlayback() : state_(std::make_shared<State>()) {
    MPMoviePlayerController::setBackendFactory(
        [state =
             state_](const std::shared_ptr<MPMoviePlayerController>& player) -> std::unique_ptr<MoviePlayerBackend> {
            // Players are appended and never pruned, so players() can contain nulls for players
            // that are gone.
            state->players.push_back(player);
            return std::make_unique<ScriptedMovieBackend>(player, state);
        });
}

// Setting an empty factory ends the scripting for players made afterwards.
ScriptedMoviePlayback::~ScriptedMoviePlayback() { MPMoviePlayerController::setBackendFactory({}); }

std::vector<std::shared_ptr<MPMoviePlayerController>> ScriptedMoviePlayback::players() const {
    std::vector<std::shared_ptr<MPMoviePlayerController>> out;
    for (const auto& weak : state_->players) out.push_back(weak.lock());
    return out;
}

std::shared_ptr<MPMoviePlayerController> ScriptedMoviePlayback::latest() const {
    // Scans from newest to oldest, skipping players that are gone.
    for (auto it = state_->players.rbegin(); it != state_->players.rend(); ++it)
        if (auto p = it->lock()) return p;
    return nullptr;
}

std::shared_ptr<MPMoviePlayerController> ScriptedMoviePlayback::player() const {
    auto p = latest();
    // Where the check does not stop the program, the calling step sees null and does nothing.
    TVAPP_DCHECK(p);  // a script step needs a player
    return p;
}

// The load-state flags are combined with bitwise or.
void ScriptedMoviePlayback::becomePlayable() { setLoadState(MPMovieLoadStatePlayable | MPMovieLoadStatePlaythroughOK); }

void ScriptedMoviePlayback::stall() { setLoadState(MPMovieLoadStatePlayable | MPMovieLoadStateStalled); }

void ScriptedMoviePlayback::setLoadState(MPMovieLoadState state) {
    if (auto p = player()) p->backendSetLoadState(state);
}

void ScriptedMoviePlayback::setDuration(double seconds) {
    if (auto p = player()) p->backendSetDuration(seconds);
}

void ScriptedMoviePlayback::setPlaybackState(MPMoviePlaybackState state) {
    if (auto p = player()) p->backendSetPlaybackState(state);
}

void ScriptedMoviePlayback::setPosition(double seconds) {
    if (auto p = player()) p->backendSetPosition(seconds);
}

void ScriptedMoviePlayback::finish(MPMovieFinishReason reason) {
    if (auto p = player()) p->backendFinish(reason);
}

}  // namespace platform::ui
