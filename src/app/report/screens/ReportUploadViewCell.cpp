/*
 * Builds and fills a row of the upload list. The builder makes the cell with reuse identifier
 * "cell" and lays it out once. setRecord writes a report's text, time, picture and upload state,
 * and setProgress and setColor adjust the progress part afterwards. The bar with its percentage
 * and the status label share one line, and setRecord shows either the pair or the label from the
 * report's isUploaded flag.
 */
#include "src/app/report/screens/ReportUploadViewCell.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIScreen.h"
#include "src/app/core/Utils.h"
#include "src/app/report/ReportUtils.h"
#include "src/app/report/screens/ReportCellViews.h"
#include "src/common/ext/BProgressBar.h"
#include "src/common/ext/UIFunctions.h"

namespace app::report {

using namespace platform::ui;

void ReportUploadViewCell::registerNib() {
    UINib::registerNib(kReportUploadCellNib, [](const platform::ObjectRef&) {
        // The builder is stored under the layout name but gives the cell the identifier "cell",
        // and that is what the upload screen dequeues with.
        auto cell = makeCell<ReportUploadViewCell>(UITableViewCellStyleDefault, kReportUploadCellIdentifier);
        cell->buildLayout();
        return std::vector<platform::ObjectRef>{cell};
    });
}

std::shared_ptr<ReportUploadViewCell> ReportUploadViewCell::loadFromNib() {
    return std::dynamic_pointer_cast<ReportUploadViewCell>(
        UINib::loadOnlyObject(kReportUploadCellNib, nullptr, &registerNib));
}

void ReportUploadViewCell::buildLayout() {
    setFrame(CGRectMake(0, 0, 320, kHeight));
    imgView = reportCellPicture(CGRectMake(8, 7, 60, 60));
    videoIndicator = reportCellPlayMark(CGRectMake(48, 47, 16, 16));
    contentLabel = reportCellLabel(CGRectMake(76, 6, 236, 22), 15, 0.1);
    timeLabel = reportCellLabel(CGRectMake(76, 28, 236, 16), 12, 0.5);
    progressView = common::ext::BProgressBar::create(CGRectMake(76, 50, 190, 14));
    percentLabel = reportCellLabel(CGRectMake(270, 48, 42, 18), 12, 0.3);
    percentLabel->setTextAlignment(NSTextAlignmentRight);
    // The status label covers the same line as the bar and the percentage, so it starts hidden.
    statusLabel = reportCellLabel(CGRectMake(76, 48, 236, 18), 13, 0.3);
    statusLabel->setHidden(true);
    common::ext::addSubviews(
        *contentView(), {imgView, videoIndicator, contentLabel, timeLabel, progressView, percentLabel, statusLabel});
    // Setting 0 here makes a fresh cell read "0%" and show an empty bar.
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
    timeLabel->setText(record_->pubdate
                           ? core::Utils::format("yyyy-MM-dd HH:mm:ss", static_cast<int64_t>(*record_->pubdate))
                           : std::string());
    // Only the report's own files in the media folder are read, whatever the row says.
    const std::optional<std::string> picture = record_->thumbnail();
    // Reduced to the cell's picture: the report's photo may be a camera's, far past its size.
    const CGSize shown = imgView->bounds().size;
    const double scale = UIScreen::mainScreen()->scale();
    // Example: a 60 by 60 picture on a scale 2 screen gives a side of 120 pixels; ceil rounds a
    // fractional product up to the next whole pixel.
    const int side = static_cast<int>(std::ceil(std::max(shown.width, shown.height) * scale));
    // A missing picture, or one outside the media folder, clears the image, so a reused cell does
    // not keep an older one.
    imgView->setImage(ReportUtils::isMediaFilePath(picture) ? UIImage::reducedImageWithContentsOfFile(*picture, side)
                                                            : nullptr);
    const bool uploaded = record_->isUploaded;
    progressView->setHidden(uploaded);
    percentLabel->setHidden(uploaded);
    statusLabel->setHidden(!uploaded);
    // Waiting reports get empty status text, so a reused cell does not carry "Uploaded" over.
    statusLabel->setText(uploaded ? NSLocalizedString("Uploaded") : std::string());
    const std::optional<std::string> video = record_->video();
    // Any non-empty video value shows the mark here, a local file included.
    videoIndicator->setHidden(!video || video->empty());
}

void ReportUploadViewCell::setProgress(float progress) {
    progressView->setProgress(progress);
    // Example: 0.456 becomes 45.6, rounds to 46, and shows as "46%".
    percentLabel->setText(std::to_string(static_cast<int>(std::lround(progress * 100))) + "%");
}

// The value is read back from the bar, so it is whatever the last setProgress gave.
float ReportUploadViewCell::progress() const { return static_cast<float>(progressView->progress()); }

}  // namespace app::report
