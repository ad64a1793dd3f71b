/*
 * Builds the two media list cells in code and registers each as a nib builder: a text-only cell,
 * and MediaTableViewCell2, which adds a picture on the left and moves the text column right.
 * loadFromNib gets a cell through those builders, and setMedia fills its title, intro and note
 * labels. The picture cell shows a placeholder until a usable image arrives. It takes a file's
 * picture from the thumbnail cache at once when cached, and otherwise through a decode whose
 * handle it keeps until the next image or reuse.
 */
#include "src/app/media/views/MediaTableViewCell.h"

#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINib.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/ext/XUILabel.h"

namespace app::media {

using namespace platform::ui;

namespace {

constexpr CGFloat kMediaCellWidth = 320;
constexpr CGFloat kMediaCellHeight = 80;
constexpr CGFloat kMediaCellMargin = 10;
constexpr CGFloat kMediaCellPictureWidth = 80;
constexpr CGFloat kMediaCellPictureHeight = 60;
// A picture narrower or shorter than 5 points counts as unusable and shows the placeholder
// instead.
constexpr CGFloat kMediaCellSmallestPicture = 5;

std::shared_ptr<UILabel> mediaCellLabel(const CGRect& frame, CGFloat size, const UIColorRef& color) {
    auto label = UILabel::create(frame);
    label->setFont(UIFont::systemFontOfSize(size));
    label->setTextColor(color);
    label->setBackgroundColor(UIColor::clearColor());
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    return label;
}

// A missing text becomes an empty string, so a reused cell does not keep the previous row's label.
std::string mediaCellText(const Text& text) { return text ? *text : std::string(); }

}  // namespace

void MediaTableViewCell::buildLayout(const char* reuseIdentifier, CGFloat textLeft) {
    setStyleAndIdentifier(UITableViewCellStyleDefault, reuseIdentifier);
    initWithFrame(CGRectMake(0, 0, kMediaCellWidth, kMediaCellHeight));
    // The text column ends 10 points before the right edge: the plain cell's column starts at 10
    // and is 300 wide, the picture cell's starts at 100 and is 210 wide.
    const CGFloat width = kMediaCellWidth - textLeft - kMediaCellMargin;
    titleLabel_ = mediaCellLabel(CGRectMake(textLeft, 8, width, 20), 16, UIColor::blackColor());
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(16));
    introLabel_ = common::ext::XUILabel::create(CGRectMake(textLeft, 30, width, 30));
    introLabel_->setFont(UIFont::systemFontOfSize(13));
    introLabel_->setTextColor(UIColor::colorWithWhite(0.35, 1));
    introLabel_->setBackgroundColor(UIColor::clearColor());
    introLabel_->setNumberOfLines(2);
    introLabel_->setVerticalAlignment(0);
    introLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    noteLabel_ = mediaCellLabel(CGRectMake(textLeft, 60, width, 14), 11, UIColor::colorWithWhite(0.55, 1));
    for (const auto& label :
         {std::static_pointer_cast<UIView>(titleLabel_), std::static_pointer_cast<UIView>(introLabel_),
          std::static_pointer_cast<UIView>(noteLabel_)})
        contentView()->addSubview(label);
}

void MediaTableViewCell::registerNibs() {
    // Each builder makes a new cell under its own nib name and returns it as the only object.
    UINib::registerNib(kMediaCellNib, [](const platform::ObjectRef&) {
        auto cell = std::make_shared<MediaTableViewCell>();
        cell->buildLayout(kMediaCellNib, kMediaCellMargin);
        return std::vector<platform::ObjectRef>{cell};
    });
    UINib::registerNib(kMediaCellNib2, [](const platform::ObjectRef&) {
        auto cell = std::make_shared<MediaTableViewCell2>();
        // The text starts after margin, picture and margin: 10 + 80 + 10 = 100.
        cell->buildLayout(kMediaCellNib2, 2 * kMediaCellMargin + kMediaCellPictureWidth);
        // The 80 by 60 picture sits centred in the 80-high cell, (80 - 60) / 2 = 10 from the top.
        cell->imgView_ = common::ext::XUIImageView::create(CGRectMake(kMediaCellMargin,
                                                                      (kMediaCellHeight - kMediaCellPictureHeight) / 2,
                                                                      kMediaCellPictureWidth, kMediaCellPictureHeight));
        cell->imgView_->setContentMode(UIViewContentModeScaleAspectFill);
        cell->imgView_->setClipsToBounds(true);
        cell->contentView()->addSubview(cell->imgView_);
        // A null image is never usable, so a new cell starts on the placeholder.
        cell->setImg(nullptr);
        return std::vector<platform::ObjectRef>{cell};
    });
}

std::shared_ptr<MediaTableViewCell> MediaTableViewCell::loadFromNib(const char* nibName) {
    // A nib whose object is not a MediaTableViewCell gives null rather than a cell of the wrong
    // type.
    return std::dynamic_pointer_cast<MediaTableViewCell>(UINib::loadOnlyObject(nibName, nullptr, &registerNibs));
}

void MediaTableViewCell::setMedia(const MediaRef& media) {
    media_ = media;
    // A null media clears all three labels.
    titleLabel_->setText(media ? mediaCellText(media->title()) : std::string());
    introLabel_->setText(media ? mediaCellText(media->intro()) : std::string());
    noteLabel_->setText(media ? mediaCellText(media->note()) : std::string());
}

void MediaTableViewCell2::setImg(const UIImageRef& image) {
    // Releases the handle of any pending decode before the given image is shown.
    imgFileLoad_.reset();
    showImg(image);
}

void MediaTableViewCell2::showImg(const UIImageRef& image) {
    const bool usable =
        image && image->size().width >= kMediaCellSmallestPicture && image->size().height >= kMediaCellSmallestPicture;
    imgView_->setImage(usable ? image : UIImage::imageNamed(kThumbnailImage));
}

common::ext::ThumbnailFit MediaTableViewCell2::imgFit() const {
    return common::ext::ThumbnailFit{imgView_->bounds().size, imgView_->contentMode()};
}

void MediaTableViewCell2::setImgFile(const std::string& path) {
    const auto& thumbnails = common::ext::ThumbnailCache::shared();
    const common::ext::ThumbnailFit fit = imgFit();
    // A cached picture for this file and fit is shown at once and starts no decode.
    if (UIImageRef kept = thumbnails->cached(path, fit)) {
        setImg(kept);
        return;
    }
    // The placeholder shows while the decode runs; the callback holds the cell only weakly, and
    // its setImg also drops the handle.
    setImg(nullptr);
    const std::weak_ptr<MediaTableViewCell2> weakSelf = selfAs<MediaTableViewCell2>();
    imgFileLoad_ = thumbnails->load(path, fit, [weakSelf](const UIImageRef& image) {
        if (auto self = weakSelf.lock()) self->setImg(image);
    });
}

void MediaTableViewCell2::prepareForReuse() {
    MediaTableViewCell::prepareForReuse();
    // Releases the handle of a decode still pending for the row the cell showed before.
    imgFileLoad_.reset();
}

}  // namespace app::media
