/*
 * A scrolling table that asks its data source for sections, rows and cells, and keeps as subviews
 * only the cells for rows inside the visible bounds. reloadData returns shown cells to
 * per-identifier reuse pools; loadSections then reads counts, heights and header and footer views
 * into Section records, placeSections turns those into y offsets and a content size, and
 * layoutVisibleCells adds, moves and recycles cells for the current bounds. Queries such as row
 * rects and index paths call ensureLoaded first, so the data is read lazily. Selection is a single
 * index path in selected_, applied to whichever cell shows that row.
 */
#include "platform/ui/UITableView.h"

#include <algorithm>

#include "platform/foundation/Exception.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

namespace platform::ui {

namespace {
constexpr size_t kPoolLimit = 16;  // reusable cells kept per identifier
// Header or footer height in the grouped style when a section has a title but neither a view nor
// the delegate sets a height.
constexpr CGFloat kGroupedTitleHeight = 40;
// Left and right margin of each grouped row; rectForRowAtIndexPath narrows rows by twice this.
constexpr CGFloat kGroupedInset = 10;
constexpr CGFloat kGroupedCornerRadius = 8;

// The grouped style's background, which covers the table's own background colour as the
// platform's does.
UIColorRef groupTableViewBackgroundColor() { return UIColor::colorWithRed(0.84, 0.86, 0.89, 1); }

// Sets the referenced bool for the life of the scope and clears it on exit, also when an exception
// leaves the scope; layoutVisibleCells uses it to detect re-entry.
struct Flag {
    bool& flag;
    explicit Flag(bool& f) : flag(f) { flag = true; }
    ~Flag() { flag = false; }
};
}  // namespace

// Full vertical extent of the section, e.g. header 10 + three 44 rows + footer 10 = 152.
CGFloat UITableView::Section::height() const {
    CGFloat h = headerHeight + footerHeight;
    for (CGFloat r : rowHeights) h += r;
    return h;
}

// Grouped style gets a non-interactive background view in the group colour, 10-point standard
// header and footer heights and a darker separator; plain style only sets a white background and a
// lighter separator.
void UITableView::initWithFrame(const CGRect& frame) {
    UIScrollView::initWithFrame(frame);
    setAlwaysBounceVertical(true);
    if (style_ == UITableViewStyleGrouped) {
        setBackgroundColor(groupTableViewBackgroundColor());
        auto background = UIView::create(bounds());
        background->setBackgroundColor(groupTableViewBackgroundColor());
        background->setUserInteractionEnabled(false);
        setBackgroundView(background);
        headerHeight_ = 10;
        footerHeight_ = 10;
        separatorColor_ = UIColor::colorWithWhite(0.67, 1);
    } else {
        setBackgroundColor(UIColor::whiteColor());
        separatorColor_ = UIColor::colorWithWhite(0.88, 1);
    }
}

void UITableView::setDataSource(const std::shared_ptr<Object>& source) {
    dataSource_ = source;
    // Marks the data stale, so the next layoutSubviews or query reloads from the new source.
    loaded_ = false;
    setNeedsLayout();
}

// Only heights loaded afterwards use the new value; rows already loaded keep theirs until
// reloadData.
void UITableView::setRowHeight(CGFloat h) { rowHeight_ = h; }

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle s) {
    separatorStyle_ = s;
    // Applied to the cells on screen now; cells shown later get it in showCells.
    for (auto& v : visible_)
        v.cell->setSeparatorColor(s == UITableViewCellSeparatorStyleNone ? nullptr : separatorColor_);
}

void UITableView::setSeparatorColor(UIColorRef color) {
    separatorColor_ = std::move(color);
    // Reapplies the current style so visible cells take the new colour unless separators are off.
    setSeparatorStyle(separatorStyle_);
}

void UITableView::setBackgroundView(std::shared_ptr<UIView> view) {
    // Detached only while it is still this table's subview, so a view moved elsewhere stays where
    // it is.
    if (backgroundView_ && backgroundView_->superview().get() == this) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        // Index 0 keeps the background behind every cell and section view.
        insertSubviewAtIndex(backgroundView_, 0);
    }
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
    if (tableHeaderView_ && tableHeaderView_->superview().get() == this) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    // Before the first load there are no section offsets to shift; the first placeSections will
    // include the view.
    if (loaded_) {
        placeSections();
        layoutVisibleCells();
    }
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> view) {
    if (tableFooterView_ && tableFooterView_->superview().get() == this) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    if (loaded_) {
        placeSections();
        layoutVisibleCells();
    }
}

void UITableView::setEditing(bool editing, bool) { editing_ = editing; }

// ---- loading and layout ----

void UITableView::ensureLoaded() {
    if (!loaded_) reloadData();
}

void UITableView::reloadData() {
    loaded_ = true;
    // Moved out first, so visible_ is already empty while each old cell goes back to its pool.
    auto shown = std::move(visible_);
    visible_.clear();
    for (auto& v : shown) recycle(v.cell);
    for (auto& s : sections_) {
        if (s.header && s.header->superview().get() == this) s.header->removeFromSuperview();
        if (s.footer && s.footer->superview().get() == this) s.footer->removeFromSuperview();
    }
    // Old index paths may not exist in the new data, so the selection is dropped.
    selected_.reset();
    loadSections();
    placeSections();
    layoutVisibleCells();
}

std::shared_ptr<UIView> UITableView::makeTitleView(const std::string& title, bool header) const {
    // Builds a strip 22 high whose label is inset 10 (plain) or 20 (grouped) on each side;
    // placeSections later gives it the section's real height.
    CGFloat W = bounds().size.width;
    auto v = UIView::create(CGRectMake(0, 0, W, 22));
    auto label =
        UILabel::create(CGRectMake(style_ == UITableViewStyleGrouped ? 20 : 10, 0,
                                   std::max<CGFloat>(0, W - (style_ == UITableViewStyleGrouped ? 40 : 20)), 22));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    label->setBackgroundColor(nullptr);
    label->setOpaque(false);
    label->setText(title);
    if (style_ == UITableViewStyleGrouped) {
        v->setBackgroundColor(nullptr);
        label->setFont(header ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(15));
        label->setTextColor(UIColor::colorWithRed(0.3, 0.34, 0.42, 1));
        label->setShadowColor(UIColor::whiteColor());
        label->setShadowOffset(CGSizeMake(0, 1));
        if (!header) label->setTextAlignment(NSTextAlignmentCenter);
    } else {
        // Dark enough for the white title to read (about 5 : 1).
        v->setBackgroundColor(UIColor::colorWithRed(0.33, 0.38, 0.47, 0.92));
        label->setFont(UIFont::boldSystemFontOfSize(18));
        label->setTextColor(UIColor::whiteColor());
        label->setShadowColor(UIColor::colorWithWhite(0, 0.4));
        label->setShadowOffset(CGSizeMake(0, 1));
    }
    v->addSubview(label);
    return v;
}

void UITableView::loadSections() {
    sections_.clear();
    auto dsObj = dataSource_.lock();
    auto* ds = dynamic_cast<UITableViewDataSource*>(dsObj.get());
    auto dObj = delegate();
    auto* d = dynamic_cast<UITableViewDelegate*>(dObj.get());
    if (!ds) return;
    // A negative section count is treated as zero.
    int n = std::max(0, ds->numberOfSectionsInTableView(*this));
    for (int s = 0; s < n; ++s) {
        Section sec;
        // Per section the header is asked first, then the footer, then the rows.
        loadSectionEnd(sec, s, true, *ds, d);
        loadSectionEnd(sec, s, false, *ds, d);
        sec.rowHeights = loadRowHeights(s, *ds, d);
        sections_.push_back(std::move(sec));
    }
}

void UITableView::loadSectionEnd(Section& sec, int s, bool header, UITableViewDataSource& ds, UITableViewDelegate* d) {
    const bool grouped = style_ == UITableViewStyleGrouped;
    // Without a delegate the height is automatic (negative) and is resolved below.
    CGFloat h = d ? (header ? d->heightForHeaderInSection(*this, s) : d->heightForFooterInSection(*this, s))
                  : UITableViewAutomaticDimension;
    std::shared_ptr<UIView> view =
        d ? (header ? d->viewForHeaderInSection(*this, s) : d->viewForFooterInSection(*this, s)) : nullptr;
    std::string title = header ? ds.titleForHeaderInSection(*this, s) : ds.titleForFooterInSection(*this, s);
    const CGFloat standard = header ? headerHeight_ : footerHeight_;
    // A negative height is resolved here: a supplied view gets the standard height; a title gets
    // 40 in grouped style or the standard height in plain; with neither, grouped keeps the
    // standard spacing and plain gets 0. E.g. a grouped header titled with no view gets 40.
    if (h < 0) {
        if (view) h = standard;
        else if (!title.empty()) h = grouped ? kGroupedTitleHeight : standard;
        else h = grouped ? standard : 0;
    }
    // A title view is built even with an explicit height; a height of 0 below drops it.
    if (!view && !title.empty()) view = makeTitleView(title, header);
    (header ? sec.headerHeight : sec.footerHeight) = h;
    (header ? sec.header : sec.footer) = h > 0 ? view : nullptr;
}

std::vector<CGFloat> UITableView::loadRowHeights(int s, UITableViewDataSource& ds, UITableViewDelegate* d) {
    const int rows = std::max(0, ds.numberOfRowsInSection(*this, s));
    std::vector<CGFloat> heights;
    heights.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        CGFloat h =
            d ? d->heightForRowAtIndexPath(*this, NSIndexPath::indexPathForRow(r, s)) : UITableViewAutomaticDimension;
        // Negative (automatic) row heights fall back to rowHeight_.
        heights.push_back(h < 0 ? rowHeight_ : h);
    }
    return heights;
}

// Lays everything out top to bottom: the table header at 0, then each section's header, rows and
// footer, then the table footer. E.g. a header view 50 high and a section with a 10-point header
// and two 44 rows gives rowY 60 and 104.
void UITableView::placeSections() {
    const CGFloat W = bounds().size.width;
    CGFloat y = 0;
    if (tableHeaderView_) {
        CGFloat h = tableHeaderView_->frame().size.height;
        tableHeaderView_->setFrame(CGRectMake(0, 0, W, h));
        y = h;
    }
    for (auto& sec : sections_) {
        sec.y = y;
        if (sec.header) {
            sec.header->setFrame(CGRectMake(0, y, W, sec.headerHeight));
            // Added once; later passes only move it.
            if (sec.header->superview().get() != this) addSubview(sec.header);
        }
        y += sec.headerHeight;
        sec.rowY.resize(sec.rowHeights.size());
        for (size_t r = 0; r < sec.rowHeights.size(); ++r) {
            sec.rowY[r] = y;
            y += sec.rowHeights[r];
        }
        if (sec.footer) {
            sec.footer->setFrame(CGRectMake(0, y, W, sec.footerHeight));
            if (sec.footer->superview().get() != this) addSubview(sec.footer);
        }
        y += sec.footerHeight;
    }
    if (tableFooterView_) {
        CGFloat h = tableFooterView_->frame().size.height;
        tableFooterView_->setFrame(CGRectMake(0, y, W, h));
        y += h;
    }
    // The content height is the final running y, so the scroll range follows the loaded data.
    setContentSize(CGSizeMake(W, y));
}

// Rejects null paths and negative or out-of-range sections and rows, so callers may index
// sections_ and rowY directly afterwards.
bool UITableView::validIndexPath(const NSIndexPathRef& ip) const {
    return ip && ip->section() >= 0 && static_cast<size_t>(ip->section()) < sections_.size() && ip->row() >= 0 &&
           static_cast<size_t>(ip->row()) < sections_[static_cast<size_t>(ip->section())].rowHeights.size();
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPathRef& ip) {
    ensureLoaded();
    if (!validIndexPath(ip)) return CGRectZero;
    const auto& sec = sections_[static_cast<size_t>(ip->section())];
    auto r = static_cast<size_t>(ip->row());
    CGFloat W = bounds().size.width;
    CGFloat inset = style_ == UITableViewStyleGrouped ? kGroupedInset : 0;
    // Grouped rows are inset on both sides, e.g. width 320 gives x 10 and width 300; the width
    // never goes below 0.
    return CGRectMake(inset, sec.rowY[r], std::max<CGFloat>(0, W - 2 * inset), sec.rowHeights[r]);
}

void UITableView::layoutVisibleCells() {
    // A nested call, such as one from a callback made while cells are shown, only asks the running
    // pass to loop once more.
    if (laying_) {
        relayAgain_ = true;
        return;
    }
    Flag guard(laying_);
    do {
        relayAgain_ = false;
        // Each pass recomputes the wanted rows from the current bounds, since callbacks may have
        // moved them.
        const std::vector<NSIndexPathRef> want = rowsInBounds();
        recycleCellsOutside(want);
        showCells(want);
        // Kept in index-path order, so indexPathsForVisibleRows and visibleCells report rows top
        // to bottom.
        std::sort(visible_.begin(), visible_.end(),
                  [](const Visible& a, const Visible& b) { return a.indexPath->compare(*b.indexPath) < 0; });
    } while (relayAgain_);
}

std::vector<NSIndexPathRef> UITableView::rowsInBounds() const {
    const CGRect vis = bounds();
    const CGFloat top = vis.origin.y, bottom = vis.origin.y + vis.size.height;
    std::vector<NSIndexPathRef> want;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& sec = sections_[s];
        // Sections lie in y order, so the scan stops at the first one starting below the view and
        // skips those ending above it.
        if (sec.y >= bottom) break;
        if (sec.y + sec.height() <= top) continue;
        for (size_t r = 0; r < sec.rowHeights.size(); ++r) {
            const CGFloat y = sec.rowY[r], h = sec.rowHeights[r];
            if (y >= bottom) break;
            // Zero-height rows never get a cell.
            if (h > 0 && y + h > top)
                want.push_back(NSIndexPath::indexPathForRow(static_cast<int>(r), static_cast<int>(s)));
        }
    }
    return want;
}

// Keeps the entries whose index path is still wanted and returns the rest to the pools.
void UITableView::recycleCellsOutside(const std::vector<NSIndexPathRef>& want) {
    std::vector<Visible> keep;
    for (auto& v : visible_) {
        const bool stays = std::any_of(want.begin(), want.end(),
                                       [&](const NSIndexPathRef& w) { return sameIndexPath(w, v.indexPath); });
        if (stays) keep.push_back(v);
        else recycle(v.cell);
    }
    visible_ = keep;
}

void UITableView::showCells(const std::vector<NSIndexPathRef>& want) {
    auto self = selfAs<UITableView>();
    auto dsObj = dataSource_.lock();
    auto* ds = dynamic_cast<UITableViewDataSource*>(dsObj.get());
    auto dObj = delegate();
    auto* d = dynamic_cast<UITableViewDelegate*>(dObj.get());
    // New cells go just above the background view when it is a subview, so they sit below headers,
    // footers and other views added earlier.
    const size_t base = backgroundView_ && backgroundView_->superview().get() == this ? 1 : 0;
    for (const auto& ip : want) {
        auto it = std::find_if(visible_.begin(), visible_.end(),
                               [&](const Visible& v) { return sameIndexPath(v.indexPath, ip); });
        if (it != visible_.end()) {
            // A cell already shown is only moved and re-rounded, since row positions may have
            // shifted after a resize or header change.
            it->cell->setFrame(rectForRowAtIndexPath(ip));
            roundGroupedCell(*it->cell, *ip);
            continue;
        }
        std::shared_ptr<UITableViewCell> cell = ds ? ds->cellForRowAtIndexPath(*this, ip) : nullptr;
        // A missing or non-conforming data source counts as returning no cell, which throws.
        if (!cell)
            throw Exception(kInternalInconsistencyException,
                            "UITableView dataSource must return a cell from tableView:cellForRowAtIndexPath:");
        cell->setTableView(self);
        cell->setFrame(rectForRowAtIndexPath(ip));
        roundGroupedCell(*cell, *ip);
        cell->setSeparatorColor(separatorStyle_ == UITableViewCellSeparatorStyleNone ? nullptr : separatorColor_);
        // A reused cell may carry an old selection, so its state is set from selected_ each time.
        cell->setSelected(sameIndexPath(selected_, ip));
        insertSubviewAtIndex(cell, base);
        visible_.push_back({ip, cell});
        // The delegate sees the cell after it has been placed and inserted, and before the cell's
        // own layout runs.
        if (d) d->willDisplayCell(*this, *cell, ip);
        cell->layoutIfNeeded();
    }
}

// In grouped style the first row of a section gets rounded top corners and the last row rounded
// bottom corners, so a single-row section gets all four; middle rows get radius 0 and no clipping.
void UITableView::roundGroupedCell(UITableViewCell& cell, const NSIndexPath& ip) const {
    if (style_ != UITableViewStyleGrouped) return;
    const auto& sec = sections_[static_cast<size_t>(ip.section())];
    const bool first = ip.row() == 0, last = static_cast<size_t>(ip.row()) + 1 == sec.rowHeights.size();
    unsigned corners = 0;
    if (first) corners |= kCALayerMinXMinYCorner | kCALayerMaxXMinYCorner;
    if (last) corners |= kCALayerMinXMaxYCorner | kCALayerMaxXMaxYCorner;
    auto& layer = cell.layer();
    layer->setCornerRadius(corners ? kGroupedCornerRadius : 0);
    // With no rounded corner the mask goes back to all corners, so nothing is left over from a row
    // the cell showed before.
    layer->setMaskedCorners(corners ? corners : kCALayerAllCorners);
    layer->setMasksToBounds(corners != 0);
}

void UITableView::recycle(const std::shared_ptr<UITableViewCell>& cell) {
    if (!cell) return;
    if (cell->superview().get() == this) cell->removeFromSuperview();
    const std::string& id = cell->reuseIdentifier();
    // Cells without an identifier are only removed, never pooled.
    if (id.empty()) return;
    auto& list = pool_[id];
    // A pool holds at most 16 cells per identifier, and a cell is never pooled twice.
    if (list.size() < kPoolLimit && std::find(list.begin(), list.end(), cell) == list.end()) list.push_back(cell);
}

void UITableView::layoutSubviews() {
    ensureLoaded();
    if (backgroundView_) backgroundView_->setFrame(bounds());
    layoutVisibleCells();
}

// The bounds origin moves with the offset, so the background is re-pinned to it; once loaded,
// cells are refreshed without reloading data.
void UITableView::contentOffsetDidChange() {
    if (backgroundView_) backgroundView_->setFrame(bounds());
    if (loaded_) layoutVisibleCells();
}

// A size change alters widths and title view frames, so offsets are recomputed; nothing happens
// before the first load.
void UITableView::boundsSizeDidChange(CGSize oldSize) {
    UIScrollView::boundsSizeDidChange(oldSize);
    if (!loaded_) return;
    placeSections();
    layoutVisibleCells();
}

// ---- questions ----

int UITableView::numberOfSections() {
    ensureLoaded();
    return static_cast<int>(sections_.size());
}

int UITableView::numberOfRowsInSection(int section) {
    ensureLoaded();
    if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return 0;
    return static_cast<int>(sections_[static_cast<size_t>(section)].rowHeights.size());
}

CGRect UITableView::rectForSection(int section) {
    ensureLoaded();
    if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return CGRectZero;
    const auto& sec = sections_[static_cast<size_t>(section)];
    return CGRectMake(0, sec.y, bounds().size.width, sec.height());
}

CGRect UITableView::rectForHeaderInSection(int section) {
    CGRect r = rectForSection(section);
    // A zero height comes from an out-of-range or fully empty section and is returned unchanged.
    if (r.size.height == 0) return r;
    return CGRectMake(r.origin.x, r.origin.y, r.size.width, sections_[static_cast<size_t>(section)].headerHeight);
}

CGRect UITableView::rectForFooterInSection(int section) {
    CGRect r = rectForSection(section);
    if (r.size.height == 0) return r;
    CGFloat h = sections_[static_cast<size_t>(section)].footerHeight;
    // The footer sits at the bottom of the section rect, e.g. section y 100 and height 152 with a
    // 10-point footer gives y 242.
    return CGRectMake(r.origin.x, r.origin.y + r.size.height - h, r.size.width, h);
}

NSIndexPathRef UITableView::indexPathForRowAtPoint(CGPoint p) {
    ensureLoaded();
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& sec = sections_[s];
        // Scans every row; the point must also lie within the table's width.
        for (size_t r = 0; r < sec.rowHeights.size(); ++r)
            if (p.y >= sec.rowY[r] && p.y < sec.rowY[r] + sec.rowHeights[r] && p.x >= 0 && p.x < bounds().size.width)
                return NSIndexPath::indexPathForRow(static_cast<int>(r), static_cast<int>(s));
    }
    return nullptr;
}

// Only cells currently shown are found, so a recycled cell gives null.
NSIndexPathRef UITableView::indexPathForCell(const UITableViewCell& cell) const {
    for (const auto& v : visible_)
        if (v.cell.get() == &cell) return v.indexPath;
    return nullptr;
}

std::vector<NSIndexPathRef> UITableView::indexPathsForVisibleRows() {
    ensureLoaded();
    std::vector<NSIndexPathRef> out;
    for (auto& v : visible_) out.push_back(v.indexPath);
    return out;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() {
    ensureLoaded();
    std::vector<std::shared_ptr<UITableViewCell>> out;
    for (auto& v : visible_) out.push_back(v.cell);
    return out;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPathRef& ip) {
    ensureLoaded();
    for (auto& v : visible_)
        if (sameIndexPath(v.indexPath, ip)) return v.cell;
    return nullptr;
}

// Hands out the most recently pooled cell after prepareForReuse; an empty or unknown pool gives
// null, leaving the caller to create a cell.
std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

size_t UITableView::reusableCellCount(const std::string& identifier) const {
    auto it = pool_.find(identifier);
    return it == pool_.end() ? 0 : it->second.size();
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPathRef& ip, UITableViewScrollPosition position, bool animated) {
    ensureLoaded();
    if (!validIndexPath(ip)) return;
    CGRect r = rectForRowAtIndexPath(ip);
    CGFloat H = bounds().size.height;
    CGPoint o = contentOffset();
    // Middle centres the row, e.g. a row at 500 that is 44 high in a 400-high view gives offset
    // 322; None scrolls only as far as needed to bring the row fully into view.
    switch (position) {
        case UITableViewScrollPositionTop: o.y = r.origin.y; break;
        case UITableViewScrollPositionMiddle: o.y = r.origin.y + r.size.height / 2 - H / 2; break;
        case UITableViewScrollPositionBottom: o.y = r.origin.y + r.size.height - H; break;
        case UITableViewScrollPositionNone:
            if (r.origin.y < o.y) o.y = r.origin.y;
            else if (r.origin.y + r.size.height > o.y + H) o.y = r.origin.y + r.size.height - H;
            break;
    }
    // Clamped to the scroll view's range, so the table never scrolls past its content.
    o.y = std::clamp(o.y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset(o, animated);
}

// ---- selection ----

void UITableView::selectRowAtIndexPath(const NSIndexPathRef& ip, bool animated, UITableViewScrollPosition position) {
    ensureLoaded();
    // An invalid path does nothing, except null, which clears any current selection.
    if (!validIndexPath(ip)) {
        if (!ip && selected_) deselectRowAtIndexPath(selected_, animated);
        return;
    }
    if (selected_ && !sameIndexPath(selected_, ip))
        if (auto c = cellForRowAtIndexPath(selected_)) c->setSelected(false, animated);
    selected_ = ip;
    if (position != UITableViewScrollPositionNone) scrollToRowAtIndexPath(ip, position, animated);
    if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(true, animated);
}

// Paths other than the current selection are ignored.
void UITableView::deselectRowAtIndexPath(const NSIndexPathRef& ip, bool animated) {
    if (!ip || !sameIndexPath(selected_, ip)) return;
    selected_.reset();
    if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(false, animated);
}

void UITableView::userSelectRow(const NSIndexPathRef& ip) {
    ensureLoaded();
    if (!allowsSelection_ || !validIndexPath(ip)) return;
    auto self = selfAs<UITableView>();
    auto dObj = delegate();
    auto* d = dynamic_cast<UITableViewDelegate*>(dObj.get());
    // The delegate may redirect the tap by returning another path, or cancel it by returning null.
    NSIndexPathRef target = d ? d->willSelectRowAtIndexPath(*this, ip) : ip;
    if (!target || !validIndexPath(target)) return;
    if (selected_ && !sameIndexPath(selected_, target)) {
        NSIndexPathRef old = selected_;
        // The delegate's will-deselect answer only decides whether didDeselect is reported; the
        // old row is deselected either way.
        NSIndexPathRef confirmed = d ? d->willDeselectRowAtIndexPath(*this, old) : old;
        if (auto c = cellForRowAtIndexPath(old)) c->setSelected(false);
        selected_.reset();
        if (d && confirmed) d->didDeselectRowAtIndexPath(*this, confirmed);
    }
    selected_ = target;
    if (auto c = cellForRowAtIndexPath(target)) c->setSelected(true);
    if (d) d->didSelectRowAtIndexPath(*this, target);
}

// Rows the data source won't let edit have no style; otherwise the delegate decides, with delete
// as the default.
UITableViewCellEditingStyle UITableView::editingStyleForRow(const NSIndexPathRef& ip) {
    ensureLoaded();
    if (!validIndexPath(ip)) return UITableViewCellEditingStyleNone;
    auto sObj = dataSource();
    auto* source = dynamic_cast<UITableViewDataSource*>(sObj.get());
    if (!source || !source->canEditRowAtIndexPath(*this, ip)) return UITableViewCellEditingStyleNone;
    auto dObj = delegate();
    auto* d = dynamic_cast<UITableViewDelegate*>(dObj.get());
    return d ? d->editingStyleForRowAtIndexPath(*this, ip) : UITableViewCellEditingStyleDelete;
}

bool UITableView::userDeleteRow(const NSIndexPathRef& ip) {
    if (editingStyleForRow(ip) != UITableViewCellEditingStyleDelete) return false;
    auto sObj = dataSource();
    auto* source = dynamic_cast<UITableViewDataSource*>(sObj.get());
    if (!source) return false;
    auto self = selfAs<UITableView>();  // the commit may let the table go
    source->commitEditingStyle(*this, UITableViewCellEditingStyleDelete, ip);
    return true;
}

void UITableView::userTappedCell(UITableViewCell& cell) {
    // Taps on cells no longer in visible_ are ignored.
    if (auto ip = indexPathForCell(cell)) userSelectRow(ip);
}

void UITableView::accessoryButtonTappedForCell(UITableViewCell& cell) {
    auto ip = indexPathForCell(cell);
    if (!ip) return;
    auto dObj = delegate();
    if (auto* d = dynamic_cast<UITableViewDelegate*>(dObj.get()))
        d->accessoryButtonTappedForRowWithIndexPath(*this, ip);
}

void UITableView::describeAttributes(std::string& out) const {
    UIScrollView::describeAttributes(out);
    if (style_ == UITableViewStyleGrouped) out += " style=grouped";
    if (editing_) out += " editing";
}

}  // namespace platform::ui
