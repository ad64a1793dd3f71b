#pragma once
// AppBaseTableViewController: the base of list screens. viewDidLoad lays a TableView of
// `tableStyle` (plain unless a subclass asks for grouped) on the content frame, with this
// screen as its delegate and data source, and the screen hands its scroll callbacks on to the
// table (pull-down and load-more watch them there; a subclass that overrides them calls these).
// `topTabbar` is the optional type tab bar a subclass places above the list. `reset` drops both.
#include <memory>

#include "platform/ui/UITableView.h"
#include "src/common/ext/AppBaseViewController.h"
#include "src/common/ext/TableViewLoadingDelegate.h"

namespace common::ext {

class TableView;

class AppBaseTableViewController : public AppBaseViewController,
                                   public platform::ui::UITableViewDataSource,
                                   public platform::ui::UITableViewDelegate,
                                   public TableViewLoadingDelegate {
public:
    ~AppBaseTableViewController() override;
    void viewDidLoad() override;
    void reset() override;

    const std::shared_ptr<TableView>& tableView() const noexcept { return tableView_; }
    void setTableView(std::shared_ptr<TableView> table) { tableView_ = std::move(table); }
    const std::shared_ptr<platform::ui::UIView>& topTabbar() const noexcept { return topTabbar_; }
    void setTopTabbar(std::shared_ptr<platform::ui::UIView> bar) { topTabbar_ = std::move(bar); }
    platform::ui::UITableViewStyle tableStyle() const noexcept { return tableStyle_; }
    // Takes effect when the table is made (the next viewDidLoad without a table).
    void setTableStyle(platform::ui::UITableViewStyle style) { tableStyle_ = style; }

    int numberOfRowsInSection(platform::ui::UITableView&, int) override { return 0; }
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(platform::ui::UITableView&,
                                                                         const platform::ui::NSIndexPathRef&) override {
        return nullptr;
    }
    void scrollViewDidScroll(platform::ui::UIScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ui::UIScrollView& scrollView, bool willDecelerate) override;

    std::string className() const override { return "AppBaseTableViewController"; }

private:
    std::shared_ptr<TableView> tableView_;
    std::shared_ptr<platform::ui::UIView> topTabbar_;
    platform::ui::UITableViewStyle tableStyle_ = platform::ui::UITableViewStylePlain;
};

}  // namespace common::ext
