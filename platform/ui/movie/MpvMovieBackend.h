#pragma once
// The movie player's backend over libmpv: what the player is told goes to an MpvSession, and
// what the session reports comes back as the platform player's states and notifications.
//
//   prepareToPlay, play   open the content URL (once), then play (paused while autoplay is off
//                         and play was not asked)
//   pause, seek, stop     the session's; stop ends the playback with the "ended" reason, as the
//                         platform's player does; the viewer's "Done" ends it as "user exited"
//   scaling mode          fit, fill, stretch or none as libmpv scales the picture
//
//   load state            playable and playthrough OK from the first picture on; stalled while
//                         the session waits for data (playable stays)
//   playback state        playing, paused, seeking forward or backward (by the seek's
//                         direction), stopped at the end
//   duration available    each time the length becomes known or changes (never for live streams)
//   did finish            once per player: ended at the end of the source or a stop, error when
//                         the source fails (a refused connection, an answer that is not a stream,
//                         a missing segment, a server that sends nothing within the network
//                         time-out); every failure ends here, never in a picture presented as
//                         playing
//
// libmpv loads, from the first player made on, and each player's libmpv starts, on threads of
// their own (MpvSession::loadLibraryAsync, createAsync): the main loop goes on meanwhile, and
// what the player is told until its session is there waits for it (a stop or the player's end
// cancels it). Where libmpv cannot be loaded, the player goes on with the default backend, as in
// a build without libmpv.
//
// Pictures are rendered into the player's MoviePlayerView at its pixel size as each one is due.
// Network access follows the process's rules: http(s) only, through the proxy the system's
// settings name for the address (a direct connection when they name none; a SOCKS proxy or a
// proxy script, which the player cannot use, fails the playback instead of going around them).
// Main thread only.
#include <memory>

#include "platform/ui/MPMoviePlayerController.h"

namespace platform::media {
class MpvSession;
}

namespace platform::ui {

class MpvMovieBackend final : public MoviePlayerBackend {
public:
    struct Settings {
        // How long a source may send nothing before the playback fails.
        double networkTimeoutSeconds = 10;
    };

    // Makes every movie player from now on play through libmpv, which the first player made
    // loads; when it cannot be loaded, players go on with the default backend (they log what they
    // would play), as in a build without libmpv.
    static void install(Settings settings);
    static void install() { install(Settings{}); }
    // The program that installed the backend waits for the players' libmpv teardowns still
    // running (at most `seconds`) once its screens are gone, before it returns from main;
    // answers whether none is left.
    static bool waitForTeardowns(double seconds = 2);

    MpvMovieBackend(std::weak_ptr<MPMoviePlayerController> player, Settings settings);
    ~MpvMovieBackend() override;

    void prepareToPlay() override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    void scalingModeChanged(MPMovieScalingMode mode) override;
    void fullscreenChanged(bool fullscreen) override;
    void userExited() override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform::ui
