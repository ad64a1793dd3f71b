#pragma once
// NoteCell: a two-column row: a small grey caption in the left 30% (right-aligned) and the
// bold value from 8 points beyond it to the right edge, any number of lines. A value that is
// not text shows its description, so counts read as decimal numbers. Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UITableViewCell.h"

namespace platform::ui {
class UILabel;
}

namespace app::weibo {

class NoteCell : public platform::ui::UITableViewCell {
public:
    // initWithStyle:reuseIdentifier:
    static std::shared_ptr<NoteCell> create(std::string reuseIdentifier);
    void initWithFrame(const platform::ui::CGRect& frame) override;
    void layoutSubviews() override;

    void setTitle(std::string title);
    void setDescription(const platform::Value& value);
    void setTitleColor(platform::ui::UIColorRef color);
    void setDescriptionColor(platform::ui::UIColorRef color);

    const std::string& title() const noexcept { return title_; }
    // The value as shown (named so as not to hide the object's description).
    const std::string& descriptionText() const noexcept { return description_; }
    const std::shared_ptr<platform::ui::UILabel>& titleLabel() const noexcept { return titleLabel_; }
    const std::shared_ptr<platform::ui::UILabel>& descriptionLabel() const noexcept { return descriptionLabel_; }

    std::string className() const override { return "NoteCell"; }

private:
    std::shared_ptr<platform::ui::UILabel> titleLabel_, descriptionLabel_;
    std::string title_, description_;
    platform::ui::UIColorRef titleColor_, descriptionColor_;
};

}  // namespace app::weibo
