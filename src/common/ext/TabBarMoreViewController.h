#pragma once
// TabBarMoreViewController: the "more" tab (system item, tag 5): a grouped list of a tab
// controller's further entries, 48 points a row, each with its icon (loaded through the table's
// row pictures, taken by this screen, so every display asks the download cache again) and its
// title; a tap pushes the entry's screen.
#include <memory>
#include <vector>

#include "platform/ui/UITableView.h"
#include "src/common/ext/TabBarMoreItem.h"
#include "src/common/ext/TableViewLoadingDelegate.h"
#include "src/common/ext/XUIViewController.h"

namespace common::ext {

class TableView;

inline constexpr int kMoreTabTag = 5;
inline constexpr double kMoreRowHeight = 48;

class TabBarMoreViewController : public XUIViewController,
                                 public platform::ui::UITableViewDataSource,
                                 public platform::ui::UITableViewDelegate,
                                 public TableViewLoadingDelegate {
public:
    using Items = std::vector<std::shared_ptr<TabBarMoreItem>>;
    static std::shared_ptr<TabBarMoreViewController> create() { return make<TabBarMoreViewController>(); }
    ~TabBarMoreViewController() override;
    void initWithNibName(std::string nibName) override;
    void viewDidLoad() override;

    const std::shared_ptr<Items>& items() const noexcept { return items_; }
    void setItems(std::shared_ptr<Items> items) { items_ = std::move(items); }
    const std::shared_ptr<TableView>& tableView() const noexcept { return tableView_; }
    void setTableView(std::shared_ptr<TableView> table) { tableView_ = std::move(table); }

    int numberOfRowsInSection(platform::ui::UITableView&, int section) override;
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef&) override {
        return kMoreRowHeight;
    }
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;

    bool handlesCacheImage() const override { return true; }
    // Shows the picture on the row's cell while it is visible.
    void cacheImageForIndexPath(const std::string& localPath, const platform::ui::NSIndexPathRef& indexPath) override;

    std::string className() const override { return "TabBarMoreViewController"; }

private:
    std::shared_ptr<TabBarMoreItem> itemAt(const platform::ui::NSIndexPathRef& indexPath) const;
    std::shared_ptr<Items> items_;
    std::shared_ptr<TableView> tableView_;
};

}  // namespace common::ext
