/*
 * Builds a table cell that holds a text view and, flush at its right, a square image view whose
 * side equals the cell's inset height. initWithFrame creates both views and lays them out, and
 * each later frame change lays them out again.
 */
#include "src/app/report/screens/ReportEditCell.h"

#include <algorithm>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UITextView.h"

namespace app::report {

using namespace platform::ui;

namespace {
constexpr double kReportEditCellInset = 5;
}

std::shared_ptr<ReportEditCell> ReportEditCell::create(std::string reuseIdentifier) {
    return makeCell<ReportEditCell>(UITableViewCellStyleDefault, std::move(reuseIdentifier));
}

void ReportEditCell::initWithFrame(const CGRect& frame) {
    UITableViewCell::initWithFrame(frame);
    textView = UITextView::create();
    imgView = UIImageView::create();
    contentView()->addSubview(textView);
    contentView()->addSubview(imgView);
    layoutSubviews();
}

void ReportEditCell::setFrame(const CGRect& frame) {
    UITableViewCell::setFrame(frame);
    // Layout waits until initWithFrame has created the views.
    if (textView) layoutSubviews();
}

void ReportEditCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    if (!textView || !imgView) return;
    // Worked example: bounds 320×44 inset by 5 gives the area (5, 5, 310×34), so the side is 34,
    // the text view is (5, 5, 276×34) and the image view starts at x = 5 + 310 − 34 = 281.
    const CGRect area = CGRectInset(bounds(), kReportEditCellInset, kReportEditCellInset);
    const double side = std::max(0.0, area.size.height);
    // std::max keeps the text width at zero or more when the cell is narrower than it is tall.
    textView->setFrame(CGRectMake(area.origin.x, area.origin.y, std::max(0.0, area.size.width - side), side));
    imgView->setFrame(CGRectMake(area.origin.x + area.size.width - side, area.origin.y, side, side));
}

}  // namespace app::report
