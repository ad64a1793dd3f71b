#pragma once
// UITableView: rows in sections, plain or grouped (the grouped background view, which covers
// the table's colour, and sections inset from the sides with rounded outer corners, as the
// platform draws them). The data source gives the counts and the
// cells; the delegate (also the scroll view's delegate) the heights, the header and footer
// views and the selection decisions.
//
// reloadData asks again for the sections, rows and heights, sets the content size and lays the
// visible cells out at once. Only rows that intersect the visible area have cells: a cell that
// scrolls out is taken off the table and kept in a reuse pool under its reuse identifier
// (dequeueReusableCellWithIdentifier hands it out again, after prepareForReuse); a row off
// screen answers no cell. The first layout (or the first question about rows) loads the table
// when nobody called reloadData yet. A tap on a cell selects its row: willSelect (which may
// redirect or refuse), the previous row's willDeselect / didDeselect, then didSelect.
//
// Deleting a row as a person does (a swipe, or the delete control in editing mode, then the
// Delete button): offered only when the data source can edit the row and the delegate's editing
// style for it is Delete; the data source then commits the deletion and updates the rows itself.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIScrollView.h"

namespace platform::ui {

class UITableView;
class UITableViewCell;

enum UITableViewStyle : int {
    UITableViewStylePlain = 0,
    UITableViewStyleGrouped = 1,
};

enum UITableViewScrollPosition : int {
    UITableViewScrollPositionNone = 0,
    UITableViewScrollPositionTop = 1,
    UITableViewScrollPositionMiddle = 2,
    UITableViewScrollPositionBottom = 3,
};

enum UITableViewRowAnimation : int {
    UITableViewRowAnimationFade = 0,
    UITableViewRowAnimationRight = 1,
    UITableViewRowAnimationLeft = 2,
    UITableViewRowAnimationTop = 3,
    UITableViewRowAnimationBottom = 4,
    UITableViewRowAnimationNone = 5,
    UITableViewRowAnimationMiddle = 6,
    UITableViewRowAnimationAutomatic = 100,
};

enum UITableViewCellEditingStyle : int {
    UITableViewCellEditingStyleNone = 0,
    UITableViewCellEditingStyleDelete = 1,
    UITableViewCellEditingStyleInsert = 2,
};

enum UITableViewCellSeparatorStyle : int {
    UITableViewCellSeparatorStyleNone = 0,
    UITableViewCellSeparatorStyleSingleLine = 1,
    UITableViewCellSeparatorStyleSingleLineEtched = 2,
};

// "Not answered": the table's own value is used.
inline constexpr CGFloat UITableViewAutomaticDimension = -1;

// The data source (held weakly, asked by dynamic_cast). A section count of 1 by default.
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(UITableView&) { return 1; }
    virtual int numberOfRowsInSection(UITableView&, int /*section*/) { return 0; }
    // Must answer a cell for every row it counted (a null cell is a programming error).
    virtual std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView&, const NSIndexPathRef&) {
        return nullptr;
    }
    virtual std::string titleForHeaderInSection(UITableView&, int) { return {}; }
    virtual std::string titleForFooterInSection(UITableView&, int) { return {}; }
    // Editing: whether the row may be edited at all, and the deletion the person confirmed.
    virtual bool canEditRowAtIndexPath(UITableView&, const NSIndexPathRef&) { return true; }
    virtual void commitEditingStyle(UITableView&, UITableViewCellEditingStyle, const NSIndexPathRef&) {}
};

// The delegate's optional operations, on top of the scroll view's.
// Virtual base: one screen may take the scroll, text and table roles together.
class UITableViewDelegate : public virtual UIScrollViewDelegate {
public:
    virtual CGFloat heightForRowAtIndexPath(UITableView&, const NSIndexPathRef&) {
        return UITableViewAutomaticDimension;
    }
    virtual CGFloat heightForHeaderInSection(UITableView&, int) { return UITableViewAutomaticDimension; }
    virtual CGFloat heightForFooterInSection(UITableView&, int) { return UITableViewAutomaticDimension; }
    virtual std::shared_ptr<UIView> viewForHeaderInSection(UITableView&, int) { return nullptr; }
    virtual std::shared_ptr<UIView> viewForFooterInSection(UITableView&, int) { return nullptr; }
    virtual void willDisplayCell(UITableView&, UITableViewCell&, const NSIndexPathRef&) {}
    // Answer another row to select that one instead, or null to select nothing.
    virtual NSIndexPathRef willSelectRowAtIndexPath(UITableView&, const NSIndexPathRef& indexPath) { return indexPath; }
    virtual void didSelectRowAtIndexPath(UITableView&, const NSIndexPathRef&) {}
    virtual NSIndexPathRef willDeselectRowAtIndexPath(UITableView&, const NSIndexPathRef& indexPath) {
        return indexPath;
    }
    virtual void didDeselectRowAtIndexPath(UITableView&, const NSIndexPathRef&) {}
    virtual void accessoryButtonTappedForRowWithIndexPath(UITableView&, const NSIndexPathRef&) {}
    // What editing offers for the row (a swipe outside editing mode asks too).
    virtual UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView&, const NSIndexPathRef&) {
        return UITableViewCellEditingStyleDelete;
    }
};

class UITableView : public UIScrollView {
public:
    // initWithFrame:style:
    static std::shared_ptr<UITableView> create(const CGRect& frame, UITableViewStyle style = UITableViewStylePlain) {
        return make<UITableView>(frame, style);
    }
    explicit UITableView(UITableViewStyle style = UITableViewStylePlain) : style_(style) {}
    void initWithFrame(const CGRect& frame) override;

    UITableViewStyle style() const noexcept { return style_; }
    std::shared_ptr<Object> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<Object>& source);

    CGFloat rowHeight() const noexcept { return rowHeight_; }
    void setRowHeight(CGFloat h);
    CGFloat sectionHeaderHeight() const noexcept { return headerHeight_; }
    void setSectionHeaderHeight(CGFloat h) { headerHeight_ = h; }
    CGFloat sectionFooterHeight() const noexcept { return footerHeight_; }
    void setSectionFooterHeight(CGFloat h) { footerHeight_ = h; }
    UITableViewCellSeparatorStyle separatorStyle() const noexcept { return separatorStyle_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle s);
    const UIColorRef& separatorColor() const noexcept { return separatorColor_; }
    void setSeparatorColor(UIColorRef color);
    const std::shared_ptr<UIView>& backgroundView() const noexcept { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIView>& tableHeaderView() const noexcept { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIView>& tableFooterView() const noexcept { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<UIView> view);
    bool allowsSelection() const noexcept { return allowsSelection_; }
    void setAllowsSelection(bool b) { allowsSelection_ = b; }
    bool isEditing() const noexcept { return editing_; }
    void setEditing(bool editing, bool animated = false);

    virtual void reloadData();
    // Row changes reload the table (the stand-in does not animate rows). The last row insertion
    // or deletion is kept with its animation, for tests and inspection.
    struct RowChange {
        bool inserted = false;  // else deleted
        std::vector<NSIndexPathRef> indexPaths;
        UITableViewRowAnimation animation = UITableViewRowAnimationNone;
    };
    const std::optional<RowChange>& lastRowChange() const noexcept { return lastRowChange_; }
    void beginUpdates() {}
    void endUpdates() { reloadData(); }
    void insertRowsAtIndexPaths(const std::vector<NSIndexPathRef>& paths, UITableViewRowAnimation animation) {
        lastRowChange_ = RowChange{true, paths, animation};
        reloadData();
    }
    void deleteRowsAtIndexPaths(const std::vector<NSIndexPathRef>& paths, UITableViewRowAnimation animation) {
        lastRowChange_ = RowChange{false, paths, animation};
        reloadData();
    }
    void reloadRowsAtIndexPaths(const std::vector<NSIndexPathRef>&, UITableViewRowAnimation) { reloadData(); }
    void insertSections(const std::vector<int>&, UITableViewRowAnimation) { reloadData(); }
    void deleteSections(const std::vector<int>&, UITableViewRowAnimation) { reloadData(); }
    void reloadSections(const std::vector<int>&, UITableViewRowAnimation) { reloadData(); }

    int numberOfSections();
    int numberOfRowsInSection(int section);
    CGRect rectForSection(int section);
    CGRect rectForHeaderInSection(int section);
    CGRect rectForFooterInSection(int section);
    CGRect rectForRowAtIndexPath(const NSIndexPathRef& indexPath);
    // The row at a point in content coordinates, or null.
    NSIndexPathRef indexPathForRowAtPoint(CGPoint point);
    NSIndexPathRef indexPathForCell(const UITableViewCell& cell) const;
    std::vector<NSIndexPathRef> indexPathsForVisibleRows();
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells();
    // The visible cell of the row; null for a row off screen.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPathRef& indexPath);
    // A cell from the reuse pool, or null.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    size_t reusableCellCount(const std::string& identifier) const;
    void scrollToRowAtIndexPath(const NSIndexPathRef& indexPath, UITableViewScrollPosition position, bool animated);

    NSIndexPathRef indexPathForSelectedRow() const { return selected_; }
    // By code: no delegate calls.
    void selectRowAtIndexPath(const NSIndexPathRef& indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPathRef& indexPath, bool animated);

    // What the cells' taps do: select the row by the delegate's rules; tell the delegate about
    // the detail disclosure button.
    void userTappedCell(UITableViewCell& cell);
    void accessoryButtonTappedForCell(UITableViewCell& cell);
    // The same selection for a row (the automation layer selects off-screen rows this way).
    void userSelectRow(const NSIndexPathRef& indexPath);
    // The row's editing style as the data source and the delegate decide it now.
    UITableViewCellEditingStyle editingStyleForRow(const NSIndexPathRef& indexPath);
    // A person deletes the row (swipe or delete control, then "Delete"): false when no delete is
    // offered for it; otherwise the data source commits it.
    bool userDeleteRow(const NSIndexPathRef& indexPath);

    void layoutSubviews() override;
    void describeAttributes(std::string& out) const override;
    std::string className() const override { return "UITableView"; }

protected:
    void contentOffsetDidChange() override;
    void boundsSizeDidChange(CGSize oldSize) override;

private:
    std::optional<RowChange> lastRowChange_;
    struct Section {
        CGFloat y = 0;
        CGFloat headerHeight = 0;
        CGFloat footerHeight = 0;
        std::vector<CGFloat> rowHeights;
        std::vector<CGFloat> rowY;
        std::shared_ptr<UIView> header;
        std::shared_ptr<UIView> footer;
        CGFloat height() const;
    };
    struct Visible {
        NSIndexPathRef indexPath;
        std::shared_ptr<UITableViewCell> cell;
    };
    void ensureLoaded();
    void loadSections();
    // Section `s`'s header (or footer): the delegate's height and view, else a title's, else the
    // defaults.
    void loadSectionEnd(Section& sec, int s, bool header, UITableViewDataSource& ds, UITableViewDelegate* d);
    std::vector<CGFloat> loadRowHeights(int s, UITableViewDataSource& ds, UITableViewDelegate* d);
    void placeSections();
    void layoutVisibleCells();
    // The rows with some height inside the bounds, in order.
    std::vector<NSIndexPathRef> rowsInBounds() const;
    // The visible cells of rows outside `want` go back to the reuse pool.
    void recycleCellsOutside(const std::vector<NSIndexPathRef>& want);
    // Each row of `want` shown: its visible cell moved, or a new cell from the data source.
    void showCells(const std::vector<NSIndexPathRef>& want);
    // A grouped table's section is one rounded shape: its first and last cells round their
    // outer corners.
    void roundGroupedCell(UITableViewCell& cell, const NSIndexPath& ip) const;
    void recycle(const std::shared_ptr<UITableViewCell>& cell);
    bool validIndexPath(const NSIndexPathRef& ip) const;
    std::shared_ptr<UIView> makeTitleView(const std::string& title, bool header) const;
    UITableViewStyle style_;
    std::weak_ptr<Object> dataSource_;
    CGFloat rowHeight_ = 44;
    CGFloat headerHeight_ = 22;
    CGFloat footerHeight_ = 22;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyleSingleLine;
    UIColorRef separatorColor_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> tableHeaderView_;
    std::shared_ptr<UIView> tableFooterView_;
    bool allowsSelection_ = true;
    bool editing_ = false;
    bool loaded_ = false;
    bool laying_ = false;
    bool relayAgain_ = false;
    std::vector<Section> sections_;
    std::vector<Visible> visible_;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> pool_;
    NSIndexPathRef selected_;
};

}  // namespace platform::ui
