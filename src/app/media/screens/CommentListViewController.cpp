/*
 * Shows the comments of one record in a paged table with a trailing load-more row. The layout
 * function builds a root view holding a TableView, makes this controller its delegate and data
 * source, and stores it in tableView_; create registers that layout before instantiating from it.
 * update and reload restart at offset 0, loadMore continues from offset_, and all three go through
 * loadFromOffset, whose callbacks hold only a weak reference and end in pageArrived or pageFailed.
 * commentLoaded replaces or extends list_ and sets offset_ to its size, so the next page starts
 * after the comments already held.
 */
#include "src/app/media/screens/CommentListViewController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UINib.h"
#include "src/app/media/views/CommentTableViewCell.h"
#include "src/common/ext/TableView.h"

namespace app::media {

using namespace platform::ui;
using common::ext::TableView;

namespace {

// The layout: a plain table over the whole view.
std::shared_ptr<UIView> commentListLayout(CommentListViewController& owner) {
    // The fixed frame is only a starting size. The autoresizing masks let root follow its
    // superview, and the table, sized to root's bounds, follow root.
    auto root = UIView::create(CGRectMake(0, 0, 320, 416));
    root->setBackgroundColor(UIColor::whiteColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto table = TableView::create(root->bounds());
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table->setDelegate(owner.selfAs<CommentListViewController>());
    table->setDataSource(owner.selfAs<CommentListViewController>());
    root->addSubview(table);
    // Every other method checks tableView_ before using it, so the table must be stored here, when
    // the layout is built.
    owner.setTableView(table);
    return root;
}

}  // namespace

void CommentListViewController::registerNib() { UINib::registerScreenNib(kCommentListNib, &commentListLayout); }

std::shared_ptr<CommentListViewController> CommentListViewController::create() {
    // The layout is registered on first use, so makeWithNib finds it even if registerMediaClasses
    // never ran.
    UINib::registerIfMissing(kCommentListNib, &registerNib);
    return UIViewController::makeWithNib<CommentListViewController>(kCommentListNib);
}

CommentListViewController::~CommentListViewController() {
    if (!tableView_) return;
    // Detaching both roles keeps a table still held elsewhere from calling back into a destroyed
    // controller.
    tableView_->setDelegate(nullptr);
    tableView_->setDataSource(nullptr);
}

void CommentListViewController::viewDidLoad() {
    AddActionViewController::viewDidLoad();
    setTitle(NSLocalizedString("Comments"));
    if (!tableView_) return;
    // startUpdate starts the pull-down refresh that loads the first page.
    tableView_->supportPullDown(true);
    tableView_->startUpdate();
}

// ---- paging ----

void CommentListViewController::update() {
    // Offset 0 marks a refresh: commentLoaded clears list_ before adding the page, and pageArrived
    // shows the empty message only in this case.
    offset_ = 0;
    loadFromOffset();
}

// offset_ still holds the number of comments loaded, for example 20 after two full pages, so the
// next page starts there.
void CommentListViewController::loadMore() { loadFromOffset(); }

void CommentListViewController::reload() {
    platform::log("[reload]");
    offset_ = 0;
    if (tableView_) {
        // The load-more row goes before the request starts; list_ stays on screen until the new
        // first page replaces it.
        tableView_->setHasMore(false);
        tableView_->reloadData();
    }
    loadFromOffset();
}

void CommentListViewController::loadFromOffset() {
    // With no record, or a record without a sid, an empty sid is sent.
    const std::string sid = record() ? record()->recordSid().value_or("") : std::string();
    // The callbacks hold a weak reference so a pending request does not keep the screen alive; a
    // reply for a screen already gone is dropped.
    std::weak_ptr<CommentListViewController> weak = selfAs<CommentListViewController>();
    auto request = Comment::loadCommentByMod(
        mod(), sid, offset_,
        [weak](const CommentPage& page) {
            if (auto self = weak.lock()) self->pageArrived(page);
        },
        [weak] {
            if (auto self = weak.lock()) self->pageFailed();
        });
    setRequest(request, kLoadCommentKey);
}

void CommentListViewController::pageArrived(const CommentPage& page) {
    // Only a first page that is missing or empty shows the message. An empty later page just ends
    // paging through commentLoaded.
    if (offset_ == 0 && (!page || page->empty())) showMessageAndFadeOut(NSLocalizedString("There is no record yet..."));
    commentLoaded(page);
    // The refresh closes only after the rows have been rebuilt.
    if (tableView_) tableView_->updateFinished();
}

void CommentListViewController::pageFailed() {
    // list_ and offset_ are left untouched, so the shown comments stay and a later refresh starts
    // again cleanly.
    showMessageAndFadeOut(NSLocalizedString("Network connection failed!"));
    if (!tableView_) return;
    tableView_->setHasMore(false);
    tableView_->updateFinished();
}

void CommentListViewController::commentLoaded(const CommentPage& page) {
    platform::log("requestFinished...");
    if (!tableView_) return;
    if (page) {
        // A page of kFullPage or more may have more behind it. For example, a page of 7 comments
        // ends paging.
        tableView_->setHasMore(page->size() >= kFullPage);
        if (offset_ == 0) list_.clear();
        list_.insert(list_.end(), page->begin(), page->end());
    } else {
        // An unreadable page adds nothing and stops paging.
        tableView_->setHasMore(false);
    }
    // offset_ follows the held count: 10 plus a second page of 10 gives 20. A null page at offset
    // 0 does not clear list_, so offset_ returns to the old count.
    offset_ = static_cast<int>(list_.size());
    tableView_->reloadData();
    // An empty list is scrolled back to the top.
    if (offset_ == 0) tableView_->setContentOffset(CGPointMake(0, 0));
}

void CommentListViewController::sendCommentOK() {
    // An accepted comment triggers a refresh from the first page, so the new comment can appear.
    if (tableView_) tableView_->startUpdate();
}

// ---- rows ----

CGFloat CommentListViewController::heightForComment(const Comment& comment) const {
    // Without a table the width falls back to 320. The cell's horizontal margins are taken off
    // before the text is measured.
    const CGFloat width =
        (tableView_ ? tableView_->frame().size.width : 320) - CommentTableViewCell::kHorizontalMargins;
    const CGSize text = string_drawing::sizeWithFont(comment.content.value_or(""), CommentTableViewCell::contentFont(),
                                                     CGSizeMake(width, 0), NSLineBreakByWordWrapping);
    // Row height is the cell's fixed part plus the wrapped text height. Missing content is
    // measured as an empty string.
    return CommentTableViewCell::kFixedHeight + text.height;
}

int CommentListViewController::numberOfRowsInSection(UITableView&, int) {
    // One extra row is added for load-more while the table reports that more may follow.
    const int rows = static_cast<int>(list_.size()) + (tableView_ && tableView_->hasMore() ? 1 : 0);
    platform::logf("numberOfRowsInSection:%d", rows);
    return rows;
}

CGFloat CommentListViewController::heightForRowAtIndexPath(UITableView&, const NSIndexPathRef& indexPath) {
    const int row = indexPath->row();
    // A row past the end of list_ can only be the load-more row.
    if (row >= static_cast<int>(list_.size())) return kMoreRowHeight;
    return heightForComment(*list_[static_cast<size_t>(row)]);
}

std::shared_ptr<UITableViewCell> CommentListViewController::cellForRowAtIndexPath(UITableView& table,
                                                                                  const NSIndexPathRef& indexPath) {
    const int row = indexPath->row();
    const bool hasMore = tableView_ && tableView_->hasMore();
    platform::logf("cellForRowAtIndexPath:%d,%d,%d", hasMore ? 1 : 0, row, static_cast<int>(list_.size()));
    if (row >= static_cast<int>(list_.size())) return tableView_->moreCell();
    return commentCell(table, row);
}

std::shared_ptr<UITableViewCell> CommentListViewController::commentCell(UITableView& table, int row) {
    auto cell = std::dynamic_pointer_cast<CommentTableViewCell>(
        table.dequeueReusableCellWithIdentifier(kCommentCellIdentifier));
    // When there is no reusable cell, the cell layout is registered if missing and a fresh cell is
    // loaded from it.
    if (!cell) {
        UINib::registerIfMissing(kCommentCellNib, &CommentTableViewCell::registerNib);
        cell = std::dynamic_pointer_cast<CommentTableViewCell>(loadViewFromNibNamed(kCommentCellNib));
    }
    const CommentRef& comment = list_[static_cast<size_t>(row)];
    // The frame is set before setComment, and heightForComment also gives the row height, so the
    // cell lays out at the height the table gives it.
    cell->setFrame(CGRectMake(0, 0, view()->frame().size.width, heightForComment(*comment)));
    cell->setComment(comment);
    return cell;
}

void CommentListViewController::scrollViewDidScroll(UIScrollView& scrollView) {
    // As the table's delegate, the controller receives the table's scroll events and passes them
    // back to tableView_ so it can react to its own scrolling.
    if (tableView_) tableView_->scrollViewDidScroll(scrollView);
}

void CommentListViewController::scrollViewDidEndDragging(UIScrollView& scrollView, bool willDecelerate) {
    if (tableView_) tableView_->scrollViewDidEndDragging(scrollView, willDecelerate);
}

}  // namespace app::media
