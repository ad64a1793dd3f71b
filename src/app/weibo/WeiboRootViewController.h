#pragma once
// WeiboRootViewController: the microblog module's stream. Lists the statuses the station's
// mirror holds, one WeiboCell per status; the title menu ("All", a separator, then the
// station's accounts from the friends call) narrows the list to one account, as does a tap on
// a row's avatar. Pull-down refreshes (the reply replaces the list), the footer button loads
// the page older than the last "mid" (the first page when there is no list), and a tap on a
// row pushes its detail. A failed page (refused, or an answer without a list of statuses) shows
// "Network connection failed!" and keeps the rows.
//
// Every stream request goes into the request pool under one key, so the newest one cancels
// any still on its way: a late reply never lands on a list the person has filtered since.
// Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Value.h"
#include "src/app/weibo/AvatarView.h"
#include "src/app/weibo/WeiboCell.h"
#include "src/common/ext/AppBaseTableViewController.h"

namespace platform::ui {
class UIButton;
}

namespace app::weibo {

inline constexpr const char* kWeiboFeedsRequestKey = "RequestWeiboFeeds";

class WeiboRootViewController : public common::ext::AppBaseTableViewController,
                                public WeiboCellDelegate,
                                public AvatarViewDelegate {
public:
    static std::shared_ptr<WeiboRootViewController> create();

    void viewDidLoad() override;
    void loadFriends();
    void showDropMenu(platform::Object* sender) override;
    void dropMenuDidSelectItem(common::ext::BDropMenu& menu, const common::ext::BDropMenuItemRef& item) override;
    void update() override;
    void loadMore() override;
    void loadRecordsWithUid(const platform::Value& uid, const platform::Value& maxmid);
    // The first account entry whose value is the id's text; nothing when none is.
    void selectWithUid(const platform::Value& uid);

    void BigViewSelected(const platform::Value& status) override;
    void AvatarViewSelected(const platform::Value& status) override;

    int numberOfRowsInSection(platform::ui::UITableView&, int) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef& indexPath) override;

    const platform::Value& friends() const noexcept { return friends_; }
    // Absent until the first page comes (or after a selection).
    const std::optional<std::vector<platform::Value>>& recordList() const noexcept { return recordList_; }
    const std::shared_ptr<platform::ui::UIButton>& loadMoreBtn() const noexcept { return loadMoreBtn_; }

    std::string className() const override { return "WeiboRootViewController"; }

private:
    void select(const common::ext::BDropMenuItemRef& item);
    platform::Value filterUid();
    void pageLoaded(const platform::Value& maxmid, const platform::Value& statuses);
    void pageFailed();

    platform::Value friends_;
    std::optional<std::vector<platform::Value>> recordList_;
    std::shared_ptr<platform::ui::UIButton> loadMoreBtn_;
};

}  // namespace app::weibo
