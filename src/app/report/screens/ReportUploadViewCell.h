#pragma once
// ReportUploadViewCell: a row of "My Reports" (layout "ReportUploadViewCell", reuse identifier
// "cell", 74 high): the report's picture file, its text and time ("yyyy-MM-dd HH:mm:ss"), and
// either its upload progress (waiting reports) or "Uploaded". The progress bar keeps its value
// until the next setProgress, so the screen sets it on every use of the cell.
#include <memory>

#include "platform/ui/UITableViewCell.h"
#include "src/app/report/ReportRecord.h"

namespace platform::ui {
class UIImageView;
class UILabel;
}  // namespace platform::ui
namespace common::ext {
class BProgressBar;
}

namespace app::report {

inline constexpr const char* kReportUploadCellNib = "ReportUploadViewCell";
inline constexpr const char* kReportUploadCellIdentifier = "cell";

class ReportUploadViewCell : public platform::ui::UITableViewCell {
public:
    static constexpr platform::ui::CGFloat kHeight = 74;

    static void registerNib();
    static std::shared_ptr<ReportUploadViewCell> loadFromNib();

    const ReportRecordRef& record() const noexcept { return record_; }
    void setRecord(ReportRecordRef record);
    // 0..1: the bar and the percentage.
    void setProgress(float progress);
    float progress() const;
    const platform::ui::UIColorRef& color() const noexcept { return color_; }
    // The percentage's and the status's text colour and the bar's colours.
    void setColor(platform::ui::UIColorRef color);

    std::shared_ptr<platform::ui::UIImageView> imgView, videoIndicator;
    std::shared_ptr<platform::ui::UILabel> timeLabel, contentLabel, percentLabel, statusLabel;
    std::shared_ptr<common::ext::BProgressBar> progressView;

    std::string className() const override { return "ReportUploadViewCell"; }

private:
    void buildLayout();
    ReportRecordRef record_;
    platform::ui::UIColorRef color_;
};

}  // namespace app::report
