#pragma once
// WeiboUserInfoViewController: five facts of a microblog user in a grouped table, from the
// record it is given (no request): verification ("暂无认证" when the record has none),
// location, self-introduction, followers and followings. The title shows the name with the
// avatar (http(s) addresses only). Rows grow with their value. Main thread only.
#include <memory>

#include "platform/foundation/Value.h"
#include "src/common/ext/AppBaseTableViewController.h"

namespace app::weibo {

class WeiboUserInfoViewController : public common::ext::AppBaseTableViewController {
public:
    // initWithUserInfo:
    static std::shared_ptr<WeiboUserInfoViewController> create(platform::Value userInfo);

    void viewDidLoad() override;
    void setUserInfo(const platform::Value& userInfo);
    const platform::Value& userInfo() const noexcept { return userInfo_; }
    // What row `row` shows: its caption and its value (absent when the record has none).
    static std::pair<std::string, platform::Value> rowContent(const platform::Value& userInfo, int row);

    int numberOfRowsInSection(platform::ui::UITableView&, int) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView& table,
                                                  const platform::ui::NSIndexPathRef& indexPath) override;

    std::string className() const override { return "WeiboUserInfoViewController"; }

private:
    platform::Value userInfo_;
};

}  // namespace app::weibo
