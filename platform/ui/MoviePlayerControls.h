#pragma once
// MoviePlayerControls: the full-screen player's controls over the movie. A bar at the top with
// "Done"; a bar at the bottom with play/pause, the elapsed time, the position bar and the time
// remaining (the position bar and the remaining time only when the movie has a length: a live
// stream has none to seek in). A tap on the movie shows the bars, a tap on the movie while they
// show hides them, and they hide by themselves a few seconds after the last touch, but only while
// the movie plays: paused (or stopped) they stay, so the first tap lands on play; once playback
// resumes they hide after the same delay (run-loop timers, so the virtual clock moves them in
// tests). While shown, the times follow playback as it plays.
//
// The controls cover the player's view and drive the player they were made for (held weakly).
// Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

class MPMoviePlayerController;
class MoviePositionBar;
class UIButton;
class UILabel;

class MoviePlayerControls : public UIView {
public:
    // Seconds the bars stay after the last touch; how often the times are redrawn meanwhile.
    static constexpr double kHideSeconds = 5;
    static constexpr double kRefreshSeconds = 0.5;

    static std::shared_ptr<MoviePlayerControls> create(const std::shared_ptr<MPMoviePlayerController>& player,
                                                       const CGRect& frame);

    bool barsShown() const noexcept { return shown_; }
    // Shows the bars (again) and restarts the time until they hide.
    void showBars();
    void hideBars();
    // Times, position and the play/pause title from the player now.
    void refresh();
    // The player's playback state changed: the shown bars follow it, and start their time
    // until they hide when playback (re)starts.
    void playbackStateChanged();

    const std::shared_ptr<UIButton>& doneButton() const noexcept { return done_; }
    const std::shared_ptr<UIButton>& playPauseButton() const noexcept { return playPause_; }
    const std::shared_ptr<MoviePositionBar>& positionBar() const noexcept { return positionBar_; }
    const std::shared_ptr<UILabel>& elapsedLabel() const noexcept { return elapsed_; }
    const std::shared_ptr<UILabel>& remainingLabel() const noexcept { return remaining_; }
    const std::shared_ptr<UIView>& topBar() const noexcept { return topBar_; }
    const std::shared_ptr<UIView>& bottomBar() const noexcept { return bottomBar_; }

    // "1:05", "1:02:05": playback times as the controls write them.
    static std::string timeText(double seconds);

    void layoutSubviews() override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    std::string className() const override { return "MoviePlayerControls"; }
    ~MoviePlayerControls() override;

private:
    void build();
    void buildTopBar();
    void buildBottomBar();
    void playOrPause();
    void scrubbed(double fraction);
    void sought(double fraction);
    void scheduleHide();
    void hideUnlessHeld();
    bool playing() const;
    void scheduleRefresh();
    void cancelTimers();

    std::weak_ptr<MPMoviePlayerController> player_;
    bool shown_ = false;
    RunLoop::PerformId hideTimer_ = 0;
    RunLoop::PerformId refreshTimer_ = 0;
    std::shared_ptr<UIView> topBar_, bottomBar_;
    std::shared_ptr<UIButton> done_, playPause_;
    std::shared_ptr<MoviePositionBar> positionBar_;
    std::shared_ptr<UILabel> elapsed_, remaining_;
};

}  // namespace platform::ui
