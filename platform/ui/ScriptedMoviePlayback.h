#pragma once
// The scripted movie backend for tests and demos: while installed, every new movie player gets
// a backend that does nothing by itself; the script makes the events, in any order: becoming
// playable or stalled, the duration, playback state and position, and the end with a reason.
// Whether stop() also finishes the playback (as the platform's player does) is a switch.
//
// Installing replaces the process's backend factory; uninstalling (or destruction) restores the
// default. Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/MPMoviePlayerController.h"

namespace platform::ui {

class ScriptedMoviePlayback {
public:
    ScriptedMoviePlayback();
    ~ScriptedMoviePlayback();
    ScriptedMoviePlayback(const ScriptedMoviePlayback&) = delete;
    ScriptedMoviePlayback& operator=(const ScriptedMoviePlayback&) = delete;

    // When on (the default), stop() finishes with MPMovieFinishReasonPlaybackEnded.
    void setStopPostsDidFinish(bool on) { state_->stopPostsDidFinish = on; }

    // Players made since installing, oldest first (null once gone).
    std::vector<std::shared_ptr<MPMoviePlayerController>> players() const;
    // The newest player still alive; null when there is none.
    std::shared_ptr<MPMoviePlayerController> latest() const;

    // ---- events for the newest player ----
    void becomePlayable();  // load state playable + playthrough
    void stall();           // load state playable + stalled
    void setLoadState(MPMovieLoadState state);
    void setDuration(double seconds);
    void setPlaybackState(MPMoviePlaybackState state);
    void setPosition(double seconds);
    void finish(MPMovieFinishReason reason);

    struct State {
        bool stopPostsDidFinish = true;
        std::vector<std::weak_ptr<MPMoviePlayerController>> players;
    };

private:
    std::shared_ptr<MPMoviePlayerController> player() const;
    std::shared_ptr<State> state_;
};

}  // namespace platform::ui
