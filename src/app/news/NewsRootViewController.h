#pragma once
// NewsRootViewController: the news module's list (type tabs, carousel, paging and the cache
// come from MediaListViewController) with the home button and a favourites button. The
// module's list and type addresses win; without them it asks the backend's news defaults.
// Without a network it says so once and shows the stored rows.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "src/app/media/screens/MediaListViewController.h"

namespace app::news {

class NewsRootViewController : public media::MediaListViewController {
public:
    static std::shared_ptr<NewsRootViewController> create() { return make<NewsRootViewController>(); }

    void viewDidLoad() override;
    std::optional<std::string> listApi() const override;
    std::optional<std::string> typeApi() const override;

    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;
    void mediaHotViewDidSelectedItem(media::MediaHotView& view, const media::MediaRef& item) override;
    // Pushes the article screen with the item and the module's actions.
    void viewDetail(const media::MediaRef& item);
    // Pushes the favourites with this screen's actions.
    void viewFav(platform::Object* sender);

    std::string className() const override { return "NewsRootViewController"; }
};

}  // namespace app::news
