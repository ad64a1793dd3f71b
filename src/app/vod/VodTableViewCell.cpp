#include "src/app/vod/VodTableViewCell.h"

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "src/common/ext/XUILabel.h"

namespace app::vod {

using namespace platform::ui;

namespace {

std::string vodCellText(const media::Text& text) { return text.value_or(""); }

}  // namespace

void VodTableViewCell::setMedia(const media::MediaRef& media) {
    media_ = media;
    if (imgButton) imgButton->setImage(UIImage::imageNamed(kVodThumbnailImage), UIControlStateNormal);
    if (!media) return;
    if (titleLabel) titleLabel->setText(vodCellText(media->title()));
    if (introLabel) introLabel->setText(vodCellText(media->intro()));
    if (noteLabel) noteLabel->setText(vodCellText(media->note()));
}

void VodTableViewCell::setImgLocalPath(const std::optional<std::string>& path) {
    TableViewCell::setImgLocalPath(path);
    if (!imgButton || !path) return;
    if (UIImageRef image = UIImage::imageWithContentsOfFile(*path)) imgButton->setImage(image, UIControlStateNormal);
}

}  // namespace app::vod
