/*
 * Plays one on-demand item and keeps its watch-history row in step with playback. viewDidLoad
 * picks the address and finds or adds the history row by sid before the base view loads.
 * tryResume, reached from durationChanged while opening or from didBecomePlayable, seeks to the
 * stored position at most once. storeReachedPosition, reached from playFinished or
 * playbackWillStop, writes the current position at most once. Both need record_, so an item
 * without a sid neither resumes nor stores.
 */
#include "src/app/media/player/VodPlayerController.h"

#include <cmath>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LoggedUrl.h"
#include "platform/foundation/Value.h"
#include "platform/ui/MPMoviePlayerController.h"
#include "src/app/core/Utils.h"
#include "src/common/utils/Functions.h"

namespace app::media {

using namespace platform::ui;

namespace {

// A stored position of 3 s or less counts as not watched, and playback starts from the beginning.
constexpr float kVodMinWatchedSeconds = 3.0f;
// With 2 s or less left to play, the seek is skipped; e.g. d = 100 and p = 98.5 leave 1.5 s, so
// the item starts over.
constexpr double kVodMinRemainingSeconds = 2.0;

}  // namespace

void VodPlayerController::present(platform::ui::UIViewController& from, MediaRef media) {
    auto player = create();
    player->setMedia(std::move(media));
    from.presentViewController(player, true);
}

std::string VodPlayerController::addressOf(const Media& media) {
    // An m3u8 that isHttpUrl rejects falls back to mp4, whatever the mp4 holds; a missing value is
    // escaped as an empty string.
    const Text& chosen = common::utils::isHttpUrl(media.m3u8()) ? media.m3u8() : media.mp4();
    return core::Utils::escapeURLText(chosen.value_or(""));
}

void VodPlayerController::viewDidLoad() {
    // Without a media item nothing is set, logged or recorded, and only the base view loads.
    if (media_) {
        const std::string address = addressOf(*media_);
        setVideoURL(platform::net::Url::parse(address));
        platform::log(platform::fmt("[addPlayedRecord] :%d,%@", media_->mediaId(), platform::urlForLog(address)));
        // record_ is set before the base viewDidLoad runs; tryResume and storeReachedPosition both
        // need it.
        openHistoryRecord();
    }
    VideoPlayerController::viewDidLoad();
}

void VodPlayerController::openHistoryRecord() {
    // Without a sid the look-up could never find the row again: each play would add a copy.
    if (!media_->sid() || media_->sid()->empty()) return;
    // An existing row is reused so its playedTime can drive the resume; only a miss adds a new row
    // for the media id.
    record_ = Media::getHistoryVideoBySid(*media_->sid());
    platform::log(platform::fmt("record1:%@,%@", record_ ? platform::Value(record_->mediaId()) : platform::Value(),
                                *media_->sid()));
    if (!record_) {
        platform::log("=====add record=====");
        record_ = Media::addHistoryVideo(media_->mediaId());
    }
    platform::log(platform::fmt("record2:%@", record_ ? platform::Value(record_->playedTime()) : platform::Value()));
}

void VodPlayerController::durationChanged(const platform::Notification& notification) {
    // Resume is tried here only while the player is still opening and has not quit; tryResume
    // itself refuses a second try.
    if (!hasQuit() && playerState() == kOpening) tryResume();
    VideoPlayerController::durationChanged(notification);
}

void VodPlayerController::didBecomePlayable() { tryResume(); }

void VodPlayerController::tryResume() {
    // resumeTried_ is set only once a duration is known, so an early call leaves a later try open.
    if (resumeTried_ || !record_ || !player()) return;
    const double d = player()->duration();
    // The negated test also returns on a NaN duration.
    if (!(d > 0)) return;  // not known yet
    resumeTried_ = true;
    const float p = record_->playedTime();
    // Worked: d = 600 and p = 120 seek to 120; p = 2.5 fails the 3 s floor; d = 121 and p = 120
    // leave 1 s, so play starts from the beginning.
    if (d > p && p > kVodMinWatchedSeconds && d - p > kVodMinRemainingSeconds) player()->setCurrentPlaybackTime(p);
}

void VodPlayerController::playFinished(const platform::Notification& notification) {
    if (hasQuit()) return;
    const platform::Value reason = notification.userInfo
                                       ? notification.userInfo->get(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey)
                                       : platform::Value();
    // Only a numeric reason equal to the playback-error value counts as a failure; a missing
    // userInfo or reason counts as a normal end.
    const bool failed = reason.isNumber() && reason.intValue() == MPMovieFinishReasonPlaybackError;
    // A failure, or an end before the item was ever playable, keeps the position stored earlier.
    if (!failed && hasBeenPlayable()) storeReachedPosition();
    VideoPlayerController::playFinished(notification);
}

void VodPlayerController::playbackWillStop() { storeReachedPosition(); }

void VodPlayerController::storeReachedPosition() {
    // positionStored_ lets the first of playFinished and playbackWillStop do the write; later
    // calls store nothing.
    if (positionStored_ || !record_ || !player()) return;
    positionStored_ = true;
    const double t = player()->currentPlaybackTime();
    // NaN, infinite, zero or negative times store as 0; e.g. t = 42.7 stores 42.7f.
    const float p = std::isfinite(t) && t > 0 ? static_cast<float>(t) : 0.0f;
    // A false answer is only logged; positionStored_ stays set, so no retry follows.
    if (!Media::setHistoryVideoPlayedTime(p, 0, record_->mediaId()))
        platform::log(platform::fmt("history row %d: played time not stored", record_->mediaId()));
}

}  // namespace app::media
