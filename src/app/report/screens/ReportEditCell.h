#pragma once
// ReportEditCell: a table cell with a text view and, at its right, a square image view, both
// inset by 5 points; laid out again whenever its frame changes. No screen uses it yet; it stays,
// as the module defines it.
#include <memory>

#include "platform/ui/UITableViewCell.h"

namespace platform::ui {
class UIImageView;
class UITextView;
}  // namespace platform::ui

namespace app::report {

class ReportEditCell : public platform::ui::UITableViewCell {
public:
    static std::shared_ptr<ReportEditCell> create(std::string reuseIdentifier);
    void initWithFrame(const platform::ui::CGRect& frame) override;
    void setFrame(const platform::ui::CGRect& frame) override;
    void layoutSubviews() override;

    std::shared_ptr<platform::ui::UITextView> textView;
    std::shared_ptr<platform::ui::UIImageView> imgView;

    std::string className() const override { return "ReportEditCell"; }
};

}  // namespace app::report
