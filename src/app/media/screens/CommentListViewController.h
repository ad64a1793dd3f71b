#pragma once
// CommentListViewController: the comments of one record, 10 to a page, with pull-down refresh
// and a load-more row while a full page came last. It is a detail screen itself: the comment
// bar sits at its foot, and an accepted comment reloads the list from its first page.
//
// Every refresh starts again at offset 0 and replaces the list when its page arrives; each
// load-more appends from the number of comments held. A failed page keeps the shown comments
// ("Network connection failed!"); an unreadable one counts as an empty page without more.
// Rows cannot be selected. Built by the layout "CommentListViewController" (registerNib).
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UITableView.h"
#include "src/app/media/Comment.h"
#include "src/app/media/screens/AddActionViewController.h"
#include "src/common/ext/TableViewLoadingDelegate.h"

namespace common::ext {
class TableView;
}

namespace app::media {

inline constexpr const char* kCommentListNib = "CommentListViewController";
// Pool key of the page request.
inline constexpr const char* kLoadCommentKey = "load_comment";

class CommentListViewController : public AddActionViewController,
                                  public platform::ui::UITableViewDataSource,
                                  public platform::ui::UITableViewDelegate,
                                  public common::ext::TableViewLoadingDelegate {
public:
    static constexpr platform::ui::CGFloat kMoreRowHeight = 32;
    // A page this long may have more behind it.
    static constexpr size_t kFullPage = 10;

    // init: the layout "CommentListViewController", an empty list.
    static std::shared_ptr<CommentListViewController> create();
    // Registers the layout.
    static void registerNib();
    ~CommentListViewController() override;

    // The bar, the title "Comments", pull-down on, and the first page.
    void viewDidLoad() override;

    void update() override;
    void loadMore() override;
    void reload();
    void loadFromOffset();
    void commentLoaded(const CommentPage& page);

    // After an accepted comment: a refresh from the first page.
    bool respondsToSendCommentOK() const override { return true; }
    void sendCommentOK() override;

    // 42 + the text's height in the content font, within the table's width less 30.
    platform::ui::CGFloat heightForComment(const Comment& comment) const;

    int numberOfRowsInSection(platform::ui::UITableView&, int) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef& indexPath) override;
    platform::ui::NSIndexPathRef willSelectRowAtIndexPath(platform::ui::UITableView&,
                                                          const platform::ui::NSIndexPathRef&) override {
        return nullptr;
    }
    void scrollViewDidScroll(platform::ui::UIScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ui::UIScrollView& scrollView, bool willDecelerate) override;

    const std::vector<CommentRef>& list() const noexcept { return list_; }
    int offset() const noexcept { return offset_; }
    const std::shared_ptr<common::ext::TableView>& tableView() const noexcept { return tableView_; }
    void setTableView(std::shared_ptr<common::ext::TableView> table) { tableView_ = std::move(table); }

    std::string className() const override { return "CommentListViewController"; }

private:
    void pageArrived(const CommentPage& page);
    void pageFailed();
    std::shared_ptr<platform::ui::UITableViewCell> commentCell(platform::ui::UITableView& table, int row);

    std::vector<CommentRef> list_;
    int offset_ = 0;
    std::shared_ptr<common::ext::TableView> tableView_;
};

}  // namespace app::media
