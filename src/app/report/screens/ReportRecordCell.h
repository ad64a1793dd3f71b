#pragma once
// ReportRecordCell: a row of the report list (layout "ReportRecordCell", 80 high): the picture
// at the left, the text, the address, the date ("MM-dd HH:mm") and the author ("未知用户" when
// the report names none), and a play mark for a report whose video is a web address.
#include <memory>

#include "src/app/report/ReportRecord.h"
#include "src/common/ext/TableCell.h"

namespace platform::ui {
class UIImageView;
class UILabel;
}  // namespace platform::ui

namespace app::report {

inline constexpr const char* kReportRecordCellNib = "ReportRecordCell";

class ReportRecordCell : public common::ext::TableCell {
public:
    static constexpr platform::ui::CGFloat kHeight = 80;

    static void registerNib();
    // A cell from the layout.
    static std::shared_ptr<ReportRecordCell> loadFromNib();

    const ReportRecordRef& record() const noexcept { return record_; }
    void setRecord(ReportRecordRef record);

    std::shared_ptr<platform::ui::UILabel> dateLabel, addrLabel, userLabel;
    std::shared_ptr<platform::ui::UIImageView> videoIndicator;

    std::string className() const override { return "ReportRecordCell"; }

private:
    void buildLayout();
    ReportRecordRef record_;
};

// The author a report names: its user name, else its user id, else "未知用户".
std::string reportAuthor(const ReportRecord& record);

}  // namespace app::report
