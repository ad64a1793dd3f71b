/*
 * Fills a video row: setMedia resets the picture button to the placeholder and copies the item's
 * texts into its labels, and setImgLocalPath, once the base class keeps the path, swaps in the
 * image read from that file. Both pictures are scaled to the button's current bounds.
 */
#include "src/app/vod/VodTableViewCell.h"

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "src/common/ext/UIImageAdditions.h"
#include "src/common/ext/XUILabel.h"

namespace app::vod {

using namespace platform::ui;

namespace {

std::string vodCellText(const media::Text& text) { return text.value_or(""); }

// Pictures fill the button: a button shows its image at the image's own size.
void vodCellShowPicture(UIButton& button, const UIImageRef& image) {
    if (!image) return;
    button.setImage(common::ext::scaleToSize(image, button.bounds().size), UIControlStateNormal);
}

}  // namespace

void VodTableViewCell::setMedia(const media::MediaRef& media) {
    media_ = media;
    // Set before the null check, so even a row given no item loses its previous picture.
    if (imgButton) vodCellShowPicture(*imgButton, UIImage::imageNamed(kVodThumbnailImage));
    if (!media) return;
    if (titleLabel) titleLabel->setText(vodCellText(media->title()));
    if (introLabel) introLabel->setText(vodCellText(media->intro()));
    if (noteLabel) noteLabel->setText(vodCellText(media->note()));
}

void VodTableViewCell::setImgLocalPath(const std::optional<std::string>& path) {
    TableViewCell::setImgLocalPath(path);
    if (!imgButton || !path) return;
    vodCellShowPicture(*imgButton, UIImage::imageWithContentsOfFile(*path));
}

}  // namespace app::vod
