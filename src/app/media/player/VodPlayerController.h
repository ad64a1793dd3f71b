#pragma once
// VodPlayerController: the player of one video-on-demand item. It plays the item's "m3u8"
// address when that is a web address (http or https, any case), else its "mp4" address, escaped
// only where it holds characters a URL cannot carry ("%XX" escapes stay). The item's row in the
// watch history ("video_history") is found by its sid or made when the screen opens; an item
// without a sid gets none.
//
// Resume: the stored position p is sought once, as soon as the duration d is known while opening
// or at the first playable state, when more than 3 s were watched and more than 2 s remain.
// The reached position (never negative) is stored, with the time, when playback ends or the
// viewer leaves a video that has played; an end with an error keeps the stored point.
#include <memory>
#include <optional>
#include <string>

#include "src/app/media/Media.h"
#include "src/app/media/player/VideoPlayerController.h"

namespace app::media {

class VodPlayerController : public VideoPlayerController {
public:
    static std::shared_ptr<VodPlayerController> create() { return make<VodPlayerController>(); }
    // A player of `media`, presented over `from` (animated).
    static void present(platform::ui::UIViewController& from, MediaRef media);

    const MediaRef& media() const noexcept { return media_; }
    void setMedia(MediaRef media) { media_ = std::move(media); }
    // The item's history row; none before the view loads or for an item without a sid.
    const MediaRef& record() const noexcept { return record_; }

    // The address the item plays: its web m3u8, else its mp4, escaped for a URL.
    static std::string addressOf(const Media& media);

    void viewDidLoad() override;
    void durationChanged(const platform::Notification& notification) override;
    void playFinished(const platform::Notification& notification) override;

    std::string className() const override { return "VodPlayerController"; }

protected:
    void didBecomePlayable() override;
    void playbackWillStop() override;

private:
    void openHistoryRecord();
    void tryResume();
    void storeReachedPosition();

    MediaRef media_;
    MediaRef record_;
    bool resumeTried_ = false;
    bool positionStored_ = false;
};

}  // namespace app::media
