#pragma once
// TableViewSection: a section header: lines at top and bottom on grey (white 0.75), a title at
// the left and a right title at the right (system 14, black, one line, 10 from each edge,
// centred in height), an optional view 10 from the right edge and an optional background
// image behind everything.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIImage.h"
#include "src/common/ext/TableViewCellBackground.h"

namespace platform::ui {
class UIImageView;
class UILabel;
}  // namespace platform::ui

namespace common::ext {

class TableViewSection : public TableViewCellBackground {
public:
    static std::shared_ptr<TableViewSection> create(const platform::ui::CGRect& frame = platform::ui::CGRectZero) {
        return make<TableViewSection>(frame);
    }
    void initWithFrame(const platform::ui::CGRect& frame) override;

    const std::optional<std::string>& title() const noexcept { return title_; }
    void setTitle(const std::optional<std::string>& title);
    const std::optional<std::string>& rightTitle() const noexcept { return rightTitle_; }
    void setRightTitle(const std::optional<std::string>& title);
    const std::shared_ptr<platform::ui::UIView>& rightView() const noexcept { return rightView_; }
    // Replaces the view at the right (null removes it).
    void setRightView(const std::shared_ptr<platform::ui::UIView>& view);
    // Replaces the background picture (null removes it).
    void setBackgroundImage(const platform::ui::UIImageRef& image);

    const std::shared_ptr<platform::ui::UILabel>& titleLabel() const noexcept { return titleLabel_; }
    const std::shared_ptr<platform::ui::UILabel>& rightLabel() const noexcept { return rightLabel_; }
    const std::shared_ptr<platform::ui::UIImageView>& bg() const noexcept { return bg_; }

    void layoutSubviews() override;
    std::string className() const override { return "TableViewSection"; }

private:
    std::optional<std::string> title_;
    std::optional<std::string> rightTitle_;
    std::shared_ptr<platform::ui::UILabel> titleLabel_;
    std::shared_ptr<platform::ui::UILabel> rightLabel_;
    std::shared_ptr<platform::ui::UIImageView> bg_;
    std::shared_ptr<platform::ui::UIView> rightView_;
};

}  // namespace common::ext
