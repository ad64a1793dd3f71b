#pragma once
// UITableViewCell: a row of a table. The default style shows an image and a title; the subtitle
// style a title above a smaller detail line; the value styles a title and a value side by side.
// Subviews go into the content view, which leaves room for the accessory at the right. The
// background view sits behind everything, the selected background view over it while the cell
// is selected or highlighted. A tap on the cell selects its row through the table.
#include <memory>
#include <string>

#include "platform/ui/UIView.h"

namespace platform::ui {

class UIImageView;
class UILabel;
class UITableView;

enum UITableViewCellStyle : int {
    UITableViewCellStyleDefault = 0,
    UITableViewCellStyleValue1 = 1,
    UITableViewCellStyleValue2 = 2,
    UITableViewCellStyleSubtitle = 3,
};

enum UITableViewCellAccessoryType : int {
    UITableViewCellAccessoryNone = 0,
    UITableViewCellAccessoryDisclosureIndicator = 1,
    UITableViewCellAccessoryDetailDisclosureButton = 2,
    UITableViewCellAccessoryCheckmark = 3,
};

enum UITableViewCellSelectionStyle : int {
    UITableViewCellSelectionStyleNone = 0,
    UITableViewCellSelectionStyleBlue = 1,
    UITableViewCellSelectionStyleGray = 2,
};

class UITableViewCell : public UIView {
public:
    // initWithStyle:reuseIdentifier: (320 x 44 until the table sizes it).
    template <class T = UITableViewCell, class... A>
    static std::shared_ptr<T> makeCell(UITableViewCellStyle style, std::string reuseIdentifier, A&&... args) {
        auto cell = std::make_shared<T>(std::forward<A>(args)...);
        cell->setStyleAndIdentifier(style, std::move(reuseIdentifier));
        cell->initWithFrame(CGRectMake(0, 0, 320, 44));
        return cell;
    }
    static std::shared_ptr<UITableViewCell> create(UITableViewCellStyle style, std::string reuseIdentifier) {
        return makeCell<UITableViewCell>(style, std::move(reuseIdentifier));
    }

    void initWithFrame(const CGRect& frame) override;

    UITableViewCellStyle style() const noexcept { return style_; }
    const std::string& reuseIdentifier() const noexcept { return reuseIdentifier_; }
    // Called by the table before it hands a reused cell out again: clears the selection.
    virtual void prepareForReuse();

    const std::shared_ptr<UIView>& contentView() const noexcept { return contentView_; }
    // Made on first use.
    std::shared_ptr<UILabel> textLabel();
    // Null in the default style.
    std::shared_ptr<UILabel> detailTextLabel();
    std::shared_ptr<UIImageView> imageView();

    UITableViewCellAccessoryType accessoryType() const noexcept { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    // A custom accessory view replaces the accessory type's.
    const std::shared_ptr<UIView>& accessoryView() const noexcept { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<UIView> view);

    const std::shared_ptr<UIView>& backgroundView() const noexcept { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    // Made on first use for the blue and gray selection styles.
    std::shared_ptr<UIView> selectedBackgroundView();
    void setSelectedBackgroundView(std::shared_ptr<UIView> view);

    UITableViewCellSelectionStyle selectionStyle() const noexcept { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle s) { selectionStyle_ = s; }
    bool isSelected() const noexcept { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const noexcept { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    int indentationLevel() const noexcept { return indentation_; }
    void setIndentationLevel(int level) { indentation_ = level; }

    // The table this cell shows a row of (set by the table).
    std::shared_ptr<UITableView> tableView() const { return table_.lock(); }
    void setTableView(const std::shared_ptr<UITableView>& table) { table_ = table; }
    // Separator line the table asks for at the bottom of the cell (null: none).
    void setSeparatorColor(UIColorRef color);

    // A tap selects the row through the table.
    bool selectForTap() override;
    void layoutSubviews() override;
    void describeAttributes(std::string& out) const override;
    std::string className() const override { return "UITableViewCell"; }

protected:
    void setStyleAndIdentifier(UITableViewCellStyle style, std::string reuseIdentifier) {
        style_ = style;
        reuseIdentifier_ = std::move(reuseIdentifier);
    }

private:
    void updateSelectionDisplay();
    std::shared_ptr<UIView> standardAccessory();
    UITableViewCellStyle style_ = UITableViewCellStyleDefault;
    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UILabel> detailTextLabel_;
    std::shared_ptr<UIImageView> imageView_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryNone;
    std::shared_ptr<UIView> accessoryView_;
    std::shared_ptr<UIView> standardAccessory_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> selectedBackgroundView_;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyleBlue;
    bool selected_ = false;
    bool highlighted_ = false;
    int indentation_ = 0;
    std::weak_ptr<UITableView> table_;
    CALayerRef separator_;
};

}  // namespace platform::ui
