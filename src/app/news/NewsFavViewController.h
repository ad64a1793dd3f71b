#pragma once
// NewsFavViewController: the viewer's favourite news items, the rows of the group "favorite".
// It never asks the network: no pull-down, no pages; the rows are read again on every display,
// so an item removed in its article is gone on the way back. An empty group says "You have no
// favorites yet!" once on opening. Rows use the plain item cell.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "src/app/media/screens/MediaListViewController.h"

namespace app::news {

class NewsFavViewController : public media::MediaListViewController {
public:
    static std::shared_ptr<NewsFavViewController> create() { return make<NewsFavViewController>(); }

    // "favorite".
    std::optional<std::string> gid() const override { return std::string(media::kFavoriteGroup); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Reloads the table from the group (no backend request).
    void reload() override;
    // The group's rows, after the carousel row when there is one.
    int totalRows() const override;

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
};

}  // namespace app::news
