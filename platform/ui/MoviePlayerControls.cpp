/*
 * Builds the overlay's two bars and keeps them in step with a player held weakly. create stores
 * the player and builds both bars hidden, and layoutSubviews places them. Taps, the buttons and
 * the position bar's callbacks call showBars or hideBars, which set shown_ and start or cancel two
 * run-loop performs. The hide perform calls hideUnlessHeld, which hides the bars only while the
 * movie plays. The refresh perform redraws the times every kRefreshSeconds and schedules itself
 * again only while the bars show and the movie plays. Every closure holds the controls weakly, so
 * a perform that outlives them does nothing.
 */
#include "platform/ui/MoviePlayerControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/MPMoviePlayerController.h"
#include "platform/ui/MoviePositionBar.h"
#include "platform/ui/SystemTexts.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITouch.h"

namespace platform::ui {

namespace {

constexpr double kBarHeight = 50;
constexpr double kButtonWidth = 60;
constexpr double kButtonHeight = 30;
constexpr double kMargin = 10;
constexpr double kTimeWidth = 56;
// Between each time and the position bar, so that the knob at either end keeps clear of the text.
constexpr double kTrackGap = 6;
constexpr double kTimeFontSize = 12;

// Seeking forward or backward counts as playing, so the button reads "Pause" and the bars hide
// just as they do during normal playback.
bool controlsPlaying(MPMoviePlaybackState state) {
    return state == MPMoviePlaybackStatePlaying || state == MPMoviePlaybackStateSeekingForward ||
           state == MPMoviePlaybackStateSeekingBackward;
}

// Callers pass CGRectZero where layoutSubviews sets the real frame later.
std::shared_ptr<UIButton> controlsButton(const CGRect& frame, const std::string& title) {
    auto button = UIButton::create(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setBackgroundColor(UIColor::colorWithWhite(0.2, 0.8));
    return button;
}

std::shared_ptr<UILabel> controlsTimeLabel(const CGRect& frame, NSTextAlignment alignment) {
    auto label = UILabel::create(frame);
    label->setFont(UIFont::boldSystemFontOfSize(kTimeFontSize));
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

// player_ is set before build() because buildTopBar captures it in the Done action.
std::shared_ptr<MoviePlayerControls> MoviePlayerControls::create(const std::shared_ptr<MPMoviePlayerController>& player,
                                                                 const CGRect& frame) {
    auto controls = UIView::make<MoviePlayerControls>(frame);
    controls->player_ = player;
    controls->build();
    return controls;
}

// Both performs are cancelled here; their closures also lock a weak pointer, so a late one would
// find nothing.
MoviePlayerControls::~MoviePlayerControls() { cancelTimers(); }

std::string MoviePlayerControls::timeText(double seconds) {
    // Fractions are dropped, and negative, NaN or infinite times become 0: 65.9 gives "1:05", 3725
    // gives "1:02:05", and -3 gives "0:00".
    const long total = std::isfinite(seconds) && seconds > 0 ? static_cast<long>(std::floor(seconds)) : 0;
    char text[32];
    if (total >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// Both bars start hidden with shown_ false, so the first tap or a showBars call reveals them.
void MoviePlayerControls::build() {
    setBackgroundColor(UIColor::clearColor());
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    buildTopBar();
    buildBottomBar();
    topBar_->setHidden(true);
    bottomBar_->setHidden(true);
}

void MoviePlayerControls::buildTopBar() {
    topBar_ = UIView::create();
    topBar_->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
    done_ = controlsButton(CGRectMake(kMargin, kMargin, kButtonWidth, kButtonHeight), systemText("Done"));
    // The action holds the player weakly, so once the player is gone the Done button does nothing.
    done_->addTarget(TargetAction::function([weak = player_](Object*) {
                         if (auto p = weak.lock()) p->done();
                     }),
                     UIControlEventTouchUpInside);
    topBar_->addSubview(done_);
    addSubview(topBar_);
}

// Play/pause, elapsed time, the position bar, remaining time.
void MoviePlayerControls::buildBottomBar() {
    bottomBar_ = UIView::create();
    bottomBar_->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
    // The closures below hold the controls weakly, because the button and bar they are attached to
    // are owned by the controls, and a strong capture would form a cycle.
    const std::weak_ptr<MoviePlayerControls> weak = selfAs<MoviePlayerControls>();
    playPause_ = controlsButton(CGRectZero, systemText("Pause"));
    playPause_->addTarget(TargetAction::function([weak](Object*) {
                              if (auto self = weak.lock()) self->playOrPause();
                          }),
                          UIControlEventTouchUpInside);
    elapsed_ = controlsTimeLabel(CGRectZero, NSTextAlignmentRight);
    positionBar_ = UIView::make<MoviePositionBar>();
    positionBar_->setBackgroundColor(UIColor::clearColor());
    // Scrubbing only retimes the labels, while a seek moves the player.
    positionBar_->setOnScrub([weak](double fraction) {
        if (auto self = weak.lock()) self->scrubbed(fraction);
    });
    positionBar_->setOnSeek([weak](double fraction) {
        if (auto self = weak.lock()) self->sought(fraction);
    });
    remaining_ = controlsTimeLabel(CGRectZero, NSTextAlignmentLeft);
    for (const auto& view :
         std::initializer_list<std::shared_ptr<UIView>>{playPause_, elapsed_, positionBar_, remaining_})
        bottomBar_->addSubview(view);
    addSubview(bottomBar_);
}

// The bars span the movie's width, at its top and bottom edges; the position bar takes what
// the button, the times and the gaps beside it leave.
void MoviePlayerControls::layoutSubviews() {
    UIView::layoutSubviews();
    const CGSize size = bounds().size;
    topBar_->setFrame(CGRectMake(0, 0, size.width, kBarHeight));
    bottomBar_->setFrame(CGRectMake(0, size.height - kBarHeight, size.width, kBarHeight));
    // (50 - 30) / 2 = 10, so every control sits vertically centred in its bar.
    const double y = (kBarHeight - kButtonHeight) / 2;
    playPause_->setFrame(CGRectMake(kMargin, y, kButtonWidth, kButtonHeight));
    // The elapsed time starts at 10 + 60 + 5 = 75 points.
    double x = kMargin + kButtonWidth + kMargin / 2;
    elapsed_->setFrame(CGRectMake(x, y, kTimeWidth, kButtonHeight));
    x += kTimeWidth + kTrackGap;
    // For a width of 320: x = 75 + 56 + 6 = 137, barWidth = 320 - 137 - 6 - 56 - 10 = 111, and the
    // remaining time spans 254 to 310. Narrow views clamp the width at 0 rather than going
    // negative.
    const double barWidth = std::max(0.0, size.width - x - kTrackGap - kTimeWidth - kMargin);
    positionBar_->setFrame(CGRectMake(x, y, barWidth, kButtonHeight));
    remaining_->setFrame(CGRectMake(x + barWidth + kTrackGap, y, kTimeWidth, kButtonHeight));
}

// The bars refresh first, so they appear with current times. scheduleHide replaces any pending
// countdown, and scheduleRefresh starts a cycle only if none is pending.
void MoviePlayerControls::showBars() {
    shown_ = true;
    topBar_->setHidden(false);
    bottomBar_->setHidden(false);
    refresh();
    scheduleHide();
    scheduleRefresh();
}

// Cancelling both performs stops refreshes for bars nobody sees.
void MoviePlayerControls::hideBars() {
    shown_ = false;
    topBar_->setHidden(true);
    bottomBar_->setHidden(true);
    cancelTimers();
}

void MoviePlayerControls::refresh() {
    auto player = player_.lock();
    if (!player) return;
    const double length = player->duration();
    const double position = player->currentPlaybackTime();
    // With no known length (0 or less), the position bar and remaining time hide but the elapsed
    // time still shows. For a length of 100 and a position of 25, the bar gets 0.25 and the label
    // reads "-1:15".
    const bool seekable = length > 0;
    positionBar_->setHidden(!seekable);
    remaining_->setHidden(!seekable);
    elapsed_->setText(timeText(position));
    if (seekable) {
        remaining_->setText("-" + timeText(length - position));
        positionBar_->setValue(position / length);
    }
    playPause_->setTitle(systemText(controlsPlaying(player->playbackState()) ? "Pause" : "Play"), UIControlStateNormal);
}

// Hidden bars ignore state changes. While paused, no new timers are started. On (re)starting
// playback, a countdown is started only if none is pending, so a change does not extend one. The
// refresh cycle restarts because it stops while paused.
void MoviePlayerControls::playbackStateChanged() {
    if (!shown_) return;
    refresh();
    if (!playing()) return;
    if (!hideTimer_) scheduleHide();
    scheduleRefresh();
}

bool MoviePlayerControls::playing() const {
    auto player = player_.lock();
    return player && controlsPlaying(player->playbackState());
}

// showBars runs after the toggle, so the button title follows the new state and the countdown
// restarts from this touch.
void MoviePlayerControls::playOrPause() {
    auto player = player_.lock();
    if (!player) return;
    if (controlsPlaying(player->playbackState())) player->pause();
    else player->play();
    showBars();
}

// The finger on the bar: the time there shows, and the bars stay.
void MoviePlayerControls::scrubbed(double fraction) {
    // Nothing moves the player here; only the labels show the time under the finger, and the
    // countdown restarts so the bars stay during a drag.
    auto player = player_.lock();
    if (!player || player->duration() <= 0) return;
    const double length = player->duration();
    elapsed_->setText(timeText(fraction * length));
    remaining_->setText("-" + timeText(length - fraction * length));
    scheduleHide();
}

// A fraction of 0.5 on a 120 s movie seeks to 60 s. showBars then reads the new time back from the
// player.
void MoviePlayerControls::sought(double fraction) {
    auto player = player_.lock();
    if (!player || player->duration() <= 0) return;
    player->setCurrentPlaybackTime(fraction * player->duration());
    showBars();
}

void MoviePlayerControls::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // A tap on the movie itself toggles the bars; one on a bar keeps them.
    const bool onMovie = !touches.empty() && touches.front()->view().get() == this;
    if (shown_ && onMovie) hideBars();
    else showBars();
    (void)event;
}

void MoviePlayerControls::scheduleHide() {
    // Only one hide perform is pending at a time, so each touch pushes hiding kHideSeconds later.
    if (hideTimer_) RunLoop::main().cancelPerform(hideTimer_);
    hideTimer_ = RunLoop::main().performAfter(
        kHideSeconds, [weak = std::weak_ptr<MoviePlayerControls>(selfAs<MoviePlayerControls>())] {
            auto self = weak.lock();
            if (!self) return;
            // The id is cleared before acting, so cancelTimers skips a perform that already ran
            // and playbackStateChanged sees none pending.
            self->hideTimer_ = 0;
            self->hideUnlessHeld();
        });
}

// Not playing, the bars stay until playback starts again (playbackStateChanged) or a tap.
void MoviePlayerControls::hideUnlessHeld() {
    // If paused, hideTimer_ is now 0, so playbackStateChanged starts a fresh countdown when
    // playback resumes.
    if (playing()) hideBars();
}

void MoviePlayerControls::scheduleRefresh() {
    // At most one refresh perform waits at a time; a call while one is pending does nothing.
    if (refreshTimer_) return;
    refreshTimer_ = RunLoop::main().performAfter(
        kRefreshSeconds, [weak = std::weak_ptr<MoviePlayerControls>(selfAs<MoviePlayerControls>())] {
            auto self = weak.lock();
            if (!self) return;
            self->refreshTimer_ = 0;
            // Hidden bars end the cycle here.
            if (!self->shown_) return;
            self->refresh();
            // Still times stay still: a paused movie's bars are not redrawn until something changes.
            if (self->playing()) self->scheduleRefresh();
        });
}

void MoviePlayerControls::cancelTimers() {
    if (hideTimer_) RunLoop::main().cancelPerform(hideTimer_);
    if (refreshTimer_) RunLoop::main().cancelPerform(refreshTimer_);
    // 0 is the "none pending" value that the scheduling methods test.
    hideTimer_ = refreshTimer_ = 0;
}

}  // namespace platform::ui
