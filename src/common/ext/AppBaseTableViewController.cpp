/*
 * Makes the list screen's table in viewDidLoad, detaches it in the destructor, and forwards scroll
 * callbacks to it. A table is created only when none exists yet. The destructor clears the table's
 * delegate and data source, so the table holds no pointer back to a screen that is gone.
 */
#include "src/common/ext/AppBaseTableViewController.h"

#include "src/common/ext/TableView.h"

namespace common::ext {

using namespace platform::ui;

// Nothing needs detaching when no table was ever made or set.
AppBaseTableViewController::~AppBaseTableViewController() {
    if (!tableView_) return;
    tableView_->setDelegate(nullptr);
    tableView_->setDataSource(nullptr);
}

void AppBaseTableViewController::viewDidLoad() {
    AppBaseViewController::viewDidLoad();
    if (tableView_) return;
    tableView_ = TableView::create(frame(), tableStyle_);
    tableView_->setDelegate(shared_from_this());
    tableView_->setDataSource(shared_from_this());
    view()->addSubview(tableView_);
}

void AppBaseTableViewController::reset() {
    AppBaseViewController::reset();
    tableView_.reset();
    topTabbar_.reset();
}

void AppBaseTableViewController::scrollViewDidScroll(UIScrollView& scrollView) {
    if (tableView_) tableView_->scrollViewDidScroll(scrollView);
}

void AppBaseTableViewController::scrollViewDidEndDragging(UIScrollView& scrollView, bool willDecelerate) {
    if (tableView_) tableView_->scrollViewDidEndDragging(scrollView, willDecelerate);
}

}  // namespace common::ext
