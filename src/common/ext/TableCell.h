#pragma once
// TableCell: a row with a title, an introduction line and a picture, whose views subclasses or
// nibs provide; the table hands it downloaded row pictures as images.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIImage.h"
#include "platform/ui/UITableViewCell.h"

namespace platform::ui {
class UIImageView;
class UILabel;
}  // namespace platform::ui

namespace common::ext {

class TableCell : public platform::ui::UITableViewCell {
public:
    static std::shared_ptr<TableCell> create(platform::ui::UITableViewCellStyle style, std::string reuseIdentifier) {
        return makeCell<TableCell>(style, std::move(reuseIdentifier));
    }

    void setTitle(const std::optional<std::string>& title);
    void setIntro(const std::optional<std::string>& intro);
    // Logs the image view and the image, then shows the image.
    virtual void setImg(const platform::ui::UIImageRef& image);
    void setImage(const platform::ui::UIImageRef& image) { setImg(image); }

    const std::shared_ptr<platform::ui::UILabel>& titleLabel() const noexcept { return titleLabel_; }
    void setTitleLabel(std::shared_ptr<platform::ui::UILabel> label) { titleLabel_ = std::move(label); }
    const std::shared_ptr<platform::ui::UILabel>& introLabel() const noexcept { return introLabel_; }
    void setIntroLabel(std::shared_ptr<platform::ui::UILabel> label) { introLabel_ = std::move(label); }
    const std::shared_ptr<platform::ui::UIImageView>& imgView() const noexcept { return imgView_; }
    void setImgView(std::shared_ptr<platform::ui::UIImageView> view) { imgView_ = std::move(view); }

    std::string className() const override { return "TableCell"; }

private:
    std::shared_ptr<platform::ui::UILabel> titleLabel_;
    std::shared_ptr<platform::ui::UILabel> introLabel_;
    std::shared_ptr<platform::ui::UIImageView> imgView_;
};

}  // namespace common::ext
