/*
 * Fills a TableCell's views: a missing title or introduction shows as empty text, and a view that
 * was never set is skipped. setImg logs the descriptions of the image view and the image before
 * showing the image.
 */
#include "src/common/ext/TableCell.h"

#include "platform/foundation/Log.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"

namespace common::ext {

using namespace platform::ui;

namespace {

// Gives an empty value for a null object so the log line can still be formatted.
platform::Value tableCellDescription(const platform::Object* object) {
    if (!object) return platform::Value();
    return platform::Value(object->description());
}

}  // namespace

void TableCell::setTitle(const std::optional<std::string>& title) {
    if (titleLabel_) titleLabel_->setText(title.value_or(""));
}

void TableCell::setIntro(const std::optional<std::string>& intro) {
    if (introLabel_) introLabel_->setText(intro.value_or(""));
}

void TableCell::setImg(const UIImageRef& image) {
    platform::logf("[DEBUG] %@", platform::format("[TableCell]setImage:%@,%@", {tableCellDescription(imgView_.get()),
                                                                                tableCellDescription(image.get())}));
    if (imgView_) imgView_->setImage(image);
}

}  // namespace common::ext
