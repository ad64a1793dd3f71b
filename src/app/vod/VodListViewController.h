#pragma once
// VodListViewController: the video list of a category or channel: the cached, paged, typed
// list with its carousel (MediaListViewController), shown with video rows (VodTableViewCell).
// A row opens the video's detail screen; its picture button plays it at once; a carousel page
// opens that item's detail. The carousel row and the load-more row open nothing.
//
// Row pictures: a row whose item has a stored picture file shows that file; otherwise the
// table loads the item's picture, and the file is kept with the item for later displays.
// Main thread only.
#include <memory>
#include <string>

#include "src/app/media/screens/MediaListViewController.h"

namespace platform::ui {
class UIButton;
}

namespace app::vod {

class VodTableViewCell;

class VodListViewController : public media::MediaListViewController {
public:
    static std::shared_ptr<VodListViewController> create() { return make<VodListViewController>(); }

    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;
    void cacheImageForIndexPath(const std::string& localPath, const platform::ui::NSIndexPathRef& indexPath) override;
    void mediaHotViewDidSelectedItem(media::MediaHotView& view, const media::MediaRef& item) override;
    void tabBarDidSelectItem(const platform::Value&) override {}

    // Pushes the item's detail screen with this screen's actions.
    virtual void viewDetail(const media::MediaRef& media);
    // A picture button's action: plays the item of the row of its tag.
    void play(platform::ui::UIButton* sender);
    // Plays the item, when there is one.
    void didSelectVideo(const media::MediaRef& media);

    std::string className() const override { return "VodListViewController"; }

protected:
    bool isMoreRow(int row) const { return hasMore() && row + 1 == totalRows(); }

private:
    std::shared_ptr<VodTableViewCell> videoCell(platform::ui::UITableView& table,
                                                const platform::ui::NSIndexPathRef& indexPath);
};

}  // namespace app::vod
