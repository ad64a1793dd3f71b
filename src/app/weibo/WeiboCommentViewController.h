#pragma once
// WeiboCommentViewController: a status's comments, newest first, in pages of the mirror's. The
// list refreshes each time the screen appears (after the compose screen too); a page of 10 or
// more offers the table's load-more row, which asks for the comments older than the last id
// shown. An empty refresh keeps the rows; no rows at all show "There is no record yet...", a
// failure "Network connection failed!" with the rows kept. "Comment" opens the compose
// screen for a comment. Requests share one pool key, so only the latest reports back.
// Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Value.h"
#include "src/common/ext/AppBaseTableViewController.h"

namespace app::weibo {

inline constexpr const char* kWeiboCommentsRequestKey = "RequestWeiboComments";

class WeiboCommentViewController : public common::ext::AppBaseTableViewController {
public:
    // initWithStatus:
    static std::shared_ptr<WeiboCommentViewController> create(platform::Value status);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void update() override;
    void loadMore() override;
    void loadCommentWithMaxcid(const platform::Value& maxcid);
    void addComment();
    int numOfRows() const;

    int numberOfRowsInSection(platform::ui::UITableView&, int) override { return numOfRows(); }
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef& indexPath) override;

    const platform::Value& status() const noexcept { return status_; }
    const std::optional<std::vector<platform::Value>>& comments() const noexcept { return comments_; }

    std::string className() const override { return "WeiboCommentViewController"; }

private:
    void pageLoaded(const platform::Value& maxcid, const platform::Value& page);
    void pageFailed();
    bool hasMore() const;

    platform::Value status_;
    std::optional<std::vector<platform::Value>> comments_;
};

}  // namespace app::weibo
