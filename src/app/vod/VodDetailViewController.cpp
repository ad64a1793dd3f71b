/*
 * Shows one video item on a detail screen built from a layout and handles its play, favourite and
 * share actions. setMedia must come before viewDidLoad for anything to show: viewDidLoad fills the
 * picture and texts from media_, then sizes the description and the scroll area from the filled
 * text. Favourites are rows of the video favourite group, found by the item's sid. The toggle
 * removes an existing row or copies the item in, and the button is refreshed either way. The share
 * methods build plain and HTML texts from the same fields, turning missing texts into empty
 * strings.
 */
#include "src/app/vod/VodDetailViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/core/Utils.h"
#include "src/app/media/ShareEmailFrame.h"
#include "src/app/media/VideoMetadata.h"
#include "src/app/media/player/VodPlayerController.h"
#include "src/app/vod/VodNibs.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/ext/XUILabel.h"
#include "src/common/utils/Functions.h"

namespace app::vod {

using media::Media;
using namespace platform::ui;

namespace {

// Stands for an unbounded height when the description is measured.
constexpr CGFloat kVodDetailUnlimitedHeight = 100000;

// An absent text shows as an empty string.
std::string vodDetailText(const media::Text& text) { return text.value_or(""); }

}  // namespace

std::shared_ptr<VodDetailViewController> VodDetailViewController::create() {
    // Registers the layout if it is missing before building from it, so create does not depend on
    // the module registration having run.
    UINib::registerIfMissing(kVodDetailNib, &registerVodNibs);
    return makeWithNib<VodDetailViewController>(kVodDetailNib);
}

void VodDetailViewController::setMedia(media::MediaRef media) {
    media_ = std::move(media);
    setRecord(media_);
}

// ---- screen ----

void VodDetailViewController::viewDidLoad() {
    AddActionViewController::viewDidLoad();
    addViewCommentButton();
    setMod(kVodMod);
    setTitle(NSLocalizedString("Video detail"));
    // Without an item or its sid no favourite can be looked up, so the button is hidden.
    if (favButton) favButton->setHidden(!media_ || !media_->sid());
    showPicture();
    showTexts();
    // Runs after showTexts because it measures the description text just set.
    layoutContent();
    if (imgContainerView) {
        CALayer* layer = imgContainerView->layer().get();
        layer->setShadowColor(UIColor::colorWithWhite(0, 0.8));
        layer->setShadowOffset(CGSizeMake(0, 0));
        layer->setShadowRadius(2);
        layer->setShadowOpacity(1);
    }
    if (imgView) imgView->addTarget(TargetAction(selfAs<VodDetailViewController>(), &VodDetailViewController::play));
}

void VodDetailViewController::showPicture() {
    if (!imgView || !media_) return;
    // setImageURLString escapes the address once.
    imgView->setImageURLString(common::utils::isHttpUrl(media_->bigPic()) ? media_->bigPic() : media_->pic());
}

void VodDetailViewController::showTexts() {
    if (!media_) return;
    if (titleLabel) titleLabel->setText(vodDetailText(media_->title()));
    if (durLabel) {
        const media::VideoMetadataRef metadata = media_->videoMetaData();
        const float duration = metadata ? metadata->duration() : 0;
        // Missing metadata or a non-finite duration shows as zero; other durations are cut to
        // whole seconds.
        durLabel->setText(core::Utils::formatToTime(std::isfinite(duration) ? static_cast<int64_t>(duration) : 0));
    }
    if (dateLabel) dateLabel->setText(vodDetailText(media_->pubDate()));
    if (contentLabel) contentLabel->setText(vodDetailText(media_->content()));
}

void VodDetailViewController::layoutContent() {
    if (!contentLabel) return;
    CGRect f = contentLabel->frame();
    // Measures the description at its current width with no practical height limit, then fits the
    // label to the measured height.
    const CGSize size =
        string_drawing::sizeWithFont(contentLabel->text(), contentLabel->font(),
                                     CGSizeMake(f.size.width, kVodDetailUnlimitedHeight), NSLineBreakByTruncatingTail);
    f.size.height = size.height;
    contentLabel->setFrame(f);
    // The scroll area is as tall as the larger of the screen and the label's bottom: a label at y
    // 200 measured at 500 gives 700 on a 460-point screen.
    if (scrollView)
        scrollView->setContentSize(CGSizeMake(0, std::max(frame().size.height, f.origin.y + f.size.height)));
}

void VodDetailViewController::play(platform::Object*) {
    platform::log("play....");
    if (media_) media::VodPlayerController::present(*this, media_);
}

// ---- favourites ----

bool VodDetailViewController::isFavorite() {
    if (!media_ || !media_->sid()) return false;
    // A favourite is found by the item's sid in the favourite group, not by its row id.
    return Media::getMediaBySid(*media_->sid(), media::kVideoFavoriteGroup) != nullptr;
}

void VodDetailViewController::addFav(platform::Object*) {
    if (!media_ || !media_->sid()) return;
    if (const media::MediaRef found = Media::getMediaBySid(*media_->sid(), media::kVideoFavoriteGroup)) {
        // The favourite's own row id is removed, not the item's. Only a success shows a message; a
        // failure is logged.
        if (Media::removeMedia(found->mediaId())) showMessageAndFadeOut(NSLocalizedString("Removed from favorite!"));
        else platform::logf("[VodDetailViewController] could not remove favourite %d", found->mediaId());
    } else if (storeFavorite()) {
        showMessageAndFadeOut(NSLocalizedString("Added to favorite!"));
    } else {
        platform::logf("[VodDetailViewController] could not add favourite %d", media_->mediaId());
    }
    // Refreshed after every branch, including when the store refused the change.
    updateFavButton();
}

bool VodDetailViewController::storeFavorite() {
    // Copying the item's row is tried first. The fallback writes the item's fields and succeeds
    // when at least one row was added.
    if (Media::copyMedia(media_->mediaId(), media::kVideoFavoriteGroup)) return true;
    // The item's row is gone (it was the favourite just removed): store what the item holds.
    (void)media_->content();
    return Media::addMedias(platform::Array::of({platform::Value(media_->dict())}), media::kVideoFavoriteGroup) > 0;
}

// ---- sharing ----

std::optional<std::string> VodDetailViewController::shareEmailTitle() {
    // With no item the title part is empty, but the localized prefix is still returned.
    const std::string title = media_ ? vodDetailText(media_->title()) : std::string();
    return NSLocalizedString("Share via Bromwell") + " - " + title;
}

std::optional<std::string> VodDetailViewController::shareContent() {
    const std::string title = media_ ? vodDetailText(media_->title()) : std::string();
    return "//" + NSLocalizedString("I am reading news") + " [" + title + "]  [" +
           NSLocalizedString("via VardaForiPhone") + "]";
}

std::optional<std::string> VodDetailViewController::shareEmailContent() {
    if (!media_) return std::nullopt;
    const std::string content = vodDetailText(media_->content());
    // An empty description adds no paragraph; the text is escaped before it goes into the HTML.
    const std::string paragraph = content.empty() ? std::string() : "<p>" + media::htmlEscape(content) + "</p>";
    const media::Text& m3u8 = media_->m3u8();
    // The m3u8 address is used when present and non-empty, otherwise the mp4 one, or an empty
    // string.
    const std::string video = m3u8 && !m3u8->empty() ? *m3u8 : vodDetailText(media_->mp4());
    const std::string body = "<p><img width='240px' src='" + media::htmlEscape(vodDetailText(media_->pic())) +
                             "'/></p><p><video width='240px' src='" + media::htmlEscape(video) + "'></video></p>" +
                             paragraph;
    // The escaped picture, video and description go inside the e-mail frame together with the
    // item's title.
    return media::shareEmailFrame(vodDetailText(media_->title()), body);
}

}  // namespace app::vod
