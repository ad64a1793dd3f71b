#pragma once
// BDropMenu: a small menu that drops down from a point of a view (the navigation bar's title
// button): a white box with an arrow pointing up at the anchor, holding a scrolling column of
// buttons, one per item, with thin lines where the list holds separators. The menu covers the
// key window while shown: choosing an item tells the delegate (while the menu is still shown)
// and closes it; a tap anywhere else closes it without a word.
//
// Items are BDropMenuItem objects; anything else (null included) is a separator. The filter
// item, the entry chosen now, is left out (so is every item of the same name). Rows are
// `itemHeight` high with 4 points between entries; the box shows at most 6 entries and scrolls
// to the rest; a separator before the first row is not drawn. The box keeps 10 points from the
// window's edges.
//
// The delegate and the anchor are held weakly. Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/UIView.h"
#include "src/common/ext/BDropMenuItem.h"

namespace platform::ui {
class UIButton;
class UIScrollView;
}  // namespace platform::ui

namespace common::ext {

class BDropMenu;
class BDropMenuBackground;

// Hears the item chosen.
class BDropMenuDelegate {
public:
    virtual ~BDropMenuDelegate() = default;
    virtual void dropMenuDidSelectItem(BDropMenu& menu, const BDropMenuItemRef& item) = 0;
};

class BDropMenu : public platform::ui::UIView {
public:
    using Entry = platform::ObjectRef;

    // init: a clear view the size of the key window.
    static std::shared_ptr<BDropMenu> create();
    void initWithFrame(const platform::ui::CGRect& frame) override;

    const std::vector<Entry>& items() const noexcept { return items_; }
    // Both store, then place the box and rebuild the rows.
    void setItems(std::vector<Entry> items);
    const BDropMenuItemRef& filterItem() const noexcept { return filterItem_; }
    void setFilterItem(BDropMenuItemRef item);

    platform::ObjectRef delegate() const { return delegate_.lock(); }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }
    std::shared_ptr<platform::ui::UIView> anchor() const { return anchor_.lock(); }
    void setAnchor(const std::shared_ptr<platform::ui::UIView>& anchor) { anchor_ = anchor; }
    // The point in the anchor's coordinates the arrow points at.
    platform::ui::CGPoint offset() const noexcept { return offset_; }
    void setOffset(platform::ui::CGPoint offset) { offset_ = offset; }
    double itemHeight() const noexcept { return itemHeight_; }
    void setItemHeight(double height) { itemHeight_ = height; }
    double menuWidth() const noexcept { return menuWidth_; }
    void setMenuWidth(double width) { menuWidth_ = width; }

    // Opens in the key window, above everything; nothing without items or when fewer than 3
    // remain and the filter item is one of them.
    void show();
    void hide();
    void toggle();
    bool isShow() const;

    // A row button's action: tells the delegate of the item at the button's tag, then hides.
    void selectItem(platform::ui::UIButton* button);
    void touchesEnded(const platform::ui::UITouchSet& touches, platform::ui::UIEvent* event) override;

    // The height of the entries the box shows (at most 6 of those the rows show, with the
    // spaces between them).
    double heightForContentView() const;
    // Rebuilds the rows.
    void setup();
    // Places the box under the anchor point.
    void reDraw();

    const std::shared_ptr<BDropMenuBackground>& bgView() const noexcept { return bgView_; }
    const std::shared_ptr<platform::ui::UIScrollView>& contentView() const noexcept { return contentView_; }

    std::string className() const override { return "BDropMenu"; }

private:
    // What the rows show: each entry drawn, with its height.
    struct Shown {
        size_t index;
        bool isRow;
    };
    std::vector<Shown> shownEntries() const;
    bool isFiltered(const BDropMenuItem& item) const;
    bool showsNothing() const;
    std::shared_ptr<platform::ui::UIButton> makeRow(const BDropMenuItem& item, size_t index, double y, int row);

    std::vector<Entry> items_;
    BDropMenuItemRef filterItem_;
    std::weak_ptr<platform::Object> delegate_;
    std::weak_ptr<platform::ui::UIView> anchor_;
    platform::ui::CGPoint offset_;
    double itemHeight_ = 32;
    double menuWidth_ = 100;
    std::shared_ptr<BDropMenuBackground> bgView_;
    std::shared_ptr<platform::ui::UIScrollView> contentView_;
};

}  // namespace common::ext
