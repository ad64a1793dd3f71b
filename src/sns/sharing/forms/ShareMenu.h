#pragma once
// ShareMenu: a grouped table titled "Share" of every sharer of the sharers list that can take
// the item, in the sections "Actions" and "Services" (sorted by name, case-insensitively, when
// "shareMenuAlphabeticalOrder" is on; unregistered names skipped). Cancel (left) hides it
// through ShareCenter; Edit (right) shows every row with a switch, on for services not hidden.
//
//   row tapped            -> the sharer shares the item (unless the share delegate's
//                            ShareItemGate says NO), then the menu goes
//   row tapped in editing -> its switch flips; hidden names gather in exclusions
//   Done (save)           -> "ShareExcluded" stored, every newly hidden service logged out
//   Cancel while editing  -> nothing stored, nobody logged out
//
// Outside editing the hidden services' rows are left out. ShareCustomShareMenu and
// ShareCustomShareMenuCell are the classes the framework makes. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UITableView.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UIViewController.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"

namespace platform::ui {
class UISwitch;
}

namespace sns::sharing {

class ShareMenu : public platform::ui::UIViewController,
                  public platform::ui::UITableViewDataSource,
                  public platform::ui::UITableViewDelegate {
public:
    struct Row {
        std::string className;
        std::string name;
    };

    // initWithStyle:
    template <class T = ShareMenu>
    static std::shared_ptr<T> create(platform::ui::UITableViewStyle style) {
        auto menu = make<T>(style);
        menu->setUpMenu();
        return menu;
    }
    explicit ShareMenu(platform::ui::UITableViewStyle style) : style_(style) {}

    // Creates the named sharer, gives it the item and shares unless the delegate (a
    // ShareItemGate) says NO; whether it shared.
    static bool shareItemWithSharer(const std::string& className, const ShareItemRef& item,
                                    const platform::ObjectRef& delegate);

    const ShareItemRef& item() const noexcept { return item_; }
    // Keeps the item and rebuilds the table without animation.
    void setItem(ShareItemRef item);
    const platform::ObjectRef& shareDelegate() const noexcept { return shareDelegate_; }
    void setShareDelegate(platform::ObjectRef delegate) { shareDelegate_ = std::move(delegate); }
    const std::vector<std::vector<Row>>& tableData() const noexcept { return tableData_; }
    const std::vector<std::string>& exclusions() const noexcept { return exclusions_; }
    std::shared_ptr<platform::ui::UITableView> tableView();

    // The rows of the sharers list's key that can take the item.
    std::vector<Row> section(const std::string& key) const;
    void rebuildTableDataAnimated(bool animated);
    const Row* rowDataAtIndexPath(const platform::ui::NSIndexPathRef& indexPath) const;
    void edit();
    void save();
    void cancel();

    // ---- table ----
    int numberOfSectionsInTableView(platform::ui::UITableView&) override;
    int numberOfRowsInSection(platform::ui::UITableView&, int section) override;
    std::string titleForHeaderInSection(platform::ui::UITableView&, int section) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    platform::ui::UITableViewCellEditingStyle editingStyleForRowAtIndexPath(
        platform::ui::UITableView&, const platform::ui::NSIndexPathRef&) override {
        return platform::ui::UITableViewCellEditingStyleNone;
    }
    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;

    void loadView() override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }
    std::string className() const override { return "ShareMenu"; }

private:
    void setUpMenu();
    bool isExcluded(const std::string& className) const;
    // Where the hidden services' rows stand in the table data.
    std::vector<platform::ui::NSIndexPathRef> excludedRowPaths() const;
    void toggleExclusion(const std::string& className);
    static std::vector<std::string> storedExclusions();

    platform::ui::UITableViewStyle style_;
    ShareItemRef item_;
    platform::ObjectRef shareDelegate_;
    std::vector<std::vector<Row>> tableData_;
    std::vector<std::string> exclusions_;
};

class ShareCustomShareMenu : public ShareMenu {
public:
    using ShareMenu::ShareMenu;
    std::string className() const override { return "ShareCustomShareMenu"; }
};

// A menu row: the sharer's name with a disclosure mark, or while editing a switch (not
// touchable itself: the row's tap flips it) that is on when the service is shown.
class ShareCustomShareMenuCell : public platform::ui::UITableViewCell {
public:
    void showRow(const std::string& name, bool editing, bool shown);
    std::shared_ptr<platform::ui::UISwitch> editingSwitch() const;
    std::string className() const override { return "ShareCustomShareMenuCell"; }
};

// A plain screen that turns to every orientation.
class ShareViewControllerWrapper : public platform::ui::UIViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }
    std::string className() const override { return "ShareViewControllerWrapper"; }
};

}  // namespace sns::sharing
