#pragma once
// NewsFavViewController: the viewer's favourite news items, the rows of the group "favorite".
// It never asks the network: no pull-down, no pages; the rows are read again on every display,
// so an item removed in its article is gone on the way back. An empty group says "You have no
// favorites yet!" once on opening.
// Main thread only.
#include <memory>
#include <string>

#include "src/app/media/MediaListViewController.h"

namespace app::news {

class NewsFavViewController : public media::MediaListViewController {
public:
    static std::shared_ptr<NewsFavViewController> create() { return make<NewsFavViewController>(); }

    // The shown group ("favorite").
    const std::string& favoriteGid() const noexcept { return gid_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Reloads the table from the group (no backend request).
    void reloadRows();
    // The hot row (with hot items) and one row for each item of the group.
    int favoriteRows() const;

    int numberOfRowsInSection(platform::ui::UITableView&, int) override { return favoriteRows(); }
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef&) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(platform::ui::UITableView& table,
                                                                         const platform::ui::NSIndexPathRef&) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;
    // Nothing to fetch.
    void update() override;
    void loadMore() override {}

    std::string className() const override { return "NewsFavViewController"; }

private:
    media::MediaRef itemAt(int row) const;

    std::string gid_{media::kFavoriteGroup};
};

}  // namespace app::news
