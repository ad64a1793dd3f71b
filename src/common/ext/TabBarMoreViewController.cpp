/*
 * Runs the more tab's list screen. initWithNibName gives it the system more tab item, and
 * viewDidLoad builds a grouped TableView over the screen's frame, with this screen as delegate and
 * data source. itemAt reads rows from the shared items_ list. Each cell gets its title at once and
 * asks the table for its icon, which comes back through cacheImageForIndexPath because
 * handlesCacheImage answers true. A tap pushes the row's screen on the navigation controller.
 */
#include "src/common/ext/TabBarMoreViewController.h"

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITabBarItem.h"
#include "platform/ui/UITableViewCell.h"
#include "src/common/ext/TableView.h"

namespace common::ext {

using namespace platform::ui;

namespace {

constexpr const char* kMoreCellReuse = "UITableViewCell";

}  // namespace

// The table may outlive this screen in the view hierarchy, so its links back here are cleared
// first.
TabBarMoreViewController::~TabBarMoreViewController() {
    if (!tableView_) return;
    tableView_->setDelegate(nullptr);
    tableView_->setDataSource(nullptr);
}

void TabBarMoreViewController::initWithNibName(std::string nibName) {
    XUIViewController::initWithNibName(std::move(nibName));
    auto item = UITabBarItem::createWithSystemItem(UITabBarSystemItemMore, kMoreTabTag);
    item->setTitle(NSLocalizedString("more"));
    setTabBarItem(item);
}

void TabBarMoreViewController::viewDidLoad() {
    XUIViewController::viewDidLoad();
    tableView_ = TableView::create(frame(), UITableViewStyleGrouped);
    tableView_->setDelegate(shared_from_this());
    tableView_->setDataSource(shared_from_this());
    view()->addSubview(tableView_);
}

std::shared_ptr<TabBarMoreItem> TabBarMoreViewController::itemAt(const NSIndexPathRef& indexPath) const {
    // Returns no item for a missing list, a missing path, a negative row or a row past the end:
    // with 3 items, row 3 gives null.
    if (!items_ || !indexPath || indexPath->row() < 0) return nullptr;
    const auto row = static_cast<size_t>(indexPath->row());
    return row < items_->size() ? (*items_)[row] : nullptr;
}

int TabBarMoreViewController::numberOfRowsInSection(UITableView&, int) {
    return items_ ? static_cast<int>(items_->size()) : 0;
}

std::shared_ptr<UITableViewCell> TabBarMoreViewController::cellForRowAtIndexPath(UITableView& table,
                                                                                 const NSIndexPathRef& indexPath) {
    std::shared_ptr<UITableViewCell> cell = table.dequeueReusableCellWithIdentifier(kMoreCellReuse);
    if (!cell) cell = UITableViewCell::create(UITableViewCellStyleDefault, kMoreCellReuse);
    // A reused cell keeps its last picture, so the picture is cleared before the new row's icon is
    // requested.
    cell->imageView()->setImage(nullptr);
    const std::shared_ptr<TabBarMoreItem> item = itemAt(indexPath);
    cell->textLabel()->setText(item ? item->title().value_or("") : "");
    if (item && tableView_) tableView_->loadImg(item->icon(), indexPath);
    return cell;
}

void TabBarMoreViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    const std::shared_ptr<TabBarMoreItem> item = itemAt(indexPath);
    const std::shared_ptr<UINavigationController> navigation = navigationController();
    // Nothing happens unless the item, its screen and a navigation controller all exist.
    if (item && item->controller() && navigation) navigation->pushViewController(item->controller(), true);
}

void TabBarMoreViewController::cacheImageForIndexPath(const std::string& localPath, const NSIndexPathRef& indexPath) {
    if (!tableView_) return;
    const std::shared_ptr<UITableViewCell> cell = tableView_->cellForRowAtIndexPath(indexPath);
    if (!cell) return;
    cell->imageView()->setImage(UIImage::imageWithContentsOfFile(localPath));
    cell->setNeedsLayout();
}

}  // namespace common::ext
