#pragma once
// TableViewCell: a row on a lined white background (grey while selected) that takes its row
// picture as a local file path (the table hands it the downloaded file), and whose content can
// be replaced by one view filling it. A TableCellContentView set as `cellContentView` is
// redrawn for a new picture.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UITableViewCell.h"

namespace common::ext {

class TableCellContentView;

class TableViewCell : public platform::ui::UITableViewCell {
public:
    // initWithStyle:reuseIdentifier:
    static std::shared_ptr<TableViewCell> create(platform::ui::UITableViewCellStyle style,
                                                 std::string reuseIdentifier) {
        return makeCell<TableViewCell>(style, std::move(reuseIdentifier));
    }
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // Empties the content view and lays the view over all of it, sized with it.
    void setContentView(const std::shared_ptr<platform::ui::UIView>& view);

    const std::optional<std::string>& imgLocalPath() const noexcept { return imgLocalPath_; }
    // Keeps the path and has the content view draw the new picture.
    virtual void setImgLocalPath(const std::optional<std::string>& path);

    const std::shared_ptr<TableCellContentView>& cellContentView() const noexcept { return cellContentView_; }
    void setCellContentView(std::shared_ptr<TableCellContentView> view) { cellContentView_ = std::move(view); }

    std::string className() const override { return "TableViewCell"; }

private:
    std::shared_ptr<TableCellContentView> cellContentView_;
    std::optional<std::string> imgLocalPath_;
};

}  // namespace common::ext
