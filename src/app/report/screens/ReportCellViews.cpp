/*
 * Factories for the labels and image views that the report rows build, each returning a new view
 * set up with the rows' shared look.
 */
#include "src/app/report/screens/ReportCellViews.h"

#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"

namespace app::report {

using namespace platform::ui;

std::shared_ptr<UILabel> reportCellLabel(const CGRect& frame, double fontSize, double white) {
    auto label = UILabel::create(frame);
    label->setFont(UIFont::systemFontOfSize(fontSize));
    // white runs from 0 (black) to 1 (white), always opaque.
    label->setTextColor(UIColor::colorWithWhite(white, 1));
    label->setBackgroundColor(UIColor::clearColor());
    label->setLineBreakMode(NSLineBreakByTruncatingTail);
    return label;
}

std::shared_ptr<UIImageView> reportCellPicture(const CGRect& frame) {
    auto picture = UIImageView::create(frame);
    picture->setContentMode(UIViewContentModeScaleAspectFill);
    picture->setClipsToBounds(true);
    // Clipping keeps an aspect-filled picture inside its frame.
    picture->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
    return picture;
}

std::shared_ptr<UIImageView> reportCellPlayMark(const CGRect& frame) {
    auto mark = UIImageView::create(frame);
    mark->setImage(UIImage::imageNamed("small_play_btn"));
    mark->setHidden(true);
    return mark;
}

}  // namespace app::report
