/*
 * Builds and fills a row of the report list. registerNib stores a builder under the layout name.
 * loadFromNib asks for that layout and registers it first if it is missing. The builder makes the
 * cell and lays out its views once. After that, setRecord writes one report into the same views
 * each time the table uses the cell, and reportAuthor picks the name shown at the right.
 */
#include "src/app/report/screens/ReportRecordCell.h"

#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINib.h"
#include "src/app/core/Utils.h"
#include "src/app/report/map/BCalloutMapAnnotationView.h"
#include "src/app/report/screens/ReportCellViews.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/utils/Functions.h"

namespace app::report {

using namespace platform::ui;

// An empty user name counts as none: a report with username "" and userid "u7" shows "u7", and one
// with neither shows the fixed fallback.
std::string reportAuthor(const ReportRecord& record) {
    if (record.username && !record.username->empty()) return *record.username;
    if (record.userid && !record.userid->empty()) return *record.userid;
    return "未知用户";
}

void ReportRecordCell::registerNib() {
    UINib::registerNib(kReportRecordCellNib, [](const platform::ObjectRef&) {
        // The layout name is also the cell's reuse identifier, and that is the key the list screen
        // dequeues with.
        auto cell = makeCell<ReportRecordCell>(UITableViewCellStyleDefault, kReportRecordCellNib);
        cell->buildLayout();
        return std::vector<platform::ObjectRef>{cell};
    });
}

std::shared_ptr<ReportRecordCell> ReportRecordCell::loadFromNib() {
    return std::dynamic_pointer_cast<ReportRecordCell>(
        UINib::loadOnlyObject(kReportRecordCellNib, nullptr, &registerNib));
}

void ReportRecordCell::buildLayout() {
    setFrame(CGRectMake(0, 0, 320, kHeight));
    auto picture = reportCellPicture(CGRectMake(8, 8, 64, 64));
    // The play mark lies inside the picture's lower right corner: the picture spans 8 to 72 and
    // the mark spans 48 to 64.
    videoIndicator = reportCellPlayMark(CGRectMake(48, 48, 16, 16));
    auto title = reportCellLabel(CGRectMake(80, 6, 232, 22), 15, 0.1);
    title->setFont(UIFont::boldSystemFontOfSize(15));
    addrLabel = reportCellLabel(CGRectMake(80, 30, 232, 18), 12, 0.4);
    dateLabel = reportCellLabel(CGRectMake(80, 54, 110, 18), 12, 0.5);
    userLabel = reportCellLabel(CGRectMake(192, 54, 120, 18), 12, 0.5);
    userLabel->setTextAlignment(NSTextAlignmentRight);
    common::ext::addSubviews(*contentView(), {picture, videoIndicator, title, addrLabel, dateLabel, userLabel});
    // The picture and the title are handed to the TableCell base, which the list screen later
    // fills through setImg and titleLabel.
    setImgView(picture);
    setTitleLabel(title);
}

void ReportRecordCell::setRecord(ReportRecordRef record) {
    record_ = std::move(record);
    if (!record_) return;
    titleLabel()->setText(record_->content.value_or(""));
    addrLabel->setText(record_->addr.value_or(""));
    dateLabel->setText(record_->pubdate ? core::Utils::format("MM-dd HH:mm", static_cast<int64_t>(*record_->pubdate))
                                        : std::string());
    // Only a video given as a web address shows the mark; a missing video or any other value keeps
    // it hidden.
    videoIndicator->setHidden(!common::utils::isHttpUrl(record_->video()));
    userLabel->setText(reportAuthor(*record_));
}

}  // namespace app::report
