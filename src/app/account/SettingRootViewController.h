#pragma once
// SettingRootViewController: the grouped settings table.
//   0 "Passport"        the user name or "Not logged", with "Logout" or "Login"
//   1 "Other platforms"  one row per outside account (a "BindingCell" when one is registered)
//   2                   "Clear Cache": empties the shared download cache's stores (pictures,
//                       cached pages, the stored configuration) and removes the report media
//                       no stored report or upload under way refers to (ReportMediaFolder);
//                       the database, the user and the reports with their files stay
//   3                   "Feedback": opens the feedback form
// The login row follows the current user each time the table shows.
#include <memory>

#include "src/common/ext/AppBaseTableViewController.h"

namespace app::account {

// The outside accounts of section 1: name shown and picture.
struct OtherPlatform {
    const char* name;
    const char* image;
};
inline constexpr OtherPlatform kOtherPlatforms[] = {
    {"新浪微博", "3232"}, {"腾讯微博", "weiboicon32"}, {"人人网", "Ball32"}};

class SettingRootViewController : public common::ext::AppBaseTableViewController {
public:
    static std::shared_ptr<SettingRootViewController> create();

    void initWithNibName(std::string nibName) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(platform::ui::UITableView&) override;
    int numberOfRowsInSection(platform::ui::UITableView&, int section) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    std::string titleForHeaderInSection(platform::ui::UITableView&, int section) override;
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef&) override;
    platform::ui::CGFloat heightForHeaderInSection(platform::ui::UITableView&, int section) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;

    // The passport row's button: logs out, or opens the account chooser.
    void tapLoginBtn();
    // The cell's button of the passport row (null before the row shows).
    std::shared_ptr<platform::ui::UIView> loginButton();

    std::string className() const override { return "SettingRootViewController"; }

private:
    std::shared_ptr<platform::ui::UITableViewCell> passportCell(platform::ui::UITableView& table);
    std::shared_ptr<platform::ui::UITableViewCell> platformCell(platform::ui::UITableView& table, int row);
    std::shared_ptr<platform::ui::UITableViewCell> actionCell(platform::ui::UITableView& table, int section);
    void clearCache();
    void presentInNavigation(const std::shared_ptr<platform::ui::UIViewController>& screen);
};

}  // namespace app::account
