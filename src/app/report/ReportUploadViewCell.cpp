/*
 * Builds and fills the table cell for one queued report: its text, publication time, a picture,
 * and either an upload progress bar with a percentage or an "Uploaded" status. The factory that
 * registerNib registers creates the cell and calls buildLayout, so every subview exists before
 * setColor, setRecord or setProgress use them; those three use the subviews without checking them.
 * setRecord uses the record's isUploaded flag to choose which bottom row shows, while setProgress
 * and progress write and read the bar directly.
 */
#include "src/app/report/ReportUploadViewCell.h"

#include <cmath>

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINib.h"
#include "src/app/core/Utils.h"
#include "src/app/report/ReportUtils.h"
#include "src/common/ext/BProgressBar.h"

namespace app::report {

using namespace platform::ui;

namespace {

// Shared label setup: clear background and tail truncation, with the size and grey level chosen by
// the caller (white 0.1 is near black, 0.5 is mid grey).
std::shared_ptr<UILabel> uploadCellLabel(const CGRect& frame, double size, double white) {
    auto label = UILabel::create(frame);
    label->setFont(UIFont::systemFontOfSize(size));
    label->setTextColor(UIColor::colorWithWhite(white, 1));
    label->setBackgroundColor(UIColor::clearColor());
    label->setLineBreakMode(NSLineBreakByTruncatingTail);
    return label;
}

}  // namespace

void ReportUploadViewCell::registerNib() {
    UINib::registerNib(kReportUploadCellNib, [](const platform::ObjectRef&) {
        auto cell = makeCell<ReportUploadViewCell>(UITableViewCellStyleDefault, kReportUploadCellIdentifier);
        cell->buildLayout();
        return std::vector<platform::ObjectRef>{cell};
    });
}

std::shared_ptr<ReportUploadViewCell> ReportUploadViewCell::loadFromNib() {
    // A nib object of another class comes back as null from the cast rather than as a wrong
    // pointer.
    return std::dynamic_pointer_cast<ReportUploadViewCell>(
        UINib::loadOnlyObject(kReportUploadCellNib, nullptr, &registerNib));
}

void ReportUploadViewCell::buildLayout() {
    // The frame is fixed at 320 wide. The 60-point picture sits at x 8, so the text column starts
    // at 76 (8 + 60 + 8). The 16-point play mark at 48,47 ends at 64, which is 4 points inside the
    // picture's bottom-right corner.
    setFrame(CGRectMake(0, 0, 320, kHeight));
    imgView = UIImageView::create(CGRectMake(8, 7, 60, 60));
    imgView->setContentMode(UIViewContentModeScaleAspectFill);
    imgView->setClipsToBounds(true);
    imgView->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
    videoIndicator = UIImageView::create(CGRectMake(48, 47, 16, 16));
    videoIndicator->setImage(UIImage::imageNamed("small_play_btn"));
    videoIndicator->setHidden(true);
    contentLabel = uploadCellLabel(CGRectMake(76, 6, 236, 22), 15, 0.1);
    timeLabel = uploadCellLabel(CGRectMake(76, 28, 236, 16), 12, 0.5);
    progressView = common::ext::BProgressBar::create(CGRectMake(76, 50, 190, 14));
    percentLabel = uploadCellLabel(CGRectMake(270, 48, 42, 18), 12, 0.3);
    percentLabel->setTextAlignment(NSTextAlignmentRight);
    // The status row takes the same place as the bar and the percentage; setRecord shows either
    // the status row or those two.
    statusLabel = uploadCellLabel(CGRectMake(76, 48, 236, 18), 13, 0.3);
    statusLabel->setHidden(true);
    for (const std::shared_ptr<UIView>& v :
         {std::shared_ptr<UIView>(imgView), std::shared_ptr<UIView>(videoIndicator),
          std::shared_ptr<UIView>(contentLabel), std::shared_ptr<UIView>(timeLabel),
          std::shared_ptr<UIView>(progressView), std::shared_ptr<UIView>(percentLabel),
          std::shared_ptr<UIView>(statusLabel)})
        contentView()->addSubview(v);
    // The bar and the percentage start at 0 and "0%".
    setProgress(0);
}

void ReportUploadViewCell::setColor(UIColorRef color) {
    color_ = std::move(color);
    percentLabel->setTextColor(color_);
    statusLabel->setTextColor(color_);
    progressView->setBarStartColor(color_);
    progressView->setBarColor(color_);
}

void ReportUploadViewCell::setRecord(ReportRecordRef record) {
    record_ = std::move(record);
    if (!record_) return;
    contentLabel->setText(record_->content.value_or(""));
    // The publication time is truncated to whole seconds before it is formatted; without one the
    // label is blank.
    timeLabel->setText(record_->pubdate
                           ? core::Utils::format("yyyy-MM-dd HH:mm:ss", static_cast<int64_t>(*record_->pubdate))
                           : std::string());
    // Only the report's own files in the media folder are read, whatever the row says.
    const std::optional<std::string> picture = record_->thumbnail();
    imgView->setImage(ReportUtils::isMediaFilePath(picture) ? UIImage::imageWithContentsOfFile(*picture) : nullptr);
    const bool uploaded = record_->isUploaded;
    progressView->setHidden(uploaded);
    percentLabel->setHidden(uploaded);
    statusLabel->setHidden(!uploaded);
    statusLabel->setText(uploaded ? NSLocalizedString("Uploaded") : std::string());
    const std::optional<std::string> video = record_->video();
    // The play mark shows only for a non-empty video path.
    videoIndicator->setHidden(!video || video->empty());
}

void ReportUploadViewCell::setProgress(float progress) {
    progressView->setProgress(progress);
    // The value is rounded to the nearest percent: 0.456 gives lround(45.6) = 46 and the text
    // "46%".
    percentLabel->setText(std::to_string(static_cast<int>(std::lround(progress * 100))) + "%");
}

float ReportUploadViewCell::progress() const { return static_cast<float>(progressView->progress()); }

}  // namespace app::report
